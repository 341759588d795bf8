#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

#include "base/rspln.hpp"

namespace varn::core {
namespace {

// Points and coefficient storage for one spline.
struct Pair {
  std::vector<float> x, y, q, f;
  Pair(std::vector<float> xs, std::vector<float> ys) : x(std::move(xs)), y(std::move(ys)) {
    q.assign(3 * x.size(), -7.0f);  // sentinel: column not written
    f.assign(3 * x.size(), 0.0f);
  }
  int n() const { return static_cast<int>(x.size()); }
  FortranView1<const float> X() const { return {x.data(), n()}; }
  FortranView1<const float> Y() const { return {y.data(), n()}; }
  void build(int i1, int i2) { RSPLN(i1, i2, X(), Y(), {q.data(), 3, n()}, {f.data(), 3, n()}); }
  float operator()(int i1, int i2, float v) const {
    return RSPLE(i1, i2, X(), Y(), {q.data(), 3, n()}, v);
  }
  float Q(int r, int i) const { return q[static_cast<std::size_t>(r - 1 + 3 * (i - 1))]; }
};

// Independent reference: the cubic spline through (x, y) with prescribed end
// slopes, in double precision, solved for the second derivatives M(i) with a
// dense elimination.  End slopes are those of the parabola through the three
// end points.
struct ClampedSpline {
  std::vector<double> x, y, M;
  ClampedSpline(const std::vector<float>& xs, const std::vector<float>& ys)
      : x(xs.begin(), xs.end()), y(ys.begin(), ys.end()) {
    const std::size_t n = x.size();
    const double s0 = parabola_slope(0, 1, 2), sn = parabola_slope(n - 1, n - 2, n - 3);
    std::vector<std::vector<double>> A(n, std::vector<double>(n + 1, 0.0));
    auto h = [&](std::size_t i) { return x[i + 1] - x[i]; };
    auto d = [&](std::size_t i) { return (y[i + 1] - y[i]) / h(i); };
    A[0][0] = 2 * h(0);
    A[0][1] = h(0);
    A[0][n] = 6 * (d(0) - s0);
    for (std::size_t i = 1; i + 1 < n; ++i) {
      A[i][i - 1] = h(i - 1);
      A[i][i] = 2 * (h(i - 1) + h(i));
      A[i][i + 1] = h(i);
      A[i][n] = 6 * (d(i) - d(i - 1));
    }
    A[n - 1][n - 2] = h(n - 2);
    A[n - 1][n - 1] = 2 * h(n - 2);
    A[n - 1][n] = 6 * (sn - d(n - 2));
    for (std::size_t c = 0; c < n; ++c)
      for (std::size_t r = c + 1; r < n; ++r) {
        const double m = A[r][c] / A[c][c];
        for (std::size_t k = c; k <= n; ++k) A[r][k] -= m * A[c][k];
      }
    M.assign(n, 0.0);
    for (std::size_t r = n; r-- > 0;) {
      double s = A[r][n];
      for (std::size_t k = r + 1; k < n; ++k) s -= A[r][k] * M[k];
      M[r] = s / A[r][r];
    }
  }
  double parabola_slope(std::size_t e, std::size_t e1, std::size_t e2) const {
    const double h1 = x[e1] - x[e], h2 = x[e2] - x[e];
    return (y[e] * (h1 * h1 - h2 * h2) + y[e1] * h2 * h2 - y[e2] * h1 * h1) /
           (h1 * h2 * (h2 - h1));
  }
  double operator()(double v) const {
    std::size_t i = 0;
    while (i + 2 < x.size() && v > x[i + 1]) ++i;
    const double h = x[i + 1] - x[i], a = x[i + 1] - v, b = v - x[i];
    return M[i] * a * a * a / (6 * h) + M[i + 1] * b * b * b / (6 * h) +
           (y[i] / h - M[i] * h / 6) * a + (y[i + 1] / h - M[i + 1] * h / 6) * b;
  }
};

TEST(Rspln, ReproducesAQuadraticEverywhere) {
  std::vector<float> x = {-2.0f, -1.25f, 0.0f, 0.5f, 1.75f, 2.0f, 3.5f}, y;
  const auto q = [](double v) { return 0.75 - 1.5 * v + 0.625 * v * v; };
  for (float v : x) y.push_back(static_cast<float>(q(v)));
  Pair s(x, y);
  s.build(1, 7);
  for (float v = -3.0f; v <= 4.5f; v += 0.0625f) EXPECT_NEAR(s(1, 7, v), q(v), 2e-5) << v;
  for (int i = 1; i <= 6; ++i) EXPECT_NEAR(s.Q(3, i), 0.0, 1e-5) << i;
}

TEST(Rspln, MatchesTheClampedSplineWithParabolaEndSlopes) {
  // A cubic is not reproduced (the end slopes are the parabola's), but the
  // curve is the C2 spline with those end slopes.
  std::vector<float> x = {0.0f, 0.3f, 1.0f, 1.2f, 2.0f, 2.9f, 3.1f, 4.0f}, y;
  for (float v : x) y.push_back(v * v * v - 2.0f * v * v + 0.5f);
  Pair s(x, y);
  s.build(1, 8);
  const ClampedSpline ref(x, y);
  for (float v = 0.0f; v <= 4.0f; v += 0.05f) EXPECT_NEAR(s(1, 8, v), ref(v), 5e-5) << v;
  EXPECT_GT(std::fabs(s(1, 8, 0.15f) - (0.15 * 0.15 * 0.15 - 2 * 0.15 * 0.15 + 0.5)), 1e-4)
      << "the end interval is not the cubic";
}

TEST(Rspln, InterpolatesTheKnots) {
  std::vector<float> x, y;
  for (int k = 0; k < 25; ++k) {
    x.push_back(std::sqrt(static_cast<float>(k)) * 2.0f);
    y.push_back(std::sin(0.7f * static_cast<float>(k)) + 0.1f * static_cast<float>(k));
  }
  Pair s(x, y);
  s.build(1, 25);
  EXPECT_EQ(s(1, 25, x[0]), y[0]);  // d = 0 on the first interval: exact
  for (int k = 2; k <= 25; ++k) {
    // A knot is reached from the interval that ends there: Y(k-1) plus the
    // interval's cubic over its full width, equal to Y(k) up to rounding.
    EXPECT_NEAR(s(1, 25, x[static_cast<std::size_t>(k - 1)]), y[static_cast<std::size_t>(k - 1)],
                16 * FLT_EPSILON * 4.0)
        << k;
  }
}

TEST(Rspln, EmptyAndSinglePointRanges) {
  Pair s({1.0f, 2.0f, 3.0f}, {5.0f, 6.0f, 8.0f});
  s.build(3, 2);  // I2 < I1: nothing written
  for (float v : s.q) EXPECT_EQ(v, -7.0f);
  EXPECT_EQ(s(3, 2, 2.5f), 0.0f);
  s.build(2, 2);
  EXPECT_EQ(s.Q(1, 2), 0.0f);
  EXPECT_EQ(s.Q(2, 2), 0.0f);
  EXPECT_EQ(s.Q(3, 2), 0.0f);
  EXPECT_EQ(s.Q(1, 1), -7.0f);  // outside I1..I2 untouched
  EXPECT_EQ(s.Q(1, 3), -7.0f);
  EXPECT_EQ(s(2, 2, 10.0f), 6.0f);
}

TEST(Rspln, TwoPointsAreAStraightLineExtrapolatedBothWays) {
  Pair s({1.0f, 3.0f}, {2.0f, 6.0f});
  s.build(1, 2);
  for (int i = 1; i <= 2; ++i) {
    EXPECT_EQ(s.Q(1, i), 2.0f);
    EXPECT_EQ(s.Q(2, i), 0.0f);
    EXPECT_EQ(s.Q(3, i), 0.0f);
  }
  EXPECT_EQ(s(1, 2, -1.0f), -2.0f);
  EXPECT_EQ(s(1, 2, 2.0f), 4.0f);
  EXPECT_EQ(s(1, 2, 5.0f), 10.0f);
}

TEST(Rspln, ThreePointsAreTheParabola) {
  // Parabola through (0,1), (1,3), (3,2): 1 + 17/6 x - 5/6 x^2.
  Pair s({0.0f, 1.0f, 3.0f}, {1.0f, 3.0f, 2.0f});
  s.build(1, 3);
  for (float v = -1.0f; v <= 4.0f; v += 0.25f)
    EXPECT_NEAR(s(1, 3, v), 1.0 + 17.0 / 6.0 * v - 5.0 / 6.0 * v * v, 1e-5) << v;
  EXPECT_NEAR(s.Q(3, 1), 0.0, 1e-6);
  EXPECT_NEAR(s.Q(3, 2), 0.0, 1e-6);
  EXPECT_NEAR(s.Q(1, 3), 17.0 / 6.0 - 5.0, 1e-6);  // end slope at x = 3
}

TEST(Rspln, RepeatedAbscissaeSplitThePieces) {
  // Pieces 1-3, 4-7 and 8-9.
  std::vector<float> x = {0, 1, 2, 2, 3, 4, 5, 5, 6};
  std::vector<float> y = {0, 1, 4, 10, 9, 7, 4, -3, -1};
  Pair s(x, y);
  s.build(1, 9);
  // Piece 1-3 is the parabola x^2 through its own three points.
  for (float v = 0.0f; v <= 2.0f; v += 0.25f) EXPECT_NEAR(s(1, 9, v), v * v, 1e-5) << v;
  // Exactly on the break the lower piece holds; just above, the piece that
  // starts at point 4, splined on its own.
  EXPECT_NEAR(s(1, 9, 2.0f), 4.0f, 1e-5);
  const ClampedSpline middle({2, 3, 4, 5}, {10, 9, 7, 4});
  for (float v = 2.0625f; v <= 5.0f; v += 0.0625f) EXPECT_NEAR(s(1, 9, v), middle(v), 2e-5) << v;
  EXPECT_NEAR(s(1, 9, 5.0f), 4.0f, 1e-5);
  // Last piece: the straight line through (5,-3) and (6,-1).
  EXPECT_EQ(s.Q(1, 8), 2.0f);
  EXPECT_EQ(s.Q(1, 9), 2.0f);
  EXPECT_NEAR(s(1, 9, 5.5f), -2.0f, 1e-6);
  EXPECT_NEAR(s(1, 9, 7.0f), 1.0f, 1e-6);
}

TEST(Rspln, ALonePointTakesTheEndSlopeOfThePieceBefore) {
  // X = 0, 1, 1, 1, 2: pieces 1-2 (slope 3), 3 alone, 4-5.
  Pair s({0, 1, 1, 1, 2}, {0, 3, 8, 1, 5});
  s.build(1, 5);
  EXPECT_EQ(s.Q(1, 3), 3.0f);
  EXPECT_EQ(s.Q(2, 3), 0.0f);
  EXPECT_EQ(s.Q(3, 3), 0.0f);
  EXPECT_EQ(s.Q(1, 4), 4.0f);
}

TEST(Rspln, DescendingAbscissaeGiveTheSameCurve) {
  std::vector<float> x = {0.0f, 0.4f, 1.0f, 1.7f, 2.1f, 3.0f, 3.6f};
  std::vector<float> y = {1.0f, 0.2f, -0.5f, 0.3f, 1.8f, 2.0f, 1.1f};
  Pair up(x, y);
  Pair down(std::vector<float>(x.rbegin(), x.rend()), std::vector<float>(y.rbegin(), y.rend()));
  up.build(1, 7);
  down.build(1, 7);
  for (float v = -0.5f; v <= 4.0f; v += 0.03125f) EXPECT_NEAR(up(1, 7, v), down(1, 7, v), 2e-5) << v;
}

TEST(Rspln, SubRangeLeavesOtherColumnsAndExtrapolatesItsEnds) {
  std::vector<float> x = {-5, 0, 1, 2, 3, 4, 50}, y = {99, 0, 1, 4, 9, 16, -99};
  Pair s(x, y);
  s.build(2, 6);
  EXPECT_EQ(s.Q(1, 1), -7.0f);
  EXPECT_EQ(s.Q(1, 7), -7.0f);
  // y = x^2 on the range; beyond it the end cubics continue it.
  EXPECT_NEAR(s(2, 6, -1.0f), 1.0f, 1e-5);
  EXPECT_NEAR(s(2, 6, 5.0f), 25.0f, 1e-4);
  // Stateless: the same call gives the same value whatever came between.
  const float first = s(2, 6, 2.5f);
  (void)s(2, 6, -3.0f);
  EXPECT_EQ(s(2, 6, 2.5f), first);
}

}  // namespace
}  // namespace varn::core
