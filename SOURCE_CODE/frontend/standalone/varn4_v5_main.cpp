// VARN4_v5: the standalone program.  One run processes one survey line: it
// reads the input file, prepares the line, calls the processing once for the
// whole line, and writes the result files.
//
//   VARN4_v5                      input "VARN4in.txt", output "VARN4out.txt"
//   VARN4_v5 <input> <output>     output files <output>, <output>.CDI, ...
//
// Exit status 0 after a normal run, 1 after any error stop.
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/constants.hpp"
#include "frontend/shared/console.hpp"
#include "frontend/shared/errortrap.hpp"
#include "frontend/shared/line_data.hpp"
#include "frontend/shared/process_line.hpp"
#include "frontend/shared/startup.hpp"
#include "frontend/standalone/standalone_errortrap.hpp"
#include "varn_dll.h"

namespace {

using namespace varn::frontend;

int run(int argc, char** argv) {
  // Start-up.
  std::string COMPILEDATECHAR, COMPILETIMECHAR;
  GETCOMPILEDATETIME(COMPILEDATECHAR, COMPILETIMECHAR);
  const float CPU_START = cpu_seconds();
  auto storage = std::make_unique<LineData>();
  LineData& line = *storage;
  initialise_storage(line);
  delete_old_reports();

  char version[varn::VERSIONCHAR_LEN];
  VARN_VERSIONCHAR(version, varn::VERSIONCHAR_LEN);
  std::int32_t IVER = 0;
  VARN_VERSION(&IVER);
  const std::string version_text(version, varn::VERSIONCHAR_LEN);
  write_banner(version_text, IVER, COMPILEDATECHAR, COMPILETIMECHAR);

  StandaloneErrorReport report;
  RunFiles files;
  const std::vector<std::string> args(argv + 1, argv + argc);
  const ProgramRun program{.report = report,
                           .varn_dll = &VARN_DLL,
                           .version_text = version_text,
                           .COMPILEDATECHAR = COMPILEDATECHAR,
                           .COMPILETIMECHAR = COMPILETIMECHAR,
                           .CPU_START = CPU_START};
  read_and_process_line(line, files, program, [&](RunFiles& f, std::ifstream& input) {
    if (open_run_files(args, command_line(argc, argv), f, input) != 0) {
      trap_error(report, IERR_BAD_COMMAND_LINE);
    }
  });
  return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  return run_console_program("VARN4_v5", [&] { return run(argc, argv); });
}
