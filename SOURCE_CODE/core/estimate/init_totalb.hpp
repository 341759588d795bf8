// Total-field path: the vector and total-field modes (IMODE 0 and 4 with
// IDAT -1, -2, -3; IMODE 3 with IDAT -2) estimate and convert each station
// in the halfspace module.  This is the core's side: per station it gathers
// the culled gates, hands them to S_TOTALB, and filters the returned
// conductivities and depths into the soundings.
#pragma once

#include <array>

#include "core/core_work.hpp"
#include "core/processing_request.hpp"

namespace varn::core {

// INIT_TOTALB: for stations 1..NSTN in order, one trace line on numbered
// output 901 ("Calling s_totalB:  i_Stn=", i, "  ncx=", NCX, "  ncy=", NCY)
// and one S_TOTALB call with the station's loop centre (mean of its four
// rotated vertices), receiver (COORD), loop extents XLEN, YLEN, current
// TXCURRENT(i), the culled gate times and widths (w.TIMES, w.CHW) and the
// channel values; a component whose value is null is handed over as 0.
//
// On exit, per station i: NTOT_OUT(i) points in entries 1..NTOT_OUT(i) of
// COND_OUT (mS/m), DEP_OUT (m), TIM_OUT (ms), and VX_DATA, VY_DATA, VZ_DATA
// moved to the same positions (later entries keep their values).  A gate is
// a point when its conductivity and depth are not null, the depth is
// positive and (IEDIT not 0) deeper than the last point, and the
// conductivity is below 50 S/m.  Returns 0.
//
// The unit-prefix word (IDAT -1: "micro", -2: "pico ", otherwise kept from
// the last call) and the halfspace module's state live for the process.
int INIT_TOTALB(ProcessingRequest& r, CoreWorkArrays& w, const LineGeometry& g,
                const CallScalars& cs);

// The unit-prefix word of the process: five NUL characters at start.
std::array<char, 5>& totalb_unit_prefix();

// The filter of one station's gates into its sounding: for k = 1..n, a gate
// whose ASIG(k) and ADEP(k) are not null, whose depth is positive and (IEDIT
// not 0) deeper than the last point taken, and whose conductivity is below
// 50 S/m becomes the next point: DEP_OUT, TIM_OUT (= w.TIMES(i, k)),
// COND_OUT (mS/m) and the channel values VX_DATA, VY_DATA, VZ_DATA moved to
// the point's position.  Returns the number of points.
int collect_sounding(ProcessingRequest& r, const CoreWorkArrays& w, int i, int n,
                     FortranView1<const float> ASIG, FortranView1<const float> ADEP);

}  // namespace varn::core
