// The run of a front-end program after its input file has been read: the
// preparation of the line, the one processing call, the error report, the
// result files and the end of the run.  Both programs run this sequence; what
// differs between them comes in as arguments (their error report, the entry
// point they reach the processing through, their writer's variant).
#pragma once

#include <fstream>
#include <functional>
#include <string>
#include <string_view>

#include "frontend/shared/errortrap.hpp"
#include "frontend/shared/line_data.hpp"
#include "frontend/shared/line_plan.hpp"
#include "frontend/shared/outputdata.hpp"
#include "frontend/shared/run_files.hpp"
#include "varn_dll.h"

namespace varn::frontend {

struct ProcessLineContext {
  ErrorReport& report;       // the program's ERRORTRAP body
  VARN_DLL_fn varn_dll;      // the processing entry point
  OutputContext output;      // what the writer needs besides the line
  float CPU_START = 0.0f;    // CPU time at start-up, s
  // The main output file's name as given: the source-mapping modes derive
  // the names of their ".SRC" and ".2DC" files from it.
  std::string_view USERFILENAMEOUT;
};

// On entry: the line as the reader left it and the plan it returned; the
// output units open (as staged result files, fortio::open_staged_unit, in a
// program's run).  Every stage takes `plan`, the plan of the record as read.
// Prepares the line (sharpening off for source mapping, line direction,
// invalid values, Infinitem offsets, the source-mapping exchange of the Z
// data for IMODE 12 and -12, fixed-loop check, half-ramp time shift), calls
// the processing once, reports its code, restores the Z data and writes the
// source-mapping files (IMODE 12 and -12), writes the result files (which
// puts every staged file in place, OUTPUTDATA) and the end lines.  Returns
// normally after a complete run; every error ends the run through the report
// (RunStopped).
void process_line(LineData& line, const LinePlan& plan, ProcessLineContext& ctx);

// What process_line reports of the call's results before the writer:

// INFO blocks when the C-sharpening found no solution at some stations, and
// when it left stations unsharpened whose kept points do not fit beside the
// sublayers (both are counted in NCSFAIL).
void report_csharpening_failures(const LineData& line, const LinePlan& plan);

// NCHMAX: the largest channel count returned by the call (0 at least; the
// in-line counts of an IMODE 1 line), plus NUM_SPLIT for C-sharpening (its
// sublayers add points).
int largest_channel_count(const LineData& line, const LinePlan& plan);

// What a run whose results cannot be written says on standard error before
// it stops, line by line:
//   Cannot write output file "<file>": <the system's reason>
// then, where a failed commit could not put every earlier file back either
// (fortio::CommitError), what each result name holds and where its earlier
// file is kept:
//   Putting the earlier result files back failed too. The result names hold:
//     "out.xyz": the new result; its earlier file is kept as ".out.xyz.<pid>.old"
//     "out.xyz.FLA": as before the run
//   ##### Varn ABORTED: output file not written, result files left mixed #####
// and otherwise the abort line
//   ##### Varn ABORTED: output file not written, no result file changed #####
std::string unwritten_output_report(const fortio::OutputError& failure);

// What sets the two programs apart at start-up and in their run.
struct Program {
  std::string_view COMPILEDATECHAR;  // the build stamp its banner and main file carry,
  std::string_view COMPILETIMECHAR;  // "Mar 14 2022", "16:25:36"
  // The entry points it reaches the processing through (linked in, or bound
  // from the shared library).
  VARN_DLL_fn VARN_DLL = nullptr;
  VARN_VERSION_fn VARN_VERSION = nullptr;
  VARN_VERSIONCHAR_fn VARN_VERSIONCHAR = nullptr;
  WriterVariant variant = WriterVariant::Standalone;
  // A refused pair of file names (check_run_files) is reported as error 18
  // through the error report (the standalone program), or on the console
  // only (the interface program).  A pair with a report file is reported on
  // the console only in both.
  bool names_refused_as_error_18 = true;
};

// Resolves the names of the run (the program's own rules), checks them
// (check_run_names, which also deletes the report files of an earlier run)
// and opens its files: the input on the stream, the four result units.
using OpenRunFiles = std::function<void(RunFiles&, std::ifstream&)>;

// The start-up and the line of a program, the same for both: the CPU clock
// read, the line's storage made (initialise_storage), the version asked of
// the processing and the banner written.  Then the run's files opened
// (`open_files`), the input file read, the files of its mode checked
// (check_run_files: a clash ends the run before anything is written) and
// the line processed.
//   The result files are staged: they take their names only when the run is
// complete, so a run that ends in any other way (an error report, a failure
// of the writer, an internal error) leaves every result name as it was
// before the run: the temporary files are removed
// (fortio::abandon_all_units) before the stop goes on.  A result file that
// cannot be written, closed or put in place (fortio::OutputError) writes
// "Cannot write output file "<name>": <reason>" and an abort line on
// standard error and stops the run (exit status 1).  Every stop goes on to
// main(): RunStopped, or the failure itself for run_console_program to
// report.
// Returns the run's files after a complete run.
RunFiles start_and_process_line(const Program& program, ErrorReport& report,
                                const OpenRunFiles& open_files);

// The whole body of a program's main(): runs `run` and turns its end into the
// exit status (0 after a normal run, 1 after any error stop); a failure the
// program did not foresee (an internal error among them) is reported on
// standard error with the program's name, "<program>: <what failed>", exit
// status 1.  After a normal run the numbered outputs are closed by
// fortio::close_all_units, which refuses a result file left open or staged
// (reported as such a failure); after any stop they are abandoned: the
// temporary files of staged results removed, nothing put in place.  Before
// `run`: a write beyond the file-size limit fails (SIGXFSZ ignored) instead
// of killing the process, so that it takes the failed-write path; a signal
// that ends the process removes the temporary files first.  A signal that
// came after the results were put in place is said on standard error
// ("SIGINT came after the result files were in place: the run is
// complete."); from that line to the exit, signals are held.
int run_console_program(std::string_view program_name, const std::function<int()>& run);

}  // namespace varn::frontend
