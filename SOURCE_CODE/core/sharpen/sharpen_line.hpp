// The sharpening stage of the processing call: every station's sounding,
// in station order, through the sharpening that the mode plan selects.
#pragma once

#include "core/core_work.hpp"
#include "core/mode_plan.hpp"
#include "core/processing_request.hpp"

namespace varn::core {

// On entry: sharpener is Gradient (ISHARP 1), CSharp (2) or Alternative (11);
//           COND_OUT, DEP_OUT and NTOT_OUT hold the soundings of stations
//           1..NSTN; w's line state of the alternative sharpening is as the
//           set-up left it.
// On exit:  each station's row holds its sharpened profile and NTOT_OUT its
//           length.  ISHARP 2 and 11 also copy the entry after the last
//           point: for ISHARP 2 the trailer (COND_OUT the index of the first
//           point used, DEP_OUT the number of linear-program passes).
//           TIM_OUT is not touched, but for ISHARP 2 where a sounding
//           whose every input point does not fit beside the sublayers and
//           the trailer is written without its dropped points: its kept
//           points move up to follow the sublayers, their times with them,
//           and the trailer index names the first kept point's new place.
//           ISHARP 2: a station whose kept points do not fit beside the
//           NUM_SPLIT sublayers and the trailer, and every station when
//           NUM_SPLIT is outside 0..MAX_NUM_SPLIT_FIT, is not sharpened: it
//           looks as a station without a solution does (every entry
//           SHARP_FILL, the trailer, when it fits, with
//           VARN_CSHARP_REFUSED_PASSES passes) and, with at least one point,
//           counts in NCSFAIL, as does a station without a solution in 20
//           passes.  No sounding is cut short.
void sharpen_line(ProcessingRequest& r, CoreWorkArrays& w, Sharpener sharpener);

}  // namespace varn::core
