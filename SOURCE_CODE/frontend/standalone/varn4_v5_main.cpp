// VARN4_v5: the standalone program.  One run processes one survey line: it
// reads the input file, prepares the line, calls the processing once for the
// whole line, and writes the result files.
//
//   VARN4_v5                      input "VARN4in.txt", output "VARN4out.txt"
//   VARN4_v5 <input> <output>     output files <output>, <output>.CDI, ...
//
// Exit status 0 after a normal run, 1 after any error stop.
#include <cstdint>
#include <exception>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "core/base/constants.hpp"
#include "core/fortio/numbered_output.hpp"
#include "frontend/shared/console.hpp"
#include "frontend/shared/errortrap.hpp"
#include "frontend/shared/line_data.hpp"
#include "frontend/shared/process_line.hpp"
#include "frontend/shared/read_input_data.hpp"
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
  std::ifstream input;
  const std::vector<std::string> args(argv + 1, argv + argc);
  // An error stop leaves no empty output file behind: an empty ".CDI" or
  // ".SRC" would pass for a run that found nothing.
  auto remove_empty_files = [&files] {
    varn::fortio::close_all_units();
    remove_empty_outputs(files.created_outputs);
  };
  try {
    if (open_run_files(args, command_line(argc, argv), files, input) != 0) {
      trap_error(report, IERR_BAD_COMMAND_LINE);
    }
    READINPUTDATA(input, line, report);
    input.close();

    ProcessLineContext ctx{.report = report,
                           .varn_dll = &VARN_DLL,
                           .output = {.version_text = version_text,
                                      .USERFILENAME = files.USERFILENAME,
                                      .COMPILEDATECHAR = COMPILEDATECHAR,
                                      .COMPILETIMECHAR = COMPILETIMECHAR,
                                      .run_stamp = run_stamp_now()},
                           .CPU_START = CPU_START,
                           .USERFILENAMEOUT = files.USERFILENAMEOUT,
                           .created_outputs = &files.created_outputs};
    process_line(line, ctx);
  } catch (const RunStopped& stopped) {
    if (stopped.exit_status != kExitOk) remove_empty_files();
    throw;
  } catch (const std::exception&) {
    remove_empty_files();
    throw;
  }
  varn::fortio::close_all_units();
  return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const RunStopped& stopped) {
    varn::fortio::close_all_units();
    return stopped.exit_status;
  } catch (const std::exception& e) {
    varn::fortio::close_all_units();
    std::cerr << "VARN4_v5: " << e.what() << '\n';
    return kExitError;
  }
}
