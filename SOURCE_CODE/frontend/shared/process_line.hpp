// The run of a front-end program after its input file has been read: the
// preparation of the line, the one processing call, the error report, the
// result files and the end of the run.  Both programs run this sequence; what
// differs between them comes in as arguments (their error report, the entry
// point they reach the processing through, their writer's variant).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "frontend/shared/errortrap.hpp"
#include "frontend/shared/line_data.hpp"
#include "frontend/shared/outputdata.hpp"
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
  // When given, the names of the output files the run creates are appended,
  // so that the program can remove those left empty by an error stop.
  std::vector<std::string>* created_outputs = nullptr;
};

// On entry: the line as the reader left it; the output units open.
// Prepares the line (sharpening off for source mapping, line direction,
// invalid values, Infinitem offsets, the source-mapping exchange of the Z
// data for IMODE 12 and -12, fixed-loop check, half-ramp time shift), calls
// the processing once, reports its code, restores the Z data and writes the
// source-mapping files (IMODE 12 and -12), writes the result files and the
// end lines.  Returns normally after a complete run; every error ends the
// run through the report (RunStopped).
void process_line(LineData& line, ProcessLineContext& ctx);

}  // namespace varn::frontend
