// Characteristic curves of each station's geometry.
//
// For a homogeneous halfspace the response depends on conductivity sigma and
// time t only through the normalised time tau = t / (mu0 sigma L^2).
// CALC_CHAR2 tabulates the scaled response and its scaled conductivity
// derivative against log10 tau on the grid TAU (-5..5), compressed by an
// inverse hyperbolic sine (or log10), and classifies each receiver as inside
// or outside the loop.
#pragma once

#include "core/core_work.hpp"
#include "core/processing_request.hpp"

namespace varn::core {

// The grid the curves are tabulated on: w.TAU(j) = -5 + 0.05 (j - 1), the
// log10 normalised times -5 to 5 in N_TAU points, formed in single precision.
void fill_tau_grid(CoreWorkArrays& w);

// On exit: w.INLOOP, w.IXREF, w.OFF for stations 1..NSTN (and INLOOP, IXREF
// zero beyond), w.CHARS(i, j, 1..2) for every station with its own curves.
void CALC_CHAR2(const ProcessingRequest& r, CoreWorkArrays& w, const LineGeometry& g);

// The inverse hyperbolic sine in the single-precision form the curves use:
// sign(w) ln(|w| + sqrt(w^2 + 1)), 0 for w = 0.
float compress_asinh(float w);

}  // namespace varn::core
