// Result writer of the front-end programs: the main file (Geosoft-XYZ
// compatible, unit 21), the column file ".CDI" (unit 20), the flat file
// ".FLA" (unit 22) and the array-channel file ".ARR" (unit 23) of one survey
// line, written once after the processing call.
//
// The caller opens the output units before the call: 21 on the output name,
// 22, 23 and 20 on that name followed by ".FLA", ".ARR" and ".CDI".
//
// OUTPUTDATA (outputdata.cpp) runs the stages; each file has its writer
// (output_main_file.cpp, output_column_file.cpp, output_flat_array_files.cpp)
// and output_records.hpp holds what they share.
#pragma once

#include <string>
#include <string_view>

#include "frontend/shared/line_data.hpp"
#include "frontend/shared/line_plan.hpp"

namespace varn::frontend {

// Calendar date and wall-clock time of the run as the main file's header
// prints them: eight digits CCYYMMDD and ten characters hhmmss.sss.
struct RunStamp {
  std::string date;
  std::string time;
};

// The current local date and time.
RunStamp run_stamp_now();

// The two programs write the same files with two differences: the interface
// program's main-file header does not name the route through Maxwell, and its
// flat file has a header line, skips the points the other files skip and ends
// with the midpoint.
enum class WriterVariant { Standalone, Interface };

// What OUTPUTDATA needs besides the line's storage.
struct OutputContext {
  std::string_view version_text;     // the 79-character version text (trailing blanks allowed)
  std::string_view USERFILENAME;     // the input file's name as the user gave it
  std::string_view COMPILEDATECHAR;  // build date, "Mar 14 2022"
  std::string_view COMPILETIMECHAR;  // build time, "16:25:36"
  RunStamp run_stamp;                // run date and time (a test fixes it)
  WriterVariant variant = WriterVariant::Standalone;
};

// Units of the result files: opened by the program's start-up, written and
// closed by OUTPUTDATA.
inline constexpr int kUnitColumn = 20;  // ".CDI"
inline constexpr int kUnitMain = 21;
inline constexpr int kUnitFlat = 22;    // ".FLA"
inline constexpr int kUnitArray = 23;   // ".ARR"

inline constexpr int IERR_NO_SOLUTIONS = 88;

// Writes the result files of the line.
//
// On entry: the line as VARN_DLL returned it, with IMODE, RXAREA, CUTOFF and
// the data scaling restored; LINEDIR, TSHIFT and NCHMAX set; the output units
// open; `plan` the line plan of the record as read.
// On exit: TIM_OUT without the half-ramp shift; DEP_OUT as elevations when
// DEPTHRL is 1; for C-sharpened results (ISHARP 2) DEP_OUT holding mid-layer
// depths and the deepest solution capped; MAXARRAYCHAN set to the number of
// array columns of ".ARR" (array_columns) when that file is written.  The
// column file is written; the main file, ".FLA" and ".ARR" are written when
// OUTPUTFMTFLAGS selects them and closed with deletion when it does not.
// Every file written is closed (units 20 to 23 are closed on exit), and then
// every staged result file of the run, these and any written before them,
// is put in place (fortio::commit_staged_files) before the console summary.
//
// Returns 0, or IERR_NO_SOLUTIONS (88) when no station has a solution: the
// main file then holds its general header only and nothing else has been
// written (".FLA" and ".ARR" are closed with deletion, the main file is
// closed, the ".CDI" unit is left open and empty), and nothing is put in
// place; the caller reports the code through ERRORTRAP, which ends the run.
// Throws InternalError on an IDAT or IMODE that has no signal column (the
// parameter checks refuse both before the line is read), and
// fortio::OutputError when a file cannot be written, closed or put in place,
// before the console summary.  Nothing is put in place on any of these
// ends, nor on IERR_NO_SOLUTIONS: the staged files wait for the caller to
// discard them (fortio::abandon_all_units).
int OUTPUTDATA(LineData& line, const LinePlan& plan, const OutputContext& ctx);

// Station-label stem: the last path component of the input name (after its
// last '/') up to its first '.', every character that is not a letter or a
// digit turned into '_' (empty when that component has no '.' or begins with
// one).  "../examples/line7.txt" and "line7.txt" both give "line7".
std::string station_label_stem(std::string_view USERFILENAME);

// "Line _<stem>_<station number in five digits>", at most 128 characters: a
// long stem is cut so that the station number always survives.
std::string station_label(std::string_view stem, int station);

// Array-channel file: the number of array columns M for a MAXARRAYCHAN as
// read (0 or negative: NCHMAX) and the largest channel count NCHMAX; at most
// kMaxArrayColumns.
inline constexpr int kMaxArrayColumns = 999;
int array_columns(int MAXARRAYCHAN, int NCHMAX);

}  // namespace varn::frontend
