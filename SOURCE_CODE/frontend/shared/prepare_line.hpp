// Preparation of a survey line for the processing call of the standalone
// program, the call itself with the scaling the core expects, and the undoing
// of that scaling afterwards.  The main program runs these steps in order
// between the reader and the result writer; each step that can raise a coded
// error or warning returns the code for the caller's ERRORTRAP.
#pragma once

#include <array>

#include "base/constants.hpp"
#include "frontend/shared/line_data.hpp"
#include "frontend/shared/line_plan.hpp"
#include "varn_dll.h"

namespace varn::frontend {

inline constexpr int IERR_INFINITEM_OFFSETS = 14;       // both XOFF and YOFF non-zero
inline constexpr int IERR_LINE_DIRECTION = 91;          // warning
inline constexpr int IERR_INFINITEM_ZERO_OFFSETS = 92;  // warning

// The core's message text of the processing call.
using ErrorString = std::array<char, ERRORSTRING_LEN>;

// A value is null when its nearest integer is NULL (-9999999).
bool is_null(float v);

// A station value marks a missing reading when it is null or lies below
// kInvalidBelow (which replace_invalid_values makes NULL).
bool is_missing_reading(float v);

// Sharpening is not defined for the source-mapping modes: for |IMODE| 12 a
// non-zero ISHARP is set to 0 with a console note (plan.sharpening_refused).
void disable_sharpening_for_source_mapping(ControlParameters& par, const LinePlan& plan);

// Direction of the line from its first to its last receiver.
// On exit: LINEDIR 1 (east) when |DX| >= |DY|, 2 (north) when |DX| < |DY|,
// with DIRCOS the |cosine| of the line against that axis and IERR 0; when the
// two do not compare (a coordinate that is not a number) LINEDIR 0, IERR 91
// and DIRCOS unchanged.  A line without stations, like a line of one
// station, gets LINEDIR 1 (there is no receiver to compare).
void GETLINEDIRECTION(const FortranArray1<float, MAX_STATIONS>& RXX,
                      const FortranArray1<float, MAX_STATIONS>& RXY, int NSTN, int& LINEDIR,
                      float& DIRCOS, int& IERR);

// Line direction of the line's storage.  Returns the code the caller hands to
// ERRORTRAP: 91 for an undetermined direction on a line of more than one
// station, else 0.
int find_line_direction(LineData& line);

// Every station value below -1.0e29 becomes NULL.
void replace_invalid_values(LineData& line);

// Infinitem (IMODE 4) receiver offsets: 14 when both XOFF and YOFF are
// non-zero, 92 when both are zero, else 0.
int infinitem_offset_code(const ControlParameters& par);

// Bearing in degrees, clockwise from north, from loop vertex 1 to vertex 2 of
// reading i.
float loop_bearing(const LineData& line, int i);

// Console report of the Infinitem offset direction, and a warning block for
// each reading whose loop runs in another direction than the first one's.
void write_infinitem_bearing_report(const LineData& line);

// Fixed-loop survey (ISURV 1): the first reading whose twelve loop vertex
// coordinates differ from those of the reading before it, or 0 when all
// readings share one loop.
int first_mixed_loop_reading(const LineData& line);

// ISURV 1 with readings of more than one loop: console block, pause, stop.
void check_fixed_loop(const LineData& line);

// TSHIFT = half the turn-off ramp; the channel times passed to the core are
// the file's times plus TSHIFT.
void shift_channel_times(LineData& line);

// A first reading whose loop has no area (vertices that coincide or lie on
// one line, or are not numbers) gives the processing no model loop: console
// block, pause, stop.
void refuse_loop_without_area(const LineData& line);

// Zero transmitter or receiver turns leave the per-turn scaling undefined:
// console block, pause, stop.
void refuse_zero_turns(const ControlParameters& par);

// What the scaling for the call changed that must be put back afterwards.
struct CallScaling {
  bool utem = false;                  // the call hands UTEM (IMODE 5) back as IMODE 2
  PerTurn per_turn = PerTurn::None;   // what was made per transmitter turn
};

// Steps before the call: RXAREA times both turn counts, the mode vector
// AUXVEC, and for IDAT -2 the data and CUTOFF per transmitter turn (IMODE 3:
// the transmitter currents times the turns instead), as the line's plan
// says.  Refuses zero turns.
CallScaling scale_for_call(LineData& line, const LinePlan& plan);

// Steps after the call: IMODE 5 back, the IDAT -2 data and CUTOFF back (over
// the channel counts the call returned), RXAREA back.
void undo_scaling(LineData& line, const CallScaling& scaling);

// Scales, calls the processing once for the whole line and undoes the
// scaling.  For IMODE 1 the in-line (X) data and counts are handed to the
// core in the Z slot, which is restored after the call (the X arrays are
// not changed).  `varn_dll` is VARN_DLL (a test passes a stand-in).  Returns the
// code that the call set; ERRORSTRING holds its message when it is not 0.
int run_processing_call(LineData& line, const LinePlan& plan, VARN_DLL_fn varn_dll,
                        ErrorString& ERRORSTRING);

}  // namespace varn::frontend
