// Monotonicity pruning of one station's sounding, with the end-condition
// cubic spline it uses.
//
// A sounding is physical only where the normalised time tau grows with the
// delay time.  CALC_DERIV fits a cubic spline to tau against log10 time and
// keeps the points where the spline does not fall.
#pragma once

#include "base/fortran_view.hpp"

namespace varn::core {

// End conditions of CBSPL (codes below 1 act as not-a-knot, above 1 as a
// prescribed second derivative).
inline constexpr int kSplineNotAKnot = 0;
inline constexpr int kSplineSlope = 1;
inline constexpr int kSplineSecondDerivative = 2;

// Cubic spline through (X(i), Y(i)), i = 1..N, X strictly increasing, with
// continuous first and second derivatives at X(2)..X(N-1) and one condition
// at each end (start_code / end_code with start_value / end_value).
// On exit, for i = 1..N-1 and d = x - X(i), the spline on [X(i), X(i+1)] is
//   Y(i) + A(i) d + B(i) d^2 + C(i) d^3,
// A(i) being the slope at X(i).  B(N) and C(N) continue the last interval's
// cubic from X(N), so SEVAL extrapolates that cubic beyond X(N) and gives
// the true second derivative at X(N).
// Returns 0 on success, 1 when N < 3, 2 at the first i >= 2 with
// X(i) - X(i-1) <= 0 (A, B, C are then not written).
int CBSPL(FortranView1<const float> X, FortranView1<const float> Y,
          FortranView1<float> A, FortranView1<float> B, FortranView1<float> C,
          int N, int start_code, int end_code, float start_value,
          float end_value);

// Evaluates the spline of CBSPL at U(1..M): value, first and second
// derivative into S, SP, SPP.  Returns 1 (nothing evaluated) when M <= 0,
// else 0.  Below X(1) the first cubic is extrapolated, from X(N) on the
// continuation stored in B(N), C(N).
int SEVAL(FortranView1<const float> X, FortranView1<const float> Y,
          FortranView1<const float> A, FortranView1<const float> B,
          FortranView1<const float> C, int N, FortranView1<const float> U,
          FortranView1<float> S, FortranView1<float> SP,
          FortranView1<float> SPP, int M);

// On entry N points in TEMP_TIM (log10 time, ascending), TEMP_TAU and
// TEMP_SIG.  On exit N is the number of points where the not-a-knot spline
// of tau against log10 time has a slope >= 0; they fill the first N entries
// of the three lists in their old order and every other entry (up to the
// lists' extent) is 0.0.  Fewer than 3 points, or two equal log times, give
// N = 0 with the lists left as they were.
void CALC_DERIV(int& N, FortranView1<float> TEMP_TIM, FortranView1<float> TEMP_TAU,
                FortranView1<float> TEMP_SIG);

}  // namespace varn::core
