/*
 * Cubic spline through a table: S_SPLINE sets up the tridiagonal system for the second derivatives
 * at the knots and solves it with tridiagonal_solve, and S_SPLINT evaluates the spline at a point,
 * so it needs the Y2 that S_SPLINE filled from the same X and Y.
 */
#include "emrec/s_spline.hpp"

#include <vector>

#include "base/vocabulary.hpp"
#include "fortio/numbered_output.hpp"

namespace varn::emrec {

bool tridiagonal_solve(FortranView1<const double> a, FortranView1<const double> b,
                       FortranView1<const double> c, FortranView1<const double> r,
                       FortranView1<double> u) {
  const int n = b.extent();
  if (a.extent() != n || c.extent() != n || r.extent() != n || u.extent() != n) return false;
  if (n == 0) return true;
  if (b(1) == 0.0) return false;
  // Indexed 1..n, hence n + 1 slots; gam[j] keeps c(j-1) over the previous pivot for the back
  // substitution.
  std::vector<double> gam(static_cast<std::size_t>(n) + 1, 0.0);
  double bet = b(1);
  u(1) = r(1) / bet;
  for (int j = 2; j <= n; ++j) {
    gam[static_cast<std::size_t>(j)] = c(j - 1) / bet;
    bet = b(j) - a(j) * gam[static_cast<std::size_t>(j)];
    if (bet == 0.0) return false;
    u(j) = (r(j) - a(j) * u(j - 1)) / bet;
  }
  for (int j = n - 1; j >= 1; --j) u(j) -= gam[static_cast<std::size_t>(j + 1)] * u(j + 1);
  return true;
}

bool S_SPLINE(FortranView1<const double> X, FortranView1<const double> Y, double YP1, double YPN,
              FortranView1<double> Y2) {
  const int n = X.extent();
  if (Y.extent() != n || Y2.extent() != n || n < 2) return false;
  // Two equal abscissae leave a slope without a value.
  for (int j = 1; j < n; ++j) {
    if (X(j + 1) == X(j)) return false;
  }
  std::vector<double> A(static_cast<std::size_t>(n)), B(A.size()), C(A.size()), R(A.size());
  FortranView1<double> a(A.data(), n), b(B.data(), n), c(C.data(), n), r(R.data(), n);
  // Interior rows are the continuity condition times 6: h(j-1) Y2(j-1) + 2 (h(j-1) + h(j)) Y2(j) +
  // h(j) Y2(j+1) = 6 (right slope minus left slope).
  for (int j = 2; j <= n - 1; ++j) {
    a(j) = X(j) - X(j - 1);
    b(j) = 2.0 * (X(j + 1) - X(j - 1));
    c(j) = X(j + 1) - X(j);
    r(j) = 6.0 * ((Y(j + 1) - Y(j)) / (X(j + 1) - X(j)) - (Y(j) - Y(j - 1)) / (X(j) - X(j - 1)));
  }
  b(1) = 1.0;
  if (YP1 > kNaturalSlope) {
    c(1) = 0.0;
    r(1) = 0.0;
  } else {
    // Clamped end: 2 Y2(1) + Y2(2) = (6/h) (chord slope - YP1), halved so that b(1) is 1.
    c(1) = 0.5;
    r(1) = (3.0 / (X(2) - X(1))) * ((Y(2) - Y(1)) / (X(2) - X(1)) - YP1);
  }
  b(n) = 1.0;
  if (YPN > kNaturalSlope) {
    a(n) = 0.0;
    r(n) = 0.0;
  } else {
    a(n) = 0.5;
    r(n) = (-3.0 / (X(n) - X(n - 1))) * ((Y(n) - Y(n - 1)) / (X(n) - X(n - 1)) - YPN);
  }
  return tridiagonal_solve(a, b, c, r, Y2);
}

double S_SPLINT(FortranView1<const double> XA, FortranView1<const double> YA,
                FortranView1<const double> Y2A, double X) {
  const int n = XA.extent();
  if (YA.extent() != n || Y2A.extent() != n || n < 2) {
    fortio::write_line(kHalfspaceTraceUnit, " spline: dimensions of input/output arrays not equal");
    return n >= 1 && YA.extent() >= 1 ? YA(1) : 0.0;
  }
  // Bisection for j with XA(j) <= X < XA(j+1) (ascending table; the
  // mirror image for a descending one).
  const bool ascending = XA(n) >= XA(1);
  // Both bounds start outside the table, so X beyond an end leaves jl at 0 or n and the clamps
  // below pick the end interval. Example XA = 1, 2, 3 and X = 2.5: jm = 2 sets jl = 2, jm = 3 sets
  // ju = 3, so j = 2, h = 1 and A = B = 0.5.
  int jl = 0, ju = n + 1;
  while (ju - jl > 1) {
    const int jm = (ju + jl) / 2;
    if ((X >= XA(jm)) == ascending) {
      jl = jm;
    } else {
      ju = jm;
    }
  }
  int j = jl;
  if (X == XA(1)) {
    j = 1;
  } else if (X == XA(n)) {
    j = n - 1;
  }
  if (j < 1) j = 1;
  if (j > n - 1) j = n - 1;
  const double h = XA(j + 1) - XA(j);
  if (h == 0.0) {
    fortio::write_line(kHalfspaceTraceUnit, " bad xa input in splint: xa\x92s must be distinct");
    return YA(j);
  }
  const double A = (XA(j + 1) - X) / h;
  const double B = (X - XA(j)) / h;
  return A * YA(j) + B * YA(j + 1) +
         ((A * A * A - A) * Y2A(j) + (B * B * B - B) * Y2A(j + 1)) * (h * h) / 6.0;
}

}  // namespace varn::emrec
