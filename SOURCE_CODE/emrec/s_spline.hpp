// Cubic spline pair of the halfspace module's depth conversion: second
// derivatives of the spline through a table (natural or clamped ends), and
// its value at a point.
#pragma once

#include "base/fortran_view.hpp"

namespace varn::emrec {

// An end slope above this gives the natural end condition (second
// derivative 0) at that end.
inline constexpr double kNaturalSlope = 9.9e29;

// S_SPLINE: the second derivatives Y2 of the cubic spline through (X(j),
// Y(j)), j = 1..n, with the first derivative YP1 / YPN at the ends, or the
// natural condition where that slope exceeds kNaturalSlope.  Returns false,
// with Y2 not defined, when X, Y and Y2 differ in length, two neighbouring
// abscissae are equal, or the system has a zero pivot.
bool S_SPLINE(FortranView1<const double> X, FortranView1<const double> Y, double YP1, double YPN,
              FortranView1<double> Y2);

// Solves the tridiagonal system a(j) u(j-1) + b(j) u(j) + c(j) u(j+1) = r(j),
// j = 1..n (a(1), c(n) not read), by elimination without pivoting.  Returns
// false, with u not defined, on unequal lengths or a zero pivot.
bool tridiagonal_solve(FortranView1<const double> a, FortranView1<const double> b,
                       FortranView1<const double> c, FortranView1<const double> r,
                       FortranView1<double> u);

// S_SPLINT: the value at X of the spline S_SPLINE prepared.  The interval
// is found by bisection (abscissae ascending or descending); X outside the
// table uses the end intervals.  Tables of unequal length or an interval of
// zero width are the caller's fault: a message goes to numbered output 2
// and the result is the table value at the interval's start.
double S_SPLINT(FortranView1<const double> XA, FortranView1<const double> YA,
                FortranView1<const double> Y2A, double X);

}  // namespace varn::emrec
