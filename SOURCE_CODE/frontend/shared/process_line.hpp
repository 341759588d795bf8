// The run of a front-end program after its input file has been read: the
// preparation of the line, the one processing call, the error report, the
// result files and the end of the run.  Both programs run this sequence; what
// differs between them comes in as arguments (their error report, the entry
// point they reach the processing through, their writer's variant).
#pragma once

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
};

// On entry: the line as the reader left it; the output units open.
// Prepares the line (sharpening off for source mapping, line direction,
// invalid values, Infinitem offsets, fixed-loop check, half-ramp time shift),
// calls the processing once, reports its code, writes the result files and
// the end lines.  Returns normally after a complete run; every error ends the
// run through the report (RunStopped).
void process_line(LineData& line, ProcessLineContext& ctx);

}  // namespace varn::frontend
