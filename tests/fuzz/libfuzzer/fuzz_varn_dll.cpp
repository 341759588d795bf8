// libFuzzer entry of the VARN_DLL target (built with -DVARN_FUZZ=ON).  A
// failed check is reported on standard error and ends the run as a crash, so
// libFuzzer keeps the input.
//
// Each call runs with descriptors 1 and 2 in a scratch file (ConsoleWatch),
// and a timeout, an out-of-memory stop or a sanitizer's report can come in
// mid call.  So before the first call the program makes a copy of its
// standard error (keep_reports_on_stderr) and sends there the sanitizers'
// reports, libFuzzer's messages and its own failed checks.  libFuzzer writes
// its messages to its output stream, by default the C stderr (descriptor 2);
// fuzzer::SetOutputFile, in its runtime though not in its public interface,
// replaces that stream.  Its documented -close_fd_mask=2 does the same for
// its messages and the reports, but only when given, and sends descriptor 2
// to /dev/null; with it or without, everything here still shows.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/console_watch.hpp"
#include "fuzz/varn_dll_input.hpp"

namespace fuzzer {
// A libFuzzer without it does not link: it would lose its messages silently.
void SetOutputFile(std::FILE* stream);
}  // namespace fuzzer

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzer::SetOutputFile(varn::fuzz::keep_reports_on_stderr());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string problem = varn::fuzz::run_varn_dll_input(data, size);
  if (!problem.empty()) {
    std::fprintf(varn::fuzz::keep_reports_on_stderr(), "VARN_DLL check failed: %s\n",
                 problem.c_str());
    std::abort();
  }
  return 0;
}
