// VARN4_v5: the standalone program.  One run processes one survey line: it
// reads the input file, prepares the line, calls the processing once for the
// whole line, and writes the result files.
//
//   VARN4_v5                      input "VARN4in.txt", output "VARN4out.txt"
//   VARN4_v5 <input> <output>     output files <output>, <output>.CDI, ...
//
// Exit status 0 after a normal run, 1 after any error stop.
#include <fstream>
#include <string>
#include <vector>

#include "frontend/shared/console.hpp"
#include "frontend/shared/errortrap.hpp"
#include "frontend/shared/process_line.hpp"
#include "frontend/shared/startup.hpp"
#include "frontend/standalone/standalone_errortrap.hpp"
#include "varn_dll.h"

namespace {

using namespace varn::frontend;

int run(int argc, char** argv) {
  std::string COMPILEDATECHAR, COMPILETIMECHAR;
  GETCOMPILEDATETIME(COMPILEDATECHAR, COMPILETIMECHAR);
  const Program program{.COMPILEDATECHAR = COMPILEDATECHAR,
                        .COMPILETIMECHAR = COMPILETIMECHAR,
                        .VARN_DLL = &VARN_DLL,
                        .VARN_VERSION = &VARN_VERSION,
                        .VARN_VERSIONCHAR = &VARN_VERSIONCHAR};
  StandaloneErrorReport report;
  const std::vector<std::string> args(argv + 1, argv + argc);
  start_and_process_line(program, report, [&](RunFiles& files, std::ifstream& input) {
    if (open_run_files(args, command_line(argc, argv), files, input) != 0) {
      trap_error(report, IERR_BAD_COMMAND_LINE);
    }
  });
  return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  return run_console_program("VARN4_v5", [&] { return run(argc, argv); });
}
