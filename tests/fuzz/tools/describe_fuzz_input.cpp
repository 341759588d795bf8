// Prints the VARN_DLL call that a fuzz input decodes to, then runs it
// through the target's checks:
//   describe_fuzz_input <input file>...
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz/varn_dll_input.hpp"

int main(int argc, char** argv) {
  int failed = 0;
  for (int i = 1; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                          std::istreambuf_iterator<char>()};
    std::printf("== %s\n%s", argv[i],
                varn::fuzz::describe_varn_dll_input(bytes.data(), bytes.size()).c_str());
    const std::string problem = varn::fuzz::run_varn_dll_input(bytes.data(), bytes.size());
    std::printf("checks: %s\n", problem.empty() ? "all hold" : problem.c_str());
    failed += problem.empty() ? 0 : 1;
  }
  return failed == 0 ? 0 : 1;
}
