// Result writer of the standalone program: the main file (Geosoft-XYZ
// compatible, unit 21) and the column file ".CDI" (unit 20) of one survey
// line, written once after the processing call.
//
// The caller opens the output units before the call: 21 on the output name,
// 22, 23 and 20 on that name followed by ".FLA", ".ARR" and ".CDI".
#pragma once

#include <string>
#include <string_view>

#include "frontend/shared/line_data.hpp"

namespace varn::frontend {

// Calendar date and wall-clock time of the run as the main file's header
// prints them: eight digits CCYYMMDD and ten characters hhmmss.sss.
struct RunStamp {
  std::string date;
  std::string time;
};

// The current local date and time.
RunStamp run_stamp_now();

// What OUTPUTDATA needs besides the line's storage.
struct OutputContext {
  std::string_view version_text;     // the 79-character version text (trailing blanks allowed)
  std::string_view USERFILENAME;     // the input file's name as the user gave it
  std::string_view COMPILEDATECHAR;  // build date, "Mar 14 2022"
  std::string_view COMPILETIMECHAR;  // build time, "16:25:36"
  RunStamp run_stamp;                // run date and time (a test fixes it)
};

inline constexpr int IERR_NO_SOLUTIONS = 88;

// Writes the result files of the line.
//
// On entry: the line as VARN_DLL returned it, with IMODE, RXAREA, CUTOFF and
// the data scaling restored; LINEDIR, TSHIFT and NCHMAX set; the output units
// open.
// On exit: TIM_OUT without the half-ramp shift; DEP_OUT as elevations when
// DEPTHRL is 1; for C-sharpened results (ISHARP 2) DEP_OUT holding mid-layer
// depths and the deepest solution capped.  The main file is written or, when
// not selected, deleted; the column file is written; ".FLA" and ".ARR" are
// closed with deletion.
//
// Returns 0, or IERR_NO_SOLUTIONS (88) when no station has a solution: the
// main file then holds its general header only and nothing else has been
// written; the caller reports the code through ERRORTRAP, which ends the run.
// Stops the run (after a pause) on an IDAT or IMODE that has no signal
// column.
int OUTPUTDATA(LineData& line, const OutputContext& ctx);

// Station-label stem: the input name up to its first '.', every character
// that is not a letter or a digit turned into '_' (empty when the name has no
// '.' or begins with one).
std::string station_label_stem(std::string_view USERFILENAME);

// "Line _<stem>_<station number in five digits>", at most 128 characters: a
// long stem is cut so that the station number always survives.
std::string station_label(std::string_view stem, int station);

}  // namespace varn::frontend
