// libFuzzer entry of the VARN_DLL target (built with -DVARN_FUZZ=ON).  A
// failed check is reported on standard error and ends the run as a crash, so
// libFuzzer keeps the input.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/varn_dll_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string problem = varn::fuzz::run_varn_dll_input(data, size);
  if (!problem.empty()) {
    std::fprintf(stderr, "VARN_DLL check failed: %s\n", problem.c_str());
    std::abort();
  }
  return 0;
}
