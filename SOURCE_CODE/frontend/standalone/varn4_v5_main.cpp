// VARN4_v5: the standalone program.  One run processes one survey line: it
// reads the input file, prepares the line, calls the processing once for the
// whole line, and writes the result files.
//
//   VARN4_v5                      input "VARN4in.txt", output "VARN4out.txt"
//   VARN4_v5 <input> <output>     output files <output>, <output>.CDI, ...
//
// Exit status 0 after a normal run, 1 after any error stop.
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/constants.hpp"
#include "core/base/errorstringlist.hpp"
#include "core/fortio/fortran_format.hpp"
#include "core/fortio/numbered_output.hpp"
#include "frontend/shared/console.hpp"
#include "frontend/shared/errortrap.hpp"
#include "frontend/standalone/standalone_errortrap.hpp"
#include "frontend/shared/line_data.hpp"
#include "frontend/shared/outputdata.hpp"
#include "frontend/shared/prepare_line.hpp"
#include "frontend/shared/read_input_data.hpp"
#include "frontend/shared/startup.hpp"
#include "varn_dll.h"

namespace {

using namespace varn::frontend;
using varn::ERRORSTRINGLIST;
using varn::fortio::ListWrite;

constexpr int kUnitConsole = 6;
constexpr int kUnitTrace = 2;  // trace output of the processing

void say(const ListWrite& w) { varn::fortio::write_line(kUnitConsole, w.str()); }
void say(std::string_view text) { say(ListWrite() << text); }
void say_empty() { say(ListWrite()); }

// Reports a code of the error table through the program's error report:
// nothing for 0, a warning returns, an error ends the run.
void report_code(ErrorReport& report, int code) { report.trap(code, ERRORSTRINGLIST(code)); }

// The source-mapping modes (IMODE 12 and -12) hand the core the along-line
// Hilbert transform of the Z data in place of the Z data, and map sources
// after the call.  This build does not contain those steps: processing the
// raw Z data as in-line data would give meaningless results, so the run is
// refused.
[[noreturn]] void refuse_source_mapping() {
  say_empty();
  say(">>>>>ERROR");
  say("Source mapping (IMODE = +-12) is not available");
  say("in this build of Varn.");
  say_empty();
  say("#### Varn ABORTED: IMODE +-12 not available. ####");
  varn::frontend::pause();
  varn::frontend::stop();
}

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
  if (open_run_files(args, command_line(argc, argv), files, input) != 0) {
    trap_error(report, IERR_BAD_COMMAND_LINE);
  }
  READINPUTDATA(input, line, report);

  // Preparation of the line.
  ControlParameters& p = line.par;
  disable_sharpening_for_source_mapping(p);
  report_code(report, find_line_direction(line));
  replace_invalid_values(line);
  if (p.IMODE == 4) {
    line.IERR = infinitem_offset_code(p);
    report_code(report, line.IERR);
    write_infinitem_bearing_report(line);
  }
  if (std::abs(p.IMODE) == 12) refuse_source_mapping();
  if (p.ISURV == 1) check_fixed_loop(line);
  shift_channel_times(line);
  say("...processing...");
  say_empty();

  // The processing call.
  ErrorString ERRORSTRING;
  ERRORSTRING.fill(' ');
  const int IERR = run_processing_call(line, &VARN_DLL, ERRORSTRING);
  report_csharpening_failures(line);
  say("......done......");
  say_empty();
  report.trap(IERR, std::string_view(ERRORSTRING.data(), ERRORSTRING.size()));

  // Results.
  line.NCHMAX = largest_channel_count(line);
  const OutputContext ctx{.version_text = version_text,
                          .USERFILENAME = files.USERFILENAME,
                          .COMPILEDATECHAR = COMPILEDATECHAR,
                          .COMPILETIMECHAR = COMPILETIMECHAR,
                          .run_stamp = run_stamp_now()};
  if (OUTPUTDATA(line, ctx) == IERR_NO_SOLUTIONS) trap_error(report, IERR_NO_SOLUTIONS);

  // End of the run.
  input.close();
  varn::fortio::close_unit(kUnitTrace);
  say("======================= end ========================");
  say_empty();
  const float CPU_END = cpu_seconds();
  say(ListWrite() << (CPU_END - CPU_START) << "seconds CPU time used.");
  say_empty();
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
