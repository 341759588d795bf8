// Critical normalised times of each station.
//
// The halfspace response of a geometry, and its conductivity derivative,
// change sign at fixed normalised times.  Up to three of them per station are
// stored in CRIT_TAU as log10 tau; the estimators split each channel's
// solution into two branches there, and the editors choose between branches
// with them.
//
//   column | receiver outside the loop          | inside the loop
//   1      | first sign change of the derivative | -99999 after refinement
//   2      | first sign change of the response   | -99999 after refinement
//   3      | next derivative change after col. 1 | first derivative change
//
// NO_CRIT (-9999) in all three columns marks a station whose curves do not
// start with the expected signs.  A column the search does not reach keeps
// the caller's value.
#pragma once

#include "core/core_work.hpp"
#include "core/processing_request.hpp"

namespace varn::core {

// Locates each critical time on the TAU grid from the sign changes of the
// characteristic curves: the first grid point after the change.  A change of
// the B field's derivative curve to a sign that the field itself does not
// confirm is rounding noise, not a critical time (see crit_times.cpp).
void CRIT_FINDER(ProcessingRequest& r, const CoreWorkArrays& w, const LineGeometry& g);

// Narrows each critical time to a two-hundredth of a grid step by stepping the
// halfspace response itself down from the found grid point.
void CRIT_REFINE2(ProcessingRequest& r, const CoreWorkArrays& w, const LineGeometry& g);

}  // namespace varn::core
