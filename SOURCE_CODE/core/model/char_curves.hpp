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

// Whether the curves keep the sign of the scaled values (the inverse
// hyperbolic sine).  The log10 curves of B-field data from a moving in-loop
// receiver (ISURV 2) carry magnitudes only.
bool curves_carry_sign(const ProcessingRequest& r);

// The sign (+1, -1, or 0 when it has none) of point j of the conductivity
// derivative curve (plane 2) of B-field data at station i, formed afresh
// from the field itself: the field depends on sigma and t only through
// sigma / t, so sigma (-dB/dsigma) = dB/d(ln t), whose sign is that of the
// difference of the field across the point's time.  The model forms the
// field from its corner terms without the cancellation that the curve
// suffers at late times (see crit_times.cpp).  For a station whose curves
// are computed (IXREF 0) and curves that carry a sign.
int b_field_derivative_sign(const ProcessingRequest& r, const CoreWorkArrays& w,
                            const LineGeometry& g, int i, int j);

// The inverse hyperbolic sine in the single-precision form the curves use:
// sign(w) ln(|w| + sqrt(w^2 + 1)), 0 for w = 0.
float compress_asinh(float w);

}  // namespace varn::core
