// Depth conversion of the edited soundings of a whole line.
//
// Each edited point (time t in ms, conductivity s in S/m) is placed at the
// depth that a fixed curve of normalised depth against normalised time gives
// for the loop's equivalent radius, scaled by the depth factor of the data
// type and mode (the mode plan's).  Points that are too shallow, too
// conductive or (when asked) not deeper than the previous point are dropped,
// and the station's data rows are compacted in step with the kept points.
#pragma once

#include "base/depth_curve.hpp"
#include "core/core_work.hpp"
#include "core/processing_request.hpp"

namespace varn::core {

// The depth curve (base/depth_curve.hpp) is splined with RSPLN/RSPLE.

// Converts EDITED_SIGS / NEDIT (work arrays) of stations 1..r.NSTN.
// Reads: r.NSTN, r.IEDIT, g.XLEN, g.YLEN, w.EDITED_SIGS, w.NEDIT.
// On exit, per station i: NTOT_OUT(i) kept points with COND_OUT (mS/m),
// DEP_OUT (m, F x the curve's depth) and TIM_OUT (ms) in entries
// 1..NTOT_OUT(i) (later entries are
// not touched); VX_DATA, VY_DATA, VZ_DATA(i, n) = old (i, k) for the n-th
// kept point taken from edited entry k.
// A point survives when its depth is above 0 and above the floor (IEDIT
// non-zero: 0.999 x the first depth, then the last kept depth) and its
// conductivity below 50000 mS/m.  A point whose time or conductivity is not
// a finite positive number, or whose depth does not come out finite, counts
// as not evaluated (depth -99999, like a conductivity at or below 1e-6 S/m)
// and is dropped.  A loop of zero or non-finite area gives every station 0
// points.  F is the plan's depth factor (ModePlan::depth_factor).
void CALC_DEPTH5(ProcessingRequest& r, const CoreWorkArrays& w, const LineGeometry& g, float F);

}  // namespace varn::core
