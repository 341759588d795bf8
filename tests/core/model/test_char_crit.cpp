// Characteristic curves and critical times.
#include <gtest/gtest.h>

#include <cmath>

#include "core/model/char_curves.hpp"
#include "core/core_work.hpp"
#include "core/model/crit_times.hpp"
#include "core/stage_sequence.hpp"
#include "core/model/hhs_analytic.hpp"
#include "support/request_fixture.hpp"

namespace varn::core {
namespace {

using test_support::make_request_arrays;
using test_support::RequestArrays;

// The grid of the curves: log10 tau from -5 to 5 in 0.05 steps; tau = 1 on
// the middle point.  Every step is 0.05 to within the float rounding of the
// grid values (at most half an ulp of 5 on each side).
TEST(TauGrid, RunsFromMinusFiveToFiveInSteps) {
  auto w = std::make_unique<CoreWorkArrays>();
  fill_tau_grid(*w);
  EXPECT_EQ(w->TAU(1), -5.0f);
  EXPECT_EQ(w->TAU(101), 0.0f);
  EXPECT_NEAR(w->TAU(N_TAU), 5.0f, 1e-6f);
  for (int j = 2; j <= N_TAU; ++j) EXPECT_NEAR(w->TAU(j) - w->TAU(j - 1), 0.05f, 1e-6f) << j;
}

struct CurvesFixture {
  std::unique_ptr<RequestArrays> a = make_request_arrays();
  std::unique_ptr<CoreWorkArrays> w = std::make_unique<CoreWorkArrays>();
  LineGeometry g;
  // Fixed 200 m loop with its first vertex at the origin; receivers relative
  // to the loop centre.
  void fixed_loop(std::initializer_list<std::pair<float, float>> rx) {
    int i = 0;
    for (auto [e, n] : rx) {
      ++i;
      a->RXX(i) = 100.0f + e;
      a->RXY(i) = 100.0f + n;
    }
    a->NSTN = i;
    a->set_fixed_loop(i, 0.0f, 0.0f, 200.0f);
  }
  // The processing call up to the curves, or up to the refined critical times.
  void run(bool crit = true) {
    auto r = a->request();
    g = run_stages(r, *w, crit ? Stage::CriticalTimes : Stage::Curves).g;
  }
  // Response and derivative at the conductivity for which 1 ms has the
  // normalised time 10^tau.
  void eval_at_tau(int i, float tau, float& resp, float& dresp) const {
    const float L = w->INLOOP(i) == 1 ? g.YLEN : w->OFF(i);
    const double sigma = 0.001 / (std::pow(10.0, tau) * 1.2566370614359173e-6 * L * L);
    HHS_ANALYTIC_SUB2(g.XCEN, g.YCEN, g.XLEN, g.YLEN, static_cast<float>(sigma), w->COORD(i, 1),
                      w->COORD(i, 2), 1.0f, 1.0f, resp, dresp, 1, a->IDAT, 0.0f);
  }
};

TEST(CharCurves, ClassifiesReceiversAndTheirLengthScale) {
  CurvesFixture s;
  // Centre, inside, exactly on the edge (counts as inside), outside.
  s.fixed_loop({{0, 0}, {50, -30}, {100, 0}, {300, 0}});
  s.run(false);
  EXPECT_EQ(s.w->INLOOP(1), 1);
  EXPECT_EQ(s.w->INLOOP(2), 1);
  EXPECT_EQ(s.w->INLOOP(3), 1);
  EXPECT_EQ(s.w->INLOOP(4), 0);
  EXPECT_FLOAT_EQ(s.w->OFF(2), std::sqrt(50.0f * 50.0f + 30.0f * 30.0f));
  EXPECT_FLOAT_EQ(s.w->OFF(4), 300.0f);
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(s.w->IXREF(i), 0);
}

TEST(CharCurves, MovingLoopReusesStationOne) {
  CurvesFixture s;
  s.a->ISURV = 2;
  s.a->NSTN = 3;
  for (int i = 1; i <= 3; ++i) {
    const float x = 500.0f * static_cast<float>(i);
    s.a->TXX(i, 1) = x;          s.a->TXY(i, 1) = 0.0f;
    s.a->TXX(i, 2) = x + 100.0f; s.a->TXY(i, 2) = 0.0f;
    s.a->TXX(i, 3) = x + 100.0f; s.a->TXY(i, 3) = 100.0f;
    s.a->TXX(i, 4) = x;          s.a->TXY(i, 4) = 100.0f;
    s.a->RXX(i) = x + 250.0f;    s.a->RXY(i) = 50.0f;   // 200 m east of the centre
  }
  s.run();
  EXPECT_EQ(s.w->IXREF(1), 0);
  EXPECT_EQ(s.w->IXREF(2), 1);
  EXPECT_EQ(s.w->IXREF(3), 1);
  for (int i = 2; i <= 3; ++i) {
    EXPECT_EQ(s.w->INLOOP(i), s.w->INLOOP(1));
    EXPECT_EQ(s.w->OFF(i), s.w->OFF(1));
    EXPECT_EQ(s.w->CHARS(i, 100, 1), 0.0f);  // not computed
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(s.a->CRIT_TAU(i, k), s.a->CRIT_TAU(1, k));
  }
  EXPECT_EQ(s.w->INLOOP(1), 0);
  EXPECT_FLOAT_EQ(s.w->OFF(1), 200.0f);
  EXPECT_NE(s.w->CHARS(1, 100, 1), 0.0f);
}

TEST(CharCurves, DoNotDependOnTheRamp) {
  CurvesFixture s1, s2;
  s1.fixed_loop({{20, 10}, {250, 0}});
  s2.fixed_loop({{20, 10}, {250, 0}});
  s2.a->ROFF = 0.5f;
  s1.run(false);
  s2.run(false);
  for (int j = 1; j <= N_TAU; j += 10) {
    EXPECT_EQ(s1.w->CHARS(1, j, 1), s2.w->CHARS(1, j, 1));
    EXPECT_EQ(s1.w->CHARS(2, j, 2), s2.w->CHARS(2, j, 2));
  }
}

TEST(CharCurves, InverseHyperbolicSineKeepsTheSign) {
  EXPECT_EQ(compress_asinh(0.0f), 0.0f);
  EXPECT_NEAR(compress_asinh(1.0f), std::asinh(1.0), 1e-6);
  EXPECT_NEAR(compress_asinh(-1.0e6f), std::asinh(-1.0e6), 1e-5);
  // ln(|w| + sqrt(w^2 + 1)) in single precision rounds 1 + w to a float:
  // absolute error up to half an ulp of 1.
  EXPECT_NEAR(compress_asinh(3.0e-4f), 3.0e-4f, 6.0e-8);
}

// An in-loop dB/dt receiver: the response stays positive, the derivative
// changes sign once; columns 1 and 2 end as -99999.
TEST(CriticalTimes, InsideReceiverHasOneDerivativeChange) {
  CurvesFixture s;
  s.fixed_loop({{0, 0}, {60, 40}});
  s.run();
  for (int i = 1; i <= 2; ++i) {
    EXPECT_EQ(s.a->CRIT_TAU(i, 1), -99999.0f);
    EXPECT_EQ(s.a->CRIT_TAU(i, 2), -99999.0f);
    const float c3 = s.a->CRIT_TAU(i, 3);
    ASSERT_GT(c3, -5.0f);
    ASSERT_LT(c3, 5.0f);
    // The refined value lies on the sign change of the derivative, to within
    // a small part of the refinement step.
    float r1, d1, r2, d2;
    s.eval_at_tau(i, c3 - 0.002f, r1, d1);
    s.eval_at_tau(i, c3 + 0.002f, r2, d2);
    EXPECT_LT(d1 * d2, 0.0f) << "station " << i << " tau " << c3;
    EXPECT_GT(r1, 0.0f);
  }
}

// An outside receiver: the response changes sign once (the field reverses
// outside the loop) and the derivative twice, in the order 1 < 2 < 3.
TEST(CriticalTimes, OutsideReceiverHasThreeOrderedChanges) {
  CurvesFixture s;
  s.fixed_loop({{300, 0}, {500, 0}});
  s.run();
  for (int i = 1; i <= 2; ++i) {
    const float c1 = s.a->CRIT_TAU(i, 1), c2 = s.a->CRIT_TAU(i, 2), c3 = s.a->CRIT_TAU(i, 3);
    EXPECT_LT(c1, c2) << "station " << i;
    EXPECT_LT(c2, c3) << "station " << i;
    float ra, da, rb, db;
    s.eval_at_tau(i, c2 - 0.002f, ra, da);
    s.eval_at_tau(i, c2 + 0.002f, rb, db);
    EXPECT_LT(ra * rb, 0.0f) << "response change, station " << i;
    for (float c : {c1, c3}) {
      s.eval_at_tau(i, c - 0.002f, ra, da);
      s.eval_at_tau(i, c + 0.002f, rb, db);
      EXPECT_LT(da * db, 0.0f) << "derivative change at " << c << ", station " << i;
    }
  }
}

TEST(CriticalTimes, AbsentCriticalTimesStayAbsentAfterRefinement) {
  // Curves that do not start with the expected signs get NO_CRIT; the
  // refinement finds no sign change around -9999 (infinite conductivity)
  // and leaves the value as it is.
  CurvesFixture s;
  s.fixed_loop({{300, 0}});
  s.run(false);
  s.w->CHARS(1, 1, 1) = 1.0f;  // an outside curve that starts positive
  auto r = s.a->request();
  CRIT_FINDER(r, *s.w, s.g);
  for (int k = 1; k <= 3; ++k) EXPECT_EQ(s.a->CRIT_TAU(1, k), NO_CRIT);
  CRIT_REFINE2(r, *s.w, s.g);
  for (int k = 1; k <= 3; ++k) EXPECT_EQ(s.a->CRIT_TAU(1, k), NO_CRIT);
}

TEST(CriticalTimes, ZeroCurvePointsAreNoSignChange) {
  // A curve point of exactly zero has no sign: it neither ends nor starts a
  // run of one sign.
  CurvesFixture s;
  s.fixed_loop({{0, 0}});
  s.run(false);
  for (int j = 1; j <= N_TAU; ++j) {
    s.w->CHARS(1, j, 1) = 1.0f;
    s.w->CHARS(1, j, 2) = j < 50 ? -1.0f : (j < 60 ? 0.0f : (j < 120 ? -1.0f : 1.0f));
  }
  s.a->CRIT_TAU(1, 3) = 123.0f;
  auto r = s.a->request();
  CRIT_FINDER(r, *s.w, s.g);
  EXPECT_EQ(s.a->CRIT_TAU(1, 3), s.w->TAU(120));
}

TEST(CriticalTimes, BFieldOutsideStartsColumnOneAtTheGridStart) {
  // Outside the loop the early B field is the reversed static field
  // (negative) and grows with conductivity: the curves start with the
  // expected signs, and the derivative's first change is taken as the start
  // of the grid.
  CurvesFixture s;
  s.a->IDAT = -2;
  s.fixed_loop({{300, 0}});
  s.run(false);
  ASSERT_LT(s.w->CHARS(1, 1, 1), 0.0f);
  ASSERT_GT(s.w->CHARS(1, 1, 2), 0.0f);
  auto r = s.a->request();
  CRIT_FINDER(r, *s.w, s.g);
  EXPECT_EQ(s.a->CRIT_TAU(1, 1), -5.0f);
  EXPECT_GT(s.a->CRIT_TAU(1, 2), -5.0f);
  EXPECT_GT(s.a->CRIT_TAU(1, 3), s.a->CRIT_TAU(1, 2));
}

// Inside the loop the B field's conductivity derivative never changes sign,
// but within a few metres of a side its curve is rounding noise late on the
// grid and flips sign there.  No flip is a critical time: column 3 keeps the
// caller's value.
TEST(CriticalTimes, BFieldInsideNearAWireHasNoCriticalTime) {
  CurvesFixture s;
  s.a->IDAT = -2;
  s.fixed_loop({{98.5f, 0.0f}, {-30.0f, 99.0f}});
  s.run(false);
  for (int i = 1; i <= 2; ++i) {
    ASSERT_EQ(s.w->INLOOP(i), 1);
    ASSERT_GT(s.w->CHARS(i, 1, 1), 0.0f);
    ASSERT_LT(s.w->CHARS(i, 1, 2), 0.0f);
    int flips = 0;
    for (int j = 2; j <= N_TAU; ++j) {
      if (s.w->CHARS(i, j, 2) * s.w->CHARS(i, j - 1, 2) < 0.0f) {
        ++flips;
        EXPECT_GT(s.w->TAU(j), 3.0f) << "a flip where the curve is not noise, station " << i;
      }
    }
    ASSERT_GT(flips, 0) << "station " << i << " shows no rounding noise to be ignored";
    s.a->CRIT_TAU(i, 3) = 123.0f;
  }
  auto r = s.a->request();
  CRIT_FINDER(r, *s.w, s.g);
  for (int i = 1; i <= 2; ++i) EXPECT_EQ(s.a->CRIT_TAU(i, 3), 123.0f) << "station " << i;
}

// The B field depends on sigma and t only through sigma / t, so its
// conductivity-derivative curve sigma (-dB/dsigma) has the sign of dB/d ln t.
// Formed from the field's difference across the point's time, that sign
// agrees with the curve wherever the curve is well above its rounding:
// inside the loop (negative throughout) and outside it across the true
// change of the derivative.
TEST(CriticalTimes, BFieldDerivativeSignFollowsTheFieldsTimeDifference) {
  CurvesFixture s;
  s.a->IDAT = -2;
  s.fixed_loop({{0.0f, 0.0f}, {95.0f, 0.0f}, {100.5f, 0.0f}, {300.0f, 0.0f}});
  s.run(false);
  for (int i = 1; i <= 4; ++i) {
    int positive = 0, negative = 0;
    for (int j = 1; j <= N_TAU && s.w->TAU(j) < 2.0f; ++j) {
      const float v = s.w->CHARS(i, j, 2);
      ASSERT_GT(std::fabs(v), 1.0e-3f) << "station " << i << " tau " << s.w->TAU(j);
      const int sign = v > 0.0f ? 1 : -1;
      EXPECT_EQ(b_field_derivative_sign(s.a->request(), *s.w, s.g, i, j), sign)
          << "station " << i << " tau " << s.w->TAU(j);
      (sign > 0 ? positive : negative)++;
    }
    if (s.w->INLOOP(i) == 1) {
      EXPECT_EQ(positive, 0) << "station " << i;
    } else {
      EXPECT_GT(positive, 0) << "station " << i;
      EXPECT_GT(negative, 0) << "station " << i;
    }
  }
}

}  // namespace
}  // namespace varn::core
