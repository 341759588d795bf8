// Spline pair: cubic-spline coefficients through a run of tabulated points
// (RSPLN) and evaluation at one abscissa (RSPLE).
//
// Self-contained: it depends on nothing of the processing core and keeps no
// state, so the library, the standalone program and the interface program
// can each carry it.  All arithmetic is single precision.
//
// X must be monotonic over I1..I2 (ascending or descending).  Two successive
// equal abscissae mark a break: the points on either side are splined as
// separate pieces.  Within a piece of three or more points the spline passes
// through every point with continuous first and second derivatives, and its
// slope at each end of the piece is that of the parabola through the three
// end points.  Quadratics are therefore reproduced exactly (up to rounding);
// a cubic is not, its end slopes being those of the parabola.
#pragma once

#include "base/fortran_view.hpp"

namespace varn::core {

// Computes the coefficients of the spline through points I1..I2.
// On exit, for a point i that starts an interval [X(i), X(i+1)] of a piece,
//   S(x) = Y(i) + d*(Q(1,i) + d*(Q(2,i) + d*Q(3,i))),  d = x - X(i):
// Q(1,i) the slope at X(i), Q(2,i) half the second derivative there, Q(3,i)
// a sixth of the third derivative on the interval.  The last point of every
// piece holds (end slope, 0, 0); a piece of one point holds the end slope of
// the piece before it (0 when there is none).  I2 < I1 writes nothing.
// Q and F have at least I2 columns of 3; F is work storage.
void RSPLN(int I1, int I2, FortranView1<const float> X, FortranView1<const float> Y,
           FortranView2<float> Q, FortranView2<float> F);

// Value at XVAL of the spline that RSPLN computed for the same I1, I2, X, Y.
// A value on an interior point takes the interval that ends there (at a
// break, the lower-indexed piece); beyond the ends the end cubics are
// extrapolated.  With I1 == I2 the value is Y(I1); with I2 < I1 (no points)
// it is 0.0.
float RSPLE(int I1, int I2, FortranView1<const float> X, FortranView1<const float> Y,
            FortranView2<const float> Q, float XVAL);

}  // namespace varn::core
