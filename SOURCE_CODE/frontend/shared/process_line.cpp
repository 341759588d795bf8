#include "frontend/shared/process_line.hpp"

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstring>
#include <cstdint>
#include <exception>
#include <iostream>
#include <memory>
#include <string_view>

#include "base/constants.hpp"
#include "base/errorstringlist.hpp"
#include "base/vocabulary.hpp"
#include "fortio/fortran_format.hpp"
#include "fortio/fatal_signals.hpp"
#include "fortio/numbered_output.hpp"
#include "fortio/staged_files.hpp"
#include "frontend/shared/console.hpp"
#include "frontend/shared/line_plan.hpp"
#include "frontend/shared/prepare_line.hpp"
#include "frontend/shared/read_input_data.hpp"
#include "frontend/shared/run_files.hpp"
#include "frontend/shared/source_mapping.hpp"
#include "frontend/shared/startup.hpp"

namespace varn::frontend {
namespace {

using fortio::ListWrite;

// Reports a code of the error table through the program's error report:
// nothing for 0, a warning returns, an error ends the run.
void report_code(ErrorReport& report, int code) { report.trap(code, ERRORSTRINGLIST(code)); }

// What a result name holds after a failed commit, for the user.
std::string holding_text(const fortio::ResultLeft& r) {
  using Holds = fortio::ResultLeft::Holds;
  const std::string kept = "\"" + r.earlier_kept_as + "\"";
  switch (r.holds) {
    case Holds::AsBefore:
      return r.earlier_kept_as.empty()
                 ? "as before the run"
                 : "as before the run (a second link to its earlier file is left as " + kept + ")";
    case Holds::NewResult:
      return r.earlier_kept_as.empty() ? "the new result (it had no file before the run)"
                                       : "the new result; its earlier file is kept as " + kept;
    case Holds::Nothing:
      return "no file; its earlier file is kept as " + kept;
  }
  return {};
}

// A result file that cannot be written: none of the run's results is put
// in place, for a set with one file cut short or missing would pass for the
// results of the line; the message names the file and the system's reason,
// and the run stops.  Where a failed commit could not put every earlier
// file back either, the message says what each result name holds now and
// where the earlier files are.
[[noreturn]] void stop_on_unwritten_output(const fortio::OutputError& failure) {
  fortio::abandon_all_units();
  std::cerr << unwritten_output_report(failure);
  stop(kExitError);
}

// A fatal signal that came once the results were in place did not end the
// run: the run is complete, and says so.
void report_signal_after_commit() {
  const int sig = fortio::signal_after_commit();
  if (sig == 0) return;
  const char* abbreviation = ::sigabbrev_np(sig);
  const std::string name = abbreviation != nullptr ? std::string("SIG") + abbreviation
                                                   : "signal " + std::to_string(sig);
  std::cerr << name << " came after the result files were in place: the run is complete.\n";
}

// Stations that the C-sharpening left unsharpened because their kept points
// do not fit beside the sublayers and the trailer in a row of MAX_CHANNELS
// entries: a row of fill values that kept the sounding's length, with a
// trailer of no passes (or no room for one).  A sharpened station's trailer
// holds its passes (1 to 20), or SHARP_FILL when no program was solved.
int stations_too_long_to_sharpen(const LineData& line) {
  int count = 0;
  for (int s = 1; s <= stations(line.NSTN); ++s) {
    const int n = line.NTOT_OUT(s);
    if (n < 1) continue;
    if (n >= MAX_CHANNELS || line.DEP_OUT(s, n + 1) == VARN_CSHARP_REFUSED_PASSES) ++count;
  }
  return count;
}

}  // namespace

std::string unwritten_output_report(const fortio::OutputError& failure) {
  std::string text = "Cannot write output file \"" + failure.file() + "\": " + failure.reason() + "\n";
  const auto* commit = dynamic_cast<const fortio::CommitError*>(&failure);
  if (commit == nullptr || commit->nothing_changed()) {
    return text + "##### Varn ABORTED: output file not written, no result file changed #####\n";
  }
  text += "Putting the earlier result files back failed too. The result names hold:\n";
  for (const fortio::ResultLeft& r : commit->results()) {
    text += "  \"" + r.name + "\": " + holding_text(r) + "\n";
  }
  return text + "##### Varn ABORTED: output file not written, result files left mixed #####\n";
}

void report_csharpening_failures(const LineData& line, const LinePlan& plan) {
  if (line.NCSFAIL < 1) return;
  // The stations left unsharpened count among the failures; they get a
  // block of their own, since a larger NUM_SPLIT does not help them.
  const int too_long =
      plan.c_sharpened ? std::min(stations_too_long_to_sharpen(line), line.NCSFAIL) : 0;
  const int unsolved = line.NCSFAIL - too_long;
  if (unsolved > 0) {
    say_blank();
    say(">>>>> INFO:");
    say(ListWrite() << "      Unable to find C-sharpened solution at"
                    << static_cast<std::int32_t>(unsolved) << " stations.");
    say("      If NUM_SPLIT is small then you could try");
    say("      re-processing with a larger NUM_SPLIT.");
    say(ListWrite() << "      Currently NUM_SPLIT is" << static_cast<std::int32_t>(line.par.NUM_SPLIT));
    say_blank();
  }
  if (too_long > 0) {
    say_blank();
    say(">>>>> INFO:");
    say(ListWrite() << "      C-sharpening could not sharpen" << static_cast<std::int32_t>(too_long)
                    << " stations:");
    say("      their kept points do not fit beside the sublayers");
    say("      in a sounding of 200 entries, and like stations");
    say("      without a C-sharpened solution they show no result");
    say("      in the output files. A smaller NUM_SPLIT leaves");
    say("      room for more kept points.");
    say(ListWrite() << "      Currently NUM_SPLIT is" << static_cast<std::int32_t>(line.par.NUM_SPLIT));
    say_blank();
  }
}

int largest_channel_count(const LineData& line, const LinePlan& plan) {
  // An in-line line was processed from its X arrays.
  const auto& counts = plan.inline_data ? line.NCHNLX : line.NCHNLZ;
  int NCHMAX = 0;
  for (int s = 1; s <= stations(line.NSTN); ++s) NCHMAX = std::max(NCHMAX, counts(s));
  if (plan.c_sharpened) NCHMAX += line.par.NUM_SPLIT;
  return NCHMAX;
}

void process_line(LineData& line, const LinePlan& plan, ProcessLineContext& ctx) {
  ErrorReport& report = ctx.report;

  // Preparation of the line.
  ControlParameters& p = line.par;
  disable_sharpening_for_source_mapping(p, plan);
  report_code(report, find_line_direction(line));
  replace_invalid_values(line);
  if (plan.infinitem) {
    line.IERR = infinitem_offset_code(p);
    report_code(report, line.IERR);
    write_infinitem_bearing_report(line);
  }
  // Source mapping: the core fits the along-line Hilbert transform of the Z
  // data in place of them; the Z data wait in `mapping` for the call to end.
  std::unique_ptr<SourceMappingData> mapping;
  if (plan.source_mapping) {
    mapping = std::make_unique<SourceMappingData>();
    prepare_source_mapping(line, plan, *mapping);
  }
  if (plan.fixed_loop) check_fixed_loop(line);
  refuse_loop_without_area(line);
  shift_channel_times(line);
  say("...processing...");
  say_blank();

  // The processing call.
  ErrorString ERRORSTRING;
  ERRORSTRING.fill(' ');
  const int IERR = run_processing_call(line, plan, ctx.varn_dll, ERRORSTRING);
  report_csharpening_failures(line, plan);
  say("......done......");
  say_blank();
  report.trap(IERR, std::string_view(ERRORSTRING.data(), ERRORSTRING.size()));
  if (mapping) write_source_mapping(line, *mapping, ctx.USERFILENAMEOUT);

  // Results.
  line.NCHMAX = largest_channel_count(line, plan);
  if (OUTPUTDATA(line, plan, ctx.output) == IERR_NO_SOLUTIONS) {
    trap_error(report, IERR_NO_SOLUTIONS);
  }

  // End of the run.
  fortio::close_unit(kHalfspaceTraceUnit);
  say("======================= end ========================");
  say_blank();
  const float CPU_END = cpu_seconds();
  say(ListWrite() << (CPU_END - ctx.CPU_START) << "seconds CPU time used.");
  say_blank();
}

RunFiles start_and_process_line(const Program& program, ErrorReport& report,
                                const OpenRunFiles& open_files) {
  // Start-up.
  const float CPU_START = cpu_seconds();
  auto storage = std::make_unique<LineData>();  // about 6 MB: not on the stack
  LineData& line = *storage;
  initialise_storage(line);
  char version[VERSIONCHAR_LEN];
  program.VARN_VERSIONCHAR(version, VERSIONCHAR_LEN);
  std::int32_t IVER = 0;
  program.VARN_VERSION(&IVER);
  const std::string version_text(version, VERSIONCHAR_LEN);
  write_banner(version_text, IVER, program.COMPILEDATECHAR, program.COMPILETIMECHAR);

  // The line.
  RunFiles files;
  // A run that stops, however it stops, puts no result in place: every
  // result name stays as it was before the run.
  const auto leave_results_as_they_were = [] { fortio::abandon_all_units(); };
  try {
    std::ifstream input;
    open_files(files, input);
    const LinePlan plan = READINPUTDATA(input, line, report);
    input.close();
    if (const auto clash = check_run_files(files, line.par, plan)) {
      if (program.names_refused_as_error_18 && !clash->involves_report()) {
        trap_error(report, IERR_BAD_COMMAND_LINE);
      }
      stop(kExitError);
    }

    ProcessLineContext ctx{.report = report,
                           .varn_dll = program.VARN_DLL,
                           .output = {.version_text = version_text,
                                      .USERFILENAME = files.USERFILENAME,
                                      .COMPILEDATECHAR = program.COMPILEDATECHAR,
                                      .COMPILETIMECHAR = program.COMPILETIMECHAR,
                                      .run_stamp = run_stamp_now(),
                                      .variant = program.variant},
                           .CPU_START = CPU_START,
                           .USERFILENAMEOUT = files.USERFILENAMEOUT};
    process_line(line, plan, ctx);
  } catch (const RunStopped&) {
    leave_results_as_they_were();
    throw;
  } catch (const fortio::OutputError& failure) {
    stop_on_unwritten_output(failure);
  } catch (...) {  // an internal error, or any other failure
    leave_results_as_they_were();
    throw;
  }
  return files;
}

int run_console_program(std::string_view program_name, const std::function<int()>& run) {
  std::signal(SIGXFSZ, SIG_IGN);
  fortio::discard_staged_files_on_fatal_signals();
  try {
    const int status = run();
    // A complete run has closed and put in place every result file:
    // close_all_units refuses one left open or staged.
    fortio::close_all_units();
    // From the look at the noted signal to the exit, a signal waits (and is
    // dropped with the process): a signal noted is always said.
    fortio::hold_fatal_signals_to_the_end();
    report_signal_after_commit();
    return status;
  } catch (const RunStopped& stopped) {
    fortio::abandon_all_units();
    return stopped.exit_status;
  } catch (const std::exception& e) {
    fortio::abandon_all_units();
    std::cerr << program_name << ": " << e.what() << '\n';
    return kExitError;
  } catch (...) {
    fortio::abandon_all_units();
    std::cerr << program_name << ": unexpected failure\n";
    return kExitError;
  }
}

}  // namespace varn::frontend
