// The spline pair of the depth conversion against functions a cubic spline
// reproduces exactly.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "emrec/s_spline.hpp"

namespace varn::emrec {
namespace {

// Wraps a vector as a read-only FortranView1 whose extent is the vector's size. The view holds the
// vector's data pointer, so the vector must outlive every call that uses it and must not be
// resized meanwhile.
FortranView1<const double> v(const std::vector<double>& x) {
  return {x.data(), static_cast<int>(x.size())};
}

TEST(SSpline, ClampedSplineOfACubicIsTheCubic) {
  // A cubic is its own spline once the end slopes are its own.
  const auto f = [](double x) { return 0.5 * x * x * x - 2.0 * x * x + x - 3.0; };
  const auto df = [](double x) { return 1.5 * x * x - 4.0 * x + 1.0; };
  // The knots are unevenly spaced, and the test points below include both end knots as well as
  // points strictly between knots.
  const std::vector<double> x = {-2.0, -1.3, 0.0, 0.4, 1.9, 3.0, 4.5};
  std::vector<double> y, y2(x.size());
  for (double xi : x) y.push_back(f(xi));
  // The end slopes come from the cubic's own derivative. The 7 is the knot count, and y2 is sized
  // to match it.
  ASSERT_TRUE(S_SPLINE(v(x), v(y), df(x.front()), df(x.back()), {y2.data(), 7}));
  for (double t : {-2.0, -1.7, -0.2, 0.4, 1.0, 2.2, 4.5}) {
    EXPECT_NEAR(S_SPLINT(v(x), v(y), v(y2), t), f(t), 1e-12) << t;
  }
}

TEST(SSpline, NaturalSplineOfALineExtrapolatesTheLineBothWays) {
  const std::vector<double> x = {1.0, 2.0, 4.0, 7.0};
  const std::vector<double> y = {3.0, 5.0, 9.0, 15.0};  // 2x + 1
  // A line's second derivative is 0 everywhere. Starting y2 at 99 means the check passes only if
  // S_SPLINE overwrites every entry.
  std::vector<double> y2(4, 99.0);
  ASSERT_TRUE(S_SPLINE(v(x), v(y), 1e30, 1e30, {y2.data(), 4}));
  // The points -3 and 12 lie outside [1, 7], so S_SPLINT must continue the end intervals along the
  // line.
  for (double t : {-3.0, 1.0, 3.3, 7.0, 12.0}) {
    EXPECT_NEAR(S_SPLINT(v(x), v(y), v(y2), t), 2.0 * t + 1.0, 1e-12) << t;
  }
  // The same table descending.
  const std::vector<double> xd = {7.0, 4.0, 2.0, 1.0}, yd = {15.0, 9.0, 5.0, 3.0};
  // y2 is reused from the ascending case, so every value in it must be rewritten for the
  // descending knots.
  ASSERT_TRUE(S_SPLINE(v(xd), v(yd), 1e30, 1e30, {y2.data(), 4}));
  for (double t : {0.0, 2.5, 6.0, 9.0}) {
    EXPECT_NEAR(S_SPLINT(v(xd), v(yd), v(y2), t), 2.0 * t + 1.0, 1e-12) << t;
  }
}

TEST(SSpline, FailuresAreReportedNotStopped) {
  const std::vector<double> x = {1.0, 2.0, 3.0}, y = {1.0, 4.0, 9.0};
  std::vector<double> y2(3);
  // Each of the three calls returns false for a different input fault: y is one entry shorter than
  // x here, y2 is too short on the next call, and an abscissa is repeated on the last.
  EXPECT_FALSE(S_SPLINE(v(x), {y.data(), 2}, 1e30, 1e30, {y2.data(), 3}));
  EXPECT_FALSE(S_SPLINE(v(x), v(y), 1e30, 1e30, {y2.data(), 2}));
  const std::vector<double> twice = {1.0, 2.0, 2.0};
  EXPECT_FALSE(S_SPLINE(v(twice), v(y), 1e30, 1e30, {y2.data(), 3}));
}

TEST(TridiagonalSolve, SolvesAndRefusesZeroPivots) {
  // 2u1 + u2 = 3, u1 + 2u2 + u3 = 4, u2 + 2u3 = 3: u = (1, 1, 1).
  const std::vector<double> a = {0, 1, 1}, b = {2, 2, 2}, c = {1, 1, 0}, r = {3, 4, 3};
  std::vector<double> u(3);
  // The views a, b and c are the sub-diagonal, diagonal and super-diagonal. Their unused corners
  // a[0] and c[2] are set to zero.
  ASSERT_TRUE(tridiagonal_solve(v(a), v(b), v(c), v(r), {u.data(), 3}));
  for (double ui : u) EXPECT_NEAR(ui, 1.0, 1e-15);
  const std::vector<double> b0 = {0, 2, 2};
  // A zero first diagonal entry is refused before any elimination step.
  EXPECT_FALSE(tridiagonal_solve(v(a), v(b0), v(c), v(r), {u.data(), 3}));
  // Second pivot 1 - 1 * 1 = 0.
  const std::vector<double> b1 = {1, 1, 2};
  EXPECT_FALSE(tridiagonal_solve(v(a), v(b1), v(c), v(r), {u.data(), 3}));
}

}  // namespace
}  // namespace varn::emrec
