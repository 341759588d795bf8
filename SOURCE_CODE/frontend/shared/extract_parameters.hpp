// The parameter record (line 3 of the input file): keyword=value items that
// set every control parameter of a run.
#pragma once

#include <string>
#include <string_view>

#include "base/fortran_view.hpp"
#include "frontend/shared/line_data.hpp"
#include "frontend/shared/line_plan.hpp"

namespace varn::frontend {

// Parses the parameter record into `par` and echoes each value on standard
// output, in the order of the keyword table.
//   PARAMRECORD  On entry: the record as read (any length).  On exit: the
//                record up to its last non-blank character, one blank, upper-
//                cased.
//   par          On exit: every keyword value; absent optional keywords take
//                their defaults (MAXARRAYCHAN 0, OUTPUTFMT 7, NUM_SPLIT
//                NUM_SPLIT_UNDEFINED, DEPTHRL 0), conditional ones not read
//                for the record's IMODE take theirs (DEC, INC, AMB
//                NO_FIELD_VALUE unless IMODE 3; XOFF, YOFF 0.0 unless
//                IMODE 4).  par.MINDELTA holds the MINDELTA value.
//   MINDELTA     On exit: the MINDELTA value in every element.
// Returns the line plan of the record (plan_for), made as soon as the
// keywords it is made from are read: the conditional keywords are read when
// it asks for them.
// A missing required keyword ends the run through KEYWORDMISSINGERROR; a value
// that is not a number of the keyword's type (or not finite) ends it with a
// read-error report.  A value "/" leaves the parameter as it was on entry.
LinePlan EXTRACTPARAMETERS(std::string& PARAMRECORD, ControlParameters& par,
                           FortranView1<float> MINDELTA);

// The missing-keyword block, a pause and the end of the run (exit status 1).
[[noreturn]] void KEYWORDMISSINGERROR(std::string_view KEYWORD);

// Every character a..z becomes A..Z; all others stay.
void TOUPPERCASE(std::string& STRING);

}  // namespace varn::frontend
