/*
 * Exercises the cubic-spline pair CBSPL, which fills the per-knot coefficients a, b and c or
 * returns an error code, and SEVAL, which turns those coefficients into values, slopes and second
 * derivatives at any points. The CALC_DERIV tests then work on station lists of log time and tau,
 * where points whose spline slope is negative are dropped, the survivors are packed to the front
 * in their order, and the rest of the channel extent is zeroed. The Spline helper samples the
 * cubic p at chosen abscissae so that every result can be checked against p, p' and p''.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/edit/calc_deriv.hpp"
#include "base/constants.hpp"

namespace varn::core {
namespace {

// Wraps the vector's storage and size as a view, so the vector must not be resized while a call
// holds the view.
FortranView1<float> view(std::vector<float>& v) { return {v.data(), static_cast<int>(v.size())}; }
FortranView1<const float> cview(const std::vector<float>& v) {
  return {v.data(), static_cast<int>(v.size())};
}

// The cubic p(x) = 1 - 2x + 0.5x^2 + 0.25x^3 and its derivatives.
double p(double x) { return 1.0 - 2.0 * x + 0.5 * x * x + 0.25 * x * x * x; }
// p' and p'' let each end condition be given the cubic's own slope or curvature at that end.
double dp(double x) { return -2.0 + x + 0.75 * x * x; }
double d2p(double x) { return 1.0 + 1.5 * x; }

// Builds coefficients from p sampled in single precision at xs; ierr keeps CBSPL's return code,
// and is -1 only if that assignment is never reached.
struct Spline {
  std::vector<float> x, y, a, b, c;
  int ierr = -1;
  Spline(std::vector<float> xs, int start_code, int end_code, float sv, float ev)
      : x(std::move(xs)) {
    for (float xi : x) y.push_back(static_cast<float>(p(xi)));
    const auto n = x.size();
    a.resize(n);
    b.resize(n);
    c.resize(n);
    ierr = CBSPL(cview(x), cview(y), view(a), view(b), view(c), static_cast<int>(n), start_code,
                 end_code, sv, ev);
  }
  int n() const { return static_cast<int>(x.size()); }
  // Outputs are resized to u's length and zeroed before SEVAL fills them, so results never carry
  // over from an earlier call.
  void eval(std::vector<float>& u, std::vector<float>& s, std::vector<float>& sp,
            std::vector<float>& spp) const {
    s.assign(u.size(), 0.0f);
    sp.assign(u.size(), 0.0f);
    spp.assign(u.size(), 0.0f);
    SEVAL(cview(x), cview(y), cview(a), cview(b), cview(c), n(), cview(u), view(s), view(sp),
          view(spp), static_cast<int>(u.size()));
  }
};

// source is the reason the case should reproduce p, and it is printed when a check fails.
struct CubicCase {
  const char* name;
  std::vector<float> x;
  int start_code, end_code;
  const char* source;
};

// A cubic spline matches a cubic exactly when both end conditions hold for
// that cubic: not-a-knot always does (the cubic has one third derivative),
// and prescribed slopes or second derivatives do when given the cubic's.
const CubicCase kCubicCases[] = {
    {"not_a_knot", {-1.0f, -0.25f, 0.5f, 1.0f, 2.0f, 3.5f}, kSplineNotAKnot, kSplineNotAKnot,
     "third derivative of a cubic is constant"},
    {"slopes", {-1.0f, 0.0f, 0.75f, 2.0f, 3.0f}, kSplineSlope, kSplineSlope, "p'(ends) given"},
    {"second_derivatives", {-1.0f, 0.0f, 0.75f, 2.0f, 3.0f}, kSplineSecondDerivative,
     kSplineSecondDerivative, "p''(ends) given"},
    {"slope_then_not_a_knot_three_points", {0.0f, 1.0f, 3.0f}, kSplineSlope, kSplineNotAKnot,
     "one cubic through 3 points with the start slope"},
    {"not_a_knot_then_second_derivative", {0.0f, 0.5f, 1.5f, 2.0f}, kSplineNotAKnot,
     kSplineSecondDerivative, "p''(end) given"},
};

TEST(Cbspl, ReproducesACubicWhenTheEndConditionsHoldForIt) {
  for (const auto& cc : kCubicCases) {
    const float x1 = cc.x.front(), xn = cc.x.back();
    // The start value is p' when the code is kSplineSlope and p'' otherwise, for example dp(-1) =
    // -2 - 1 + 0.75 = -2.25 for the slopes case. A not-a-knot end still receives p'', and p
    // satisfies that end anyway.
    const float sv = cc.start_code == kSplineSlope ? static_cast<float>(dp(x1))
                                                   : static_cast<float>(d2p(x1));
    const float ev = cc.end_code == kSplineSlope ? static_cast<float>(dp(xn))
                                                 : static_cast<float>(d2p(xn));
    const Spline s(cc.x, cc.start_code, cc.end_code, sv, ev);
    ASSERT_EQ(s.ierr, 0) << cc.name;
    // Inside, at the knots and beyond both ends (the end cubics extrapolate).
    std::vector<float> u;
    // Steps of 0.125 from a whole or half x1 are exact in float, so the grid lands exactly on the
    // whole-number knots and reaches half a unit past each end.
    for (float v = x1 - 0.5f; v <= xn + 0.5f; v += 0.125f) u.push_back(v);
    std::vector<float> val, d1, d2;
    s.eval(u, val, d1, d2);
    for (std::size_t k = 0; k < u.size(); ++k) {
      // Single-precision solve: a few units in the last place of values ~10.
      EXPECT_NEAR(val[k], p(u[k]), 2e-5) << cc.name << " value at " << u[k] << " (" << cc.source << ")";
      EXPECT_NEAR(d1[k], dp(u[k]), 5e-5) << cc.name << " slope at " << u[k];
      EXPECT_NEAR(d2[k], d2p(u[k]), 2e-4) << cc.name << " curvature at " << u[k];
    }
  }
}

TEST(Cbspl, ThreePointsNotAKnotIsTheParabola) {
  // Parabola through (0,1), (1,3), (3,2): q(x) = 1 + (17/6)x - (5/6)x^2
  // (b + c = 2 and 3b + 9c = 1).
  std::vector<float> x = {0, 1, 3}, y = {1, 3, 2}, a(3), b(3), c(3);
  // Three points with codes 0 must give the single parabola through them, so a is the slope
  // q'(x_i), b is q''/2 and c is 0. At x = 3, a = 17/6 - 5 = -13/6.
  ASSERT_EQ(CBSPL(cview(x), cview(y), view(a), view(b), view(c), 3, 0, 0, 0, 0), 0);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(a[static_cast<std::size_t>(i)], 17.0 / 6.0 - 5.0 / 3.0 * x[static_cast<std::size_t>(i)], 1e-6);
    EXPECT_NEAR(b[static_cast<std::size_t>(i)], -5.0 / 6.0, 1e-6);
    EXPECT_NEAR(c[static_cast<std::size_t>(i)], 0.0, 1e-6);
  }
}

TEST(Cbspl, ReportsTooFewPointsAndNonIncreasingAbscissae) {
  std::vector<float> a(4, 7.0f), b(4), c(4);
  std::vector<float> y = {0, 1, 2, 3};
  EXPECT_EQ(CBSPL(cview({0, 1}), cview({0, 1}), view(a), view(b), view(c), 2, 0, 0, 0, 0), 1);
  const std::vector<float> equal = {0, 1, 1, 2}, falling = {0, 1, 2, 1.5f};
  // A repeated abscissa and a falling last abscissa both give code 2; n = 2 gave code 1.
  EXPECT_EQ(CBSPL(cview(equal), cview(y), view(a), view(b), view(c), 4, 0, 0, 0, 0), 2);
  EXPECT_EQ(CBSPL(cview(falling), cview(y), view(a), view(b), view(c), 4, 0, 0, 0, 0), 2);
  EXPECT_EQ(a[0], 7.0f);  // nothing written on error
}

TEST(Seval, AtTheKnotsReturnsTheCoefficientsExactly) {
  const Spline s({-1.0f, 0.3f, 0.7f, 1.9f, 2.4f}, 0, 0, 0, 0);
  ASSERT_EQ(s.ierr, 0);
  std::vector<float> u = s.x, val, d1, d2;
  s.eval(u, val, d1, d2);
  // At a knot the offset is zero, so every higher term drops out and the results must match y, a
  // and 2b bitwise.
  for (std::size_t i = 0; i < u.size(); ++i) {
    EXPECT_EQ(val[i], s.y[i]) << i;
    EXPECT_EQ(d1[i], s.a[i]) << i;
    EXPECT_EQ(d2[i], 2.0f * s.b[i]) << i;
  }
}

TEST(Seval, OrderOfTheEvaluationPointsDoesNotMatter) {
  const Spline s({0.0f, 0.4f, 1.1f, 1.5f, 2.2f, 3.0f, 3.3f, 4.0f}, 0, 0, 0, 0);
  std::vector<float> up, down;
  for (int k = 0; k <= 45; ++k) up.push_back(-0.25f + 0.1f * static_cast<float>(k));
  down.assign(up.rbegin(), up.rend());
  // This list holds a repeated point, a knot, and points beyond both ends. Each batch result must
  // equal the same point evaluated alone.
  std::vector<float> scrambled = {2.2f, 0.05f, 3.9f, 1.1f, 1.1f, 0.0f, 4.5f, -1.0f, 2.9f};
  std::vector<float> v1, d1, e1, v2, d2, e2;
  s.eval(up, v1, d1, e1);
  s.eval(down, v2, d2, e2);
  for (std::size_t k = 0; k < up.size(); ++k) {
    const std::size_t r = up.size() - 1 - k;
    EXPECT_EQ(v1[k], v2[r]) << up[k];
    EXPECT_EQ(d1[k], d2[r]) << up[k];
    EXPECT_EQ(e1[k], e2[r]) << up[k];
  }
  std::vector<float> vs, ds, es;
  s.eval(scrambled, vs, ds, es);
  for (std::size_t k = 0; k < scrambled.size(); ++k) {
    std::vector<float> one = {scrambled[k]}, v, d, e;
    s.eval(one, v, d, e);
    EXPECT_EQ(vs[k], v[0]) << scrambled[k];
    EXPECT_EQ(ds[k], d[0]) << scrambled[k];
  }
}

TEST(Seval, NoEvaluationPointsIsAnError) {
  const Spline s({0.0f, 1.0f, 2.0f}, 0, 0, 0, 0);
  // The count passed is 0 although u holds a point; SEVAL returns 1 and leaves v at its -3
  // sentinel.
  std::vector<float> u = {0.5f}, v(1, -3.0f), d(1), e(1);
  EXPECT_EQ(SEVAL(cview(s.x), cview(s.y), cview(s.a), cview(s.b), cview(s.c), 3, cview(u),
                  view(v), view(d), view(e), 0),
            1);
  EXPECT_EQ(v[0], -3.0f);
}

// ---------------------------------------------------------------------------
// CALC_DERIV on station lists of the channel extent.

struct Lists {
  std::vector<float> tim, tau, sig;
  explicit Lists(std::vector<float> t, std::vector<float> y) {
    // Every entry of the full extent starts at 99, so a slot the routine did not clear stays
    // visible.
    tim.assign(MAX_CHANNELS, 99.0f);  // stale values beyond the points
    tau.assign(MAX_CHANNELS, 99.0f);
    sig.assign(MAX_CHANNELS, 99.0f);
    for (std::size_t k = 0; k < t.size(); ++k) {
      tim[k] = t[k];
      tau[k] = y[k];
      // sig holds 0.01 times the 1-based position, so the kept values show which input points
      // survived.
      sig[k] = 0.01f * static_cast<float>(k + 1);  // identifies the point
    }
  }
  // CALC_DERIV rewrites n with the number of points kept.
  void run(int& n) { CALC_DERIV(n, view(tim), view(tau), view(sig)); }
};

TEST(CalcDeriv, FewerThanThreePointsGiveNone) {
  Lists l({0.0f, 1.0f}, {0.0f, 1.0f});
  const auto before = l.tim;
  int n = 2;
  l.run(n);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(l.tim, before);  // lists left as they were
}

// Log time 0.5 appears twice, so no spline can be built: the count drops to 0 and the lists stay
// as they were.
TEST(CalcDeriv, EqualLogTimesLoseTheStation) {
  Lists l({0.0f, 0.5f, 0.5f, 1.0f}, {0.0f, 1.0f, 2.0f, 3.0f});
  const auto before = l.tau;
  int n = 4;
  l.run(n);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(l.tau, before);
}

TEST(CalcDeriv, ThreePointsFollowTheParabolaAndAZeroSlopeIsKept) {
  // tau = 2x - x^2 at x = 0, 1, 2: slopes 2, 0, -2.
  Lists l({0.0f, 1.0f, 2.0f}, {0.0f, 1.0f, 0.0f});
  int n = 3;
  l.run(n);
  // The slopes are 2, 0 and -2, so the first two points stay; a slope of exactly zero is kept.
  ASSERT_EQ(n, 2);
  EXPECT_EQ(l.tim[0], 0.0f);
  EXPECT_EQ(l.tim[1], 1.0f);
  EXPECT_EQ(l.tau[1], 1.0f);
  EXPECT_EQ(l.sig[0], 0.01f);
  EXPECT_EQ(l.sig[1], 0.02f);
  // Every slot from the kept count onward is zeroed, including the 99 fill values.
  for (std::size_t k = 2; k < MAX_CHANNELS; ++k) {
    ASSERT_EQ(l.tim[k], 0.0f) << k;
    ASSERT_EQ(l.tau[k], 0.0f) << k;
    ASSERT_EQ(l.sig[k], 0.0f) << k;
  }
}

TEST(CalcDeriv, KeepsThePointsWhereTauRisesInTheirOrder) {
  // tau = x^3 - 3x is reproduced by the not-a-knot spline; its slope
  // 3x^2 - 3 is negative at -0.5, 0, 0.5 and positive at +-1.5, +-2.
  std::vector<float> x = {-2.0f, -1.5f, -0.5f, 0.0f, 0.5f, 1.5f, 2.0f}, y;
  for (float v : x) y.push_back(v * v * v - 3.0f * v);
  Lists l(x, y);
  int n = 7;
  l.run(n);
  // The slopes at -2, -1.5, -0.5, 0, 0.5, 1.5 and 2 are 9, 3.75, -2.25, -3, -2.25, 3.75 and 9.
  // Inputs 1, 2, 6 and 7 stay, which is why sig reads 0.01, 0.02, 0.06 and 0.07.
  ASSERT_EQ(n, 4);
  EXPECT_EQ((std::vector<float>(l.tim.begin(), l.tim.begin() + 4)),
            (std::vector<float>{-2.0f, -1.5f, 1.5f, 2.0f}));
  EXPECT_EQ((std::vector<float>(l.sig.begin(), l.sig.begin() + 4)),
            (std::vector<float>{0.01f, 0.02f, 0.06f, 0.07f}));
  EXPECT_EQ(l.tim[4], 0.0f);
}

TEST(CalcDeriv, MonotoneSoundingKeepsEveryPoint) {
  std::vector<float> x, y;
  for (int k = 0; k < 30; ++k) {
    x.push_back(-1.0f + 0.1f * static_cast<float>(k));
    // tau = 2 log10(1 + k) rises at every step, so no point is dropped and tim is unchanged.
    y.push_back(std::log10(1.0f + static_cast<float>(k)) * 2.0f);
  }
  Lists l(x, y);
  int n = 30;
  l.run(n);
  EXPECT_EQ(n, 30);
  for (std::size_t k = 0; k < 30; ++k) EXPECT_EQ(l.tim[k], x[k]);
}

}  // namespace
}  // namespace varn::core
