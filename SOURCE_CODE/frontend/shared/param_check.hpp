// Checks and repairs of the control parameters, run right after the
// parameter record has been parsed and before any channel or station is read.
#pragma once

#include <string>

#include "base/constants.hpp"

#include "frontend/shared/errortrap.hpp"
#include "frontend/shared/line_data.hpp"
#include "frontend/shared/line_plan.hpp"

namespace varn::frontend {

inline constexpr int MAX_NUM_SPLIT = 10;
inline constexpr int DEFAULT_NUM_SPLIT = 8;
// A NUM_SPLIT above MAX_NUM_SPLIT_FIT (base/constants.hpp; given as a
// negative) is capped here for the whole run, so that the processing and the
// writer's time index use the same value.
inline constexpr int MAX_OUTPUTFMT = 7;
inline constexpr int OUTPUTFMTBINARYSTRING_LEN = 50;

// Codes raised by the checks (texts in the error table).
inline constexpr int IERR_NTIMMAX_TOO_BIG = 7;
inline constexpr int IERR_IDAT_INVALID = 11;
inline constexpr int IERR_NUM_SPLIT_UNDEFINED = 19;
inline constexpr int IERR_IMODE_NOT_RECOGNISED = 30;
inline constexpr int IERR_QUASIB_REMINDER = 93;

// Sets IERR to the code of an unsupported IMODE / IDAT / ISURV combination
// (30..52), to 93 for a valid quasi-B combination (the reminder), and leaves
// it unchanged (the caller sets 0 first) for any other valid combination.
// IMODE -12 is checked as 12.  (Two combinations that the codes accept are
// refused by check_parameters; the same table holds both.)
void CHECKPARAMCOMBINATIONS(int IMODE, int IDAT, int ISURV, int& IERR);

// Binary digits of DECIMALVALUE, most significant first, left-aligned in
// BINARYSTRING (which keeps its length, is blank-filled first, and grows only
// when it is too short for the digits).
// On entry: DECIMALVALUE the value.  On exit: 0 for a positive value, the
// value unchanged (and BINARYSTRING all blank) for a value of 0 or less.
void DECIMALTOBINARYSTRING(int& DECIMALVALUE, std::string& BINARYSTRING);

// The NUM_SPLIT limit rule, applied after the echo of a NUM_SPLIT that the
// parameter record holds: above 10 it is capped at 10 (information block); a
// negative value other than NUM_SPLIT_UNDEFINED is made positive (warning
// block) and so passes the cap of 10, but not MAX_NUM_SPLIT_FIT (a second
// information block).
void apply_num_split_limit(int& NUM_SPLIT);

// The OUTPUTFMT rule: 8 or more is reported (warning lines and a pause) and
// set to 7; below 0 is set to 7 silently; OUTPUTFMTFLAGS are bits 0, 1, 2.
void apply_outputfmt_rule(ControlParameters& par);

// All checks of the control parameters, in order: combination (an error ends
// the run through `report`; the reminder 93 is reported after the checks of
// the combination and of the selectors, and the run goes on), the
// combinations that the codes accept but the processing cannot fit (a
// message block, pause and stop, no code): in-line B-field data (IMODE 1
// with IDAT -2, which the in-line model of dB/dt cannot fit) and ISURV 4
// with IMODE 20 or 22 (no quasi-B of coincident loops); selectors with which
// the processing could only end in an error (each a message block naming the
// keyword, pause and stop, no code): NCX other than 1 or -1 with IMODE 12 or
// -12, NCX other than 1 and NCY other than 0 with IMODE 1, NCX or NCY
// outside -1..1 with IMODE 4, SHARPEN above 0 other than 1, 2 or 11 outside
// IMODE 12 and -12; NUM_SPLIT default for C-sharpening (code 19), OUTPUTFMT
// rule, NTIMMAX above 200 (code 7), IDAT (code 11), IMODE (code 12).  Then
// the checks that keep the later arithmetic defined and the work bounded,
// each a message block, pause and stop (no code): NTIMMAX, TXTURNS and
// RXTURNS must be 1 or more; CUTOFF 0 or more; ITMAX at most MAX_ITMAX
// (1000); NOPULS at most MAX_NOPULS (100).
// `plan` is the record's line plan (EXTRACTPARAMETERS).
// On exit IERR is 0 (every code that lets the run go on is cleared).
void check_parameters(ControlParameters& par, const LinePlan& plan, int& IERR,
                      ErrorReport& report);

// The fit controls without which the processing has no model, checked by the
// reader after check_parameters: NOPULS 1 or more (no pulse gives no
// response), INST 0 or 1 (the two gate rules), RXAREA and PERT other than 0
// (the response scale and the fits' step), SIG_ST above 0 (the start
// conductivity) or, with IMODE 0, 3 and 4, below 0 (the gates fitted from
// the latest; the message of every other mode says so).  Every combination
// the checks accept estimates conductivities, and the processing refuses a
// call with such controls; here a message block names the keyword, then
// pause and stop (no code).
void check_fit_controls(const ControlParameters& par);

}  // namespace varn::frontend
