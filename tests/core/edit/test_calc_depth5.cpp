#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/edit/calc_depth5.hpp"
#include "support/edit_fixture.hpp"

namespace varn::core {
namespace {

using test_support::EditLine;

// Equivalent radius of the fixture's 50 m x 50 m loop.
const double kRadius = 50.0 / std::sqrt(3.14159265358979);

struct KnotCase {
  float t_ms;        // with s = 1 S/m and G = 1, x = log10(t)
  double table_y;    // y of the depth curve at that x, from the table
  double depth_m;    // a x 10^y, by hand
};

// x on knots of the curve: -3 (point 6), -2 (11), 3 (54), 4 (59), 5 (64).
const KnotCase kKnots[] = {
    {0.001f, -1.6996, 0.56337},
    {0.01f, -1.19158, 1.81474},
    {1000.0f, 1.34627, 626.131},
    {10000.0f, 1.84628, 1980.05},
    {100000.0f, 2.34627, 6261.31},
};

TEST(CalcDepth5, ConstantConductivityOnTheCurvesKnots) {
  EditLine L;
  int k = 0;
  for (const auto& c : kKnots) {
    ++k;
    L.w->EDITED_SIGS(1, k, 1) = c.t_ms;
    L.w->EDITED_SIGS(1, k, 2) = 1.0f;
  }
  L.w->NEDIT(1) = k;
  CALC_DEPTH5(L.r, *L.w, L.g, 1.0f);
  ASSERT_EQ(L.r.NTOT_OUT(1), k);
  for (int n = 1; n <= k; ++n) {
    const auto& c = kKnots[n - 1];
    const double expected = kRadius * std::pow(10.0, c.table_y);
    EXPECT_NEAR(expected, c.depth_m, 1e-5 * c.depth_m) << "hand value";
    // Spline at a knot and single-precision log/power: 1e-5 relative.
    EXPECT_NEAR(L.r.DEP_OUT(1, n), expected, 1e-5 * expected) << "t = " << c.t_ms;
    EXPECT_EQ(L.r.COND_OUT(1, n), 1000.0f);  // mS/m
    EXPECT_EQ(L.r.TIM_OUT(1, n), c.t_ms);
  }
}

TEST(CalcDepth5, ConstantConductivityDepthGrowsWithTime) {
  EditLine L;
  L.r.IEDIT = 1;  // every point must then lie deeper than the last
  const int n = 120;
  for (int k = 1; k <= n; ++k) {
    L.w->EDITED_SIGS(1, k, 1) = std::pow(10.0f, -3.9f + 0.08f * static_cast<float>(k - 1));
    L.w->EDITED_SIGS(1, k, 2) = 0.5f;
  }
  L.w->NEDIT(1) = n;
  CALC_DEPTH5(L.r, *L.w, L.g, 1.0f);
  ASSERT_EQ(L.r.NTOT_OUT(1), n);
  for (int k = 2; k <= n; ++k) EXPECT_GT(L.r.DEP_OUT(1, k), L.r.DEP_OUT(1, k - 1)) << k;
  // Between the knots the depth lies between the knots' depths:
  // t = 0.1 ms, s = 1: x = -1 between points 17 (-1.09259) and 18 (-0.99004).
  L.set_edited(1, {{0.1f, 1.0f}});
  CALC_DEPTH5(L.r, *L.w, L.g, 1.0f);
  EXPECT_GT(L.r.DEP_OUT(1, 1), kRadius * std::pow(10.0, -0.75619));
  EXPECT_LT(L.r.DEP_OUT(1, 1), kRadius * std::pow(10.0, -0.68954));
}

// The factor scales the converted depth and nothing else: the same point
// comes out at F times its depth with F = 1 (the factors of the mode plan).
TEST(CalcDepth5, DepthFactorScalesTheDepth) {
  EditLine L;
  L.set_edited(1, {{0.01f, 1.0f}});
  CALC_DEPTH5(L.r, *L.w, L.g, 1.0f);
  const float base = L.r.DEP_OUT(1, 1);
  for (float F : {1.1f, 1.2f, 1.4f}) {
    CALC_DEPTH5(L.r, *L.w, L.g, F);
    ASSERT_EQ(L.r.NTOT_OUT(1), 1) << F;
    EXPECT_EQ(L.r.DEP_OUT(1, 1), F * base) << F;
    EXPECT_EQ(L.r.COND_OUT(1, 1), 1000.0f) << F;
    EXPECT_EQ(L.r.TIM_OUT(1, 1), 0.01f) << F;
  }
}

TEST(CalcDepth5, ConductivityLimitsAndDataCompaction) {
  EditLine L;
  L.set_edited(1, {{0.01f, 1.0e-6f},     // at the lower limit: no depth
                   {0.02f, 50.0f},       // 50000 mS/m: too conductive
                   {0.03f, 49.9f},       // kept
                   {0.04f, 2.0e-6f},     // kept
                   {0.05f, 1.0f}});      // kept
  for (int k = 1; k <= 5; ++k) {
    L.r.VX_DATA(1, k) = 10.0f + static_cast<float>(k);
    L.r.VY_DATA(1, k) = 20.0f + static_cast<float>(k);
    L.r.VZ_DATA(1, k) = 30.0f + static_cast<float>(k);
  }
  L.r.COND_OUT(1, 4) = -5.0f;  // beyond the kept count: left alone
  CALC_DEPTH5(L.r, *L.w, L.g, 1.0f);
  ASSERT_EQ(L.r.NTOT_OUT(1), 3);
  const float times[] = {0.03f, 0.04f, 0.05f};
  for (int n = 1; n <= 3; ++n) {
    EXPECT_EQ(L.r.TIM_OUT(1, n), times[n - 1]);
    EXPECT_EQ(L.r.VX_DATA(1, n), 12.0f + static_cast<float>(n));  // entry k = n + 2
    EXPECT_EQ(L.r.VY_DATA(1, n), 22.0f + static_cast<float>(n));
    EXPECT_EQ(L.r.VZ_DATA(1, n), 32.0f + static_cast<float>(n));
  }
  EXPECT_EQ(L.r.COND_OUT(1, 1), 49900.0f);
  EXPECT_EQ(L.r.COND_OUT(1, 4), -5.0f);
  EXPECT_EQ(L.r.VX_DATA(1, 4), 14.0f);  // rows beyond the count keep their values
}

TEST(CalcDepth5, DepthFloorWithIedit) {
  // s = 1: depth grows with t.  List order 10, 1, 100, 50, 1000 ms.
  EditLine L;
  L.set_edited(1, {{10.0f, 1.0f}, {1.0f, 1.0f}, {100.0f, 1.0f}, {50.0f, 1.0f}, {1000.0f, 1.0f}});
  L.r.IEDIT = 0;  // list order, whatever the depths
  CALC_DEPTH5(L.r, *L.w, L.g, 1.0f);
  ASSERT_EQ(L.r.NTOT_OUT(1), 5);
  EXPECT_LT(L.r.DEP_OUT(1, 2), L.r.DEP_OUT(1, 1));

  L.r.IEDIT = 1;  // first passes its own floor, later ones must go deeper
  CALC_DEPTH5(L.r, *L.w, L.g, 1.0f);
  ASSERT_EQ(L.r.NTOT_OUT(1), 3);
  EXPECT_EQ(L.r.TIM_OUT(1, 1), 10.0f);
  EXPECT_EQ(L.r.TIM_OUT(1, 2), 100.0f);
  EXPECT_EQ(L.r.TIM_OUT(1, 3), 1000.0f);

  // A first point dropped for its conductivity leaves the floor at
  // 0.999 x -99999: the next point is only compared with that.
  L.set_edited(1, {{1000.0f, 1.0e-7f}, {1.0f, 1.0f}, {0.5f, 1.0f}, {2.0f, 1.0f}});
  L.r.IEDIT = -1;  // any non-zero value asks for increasing depth
  CALC_DEPTH5(L.r, *L.w, L.g, 1.0f);
  ASSERT_EQ(L.r.NTOT_OUT(1), 2);
  EXPECT_EQ(L.r.TIM_OUT(1, 1), 1.0f);
  EXPECT_EQ(L.r.TIM_OUT(1, 2), 2.0f);
}

TEST(CalcDepth5, EmptyStationKeepsItsDataRows) {
  EditLine L;
  L.r.NSTN = 2;
  L.set_edited(2, {{0.01f, 1.0f}});
  L.r.VZ_DATA(1, 1) = 7.0f;
  L.r.NTOT_OUT(1) = 9;  // reset by the conversion
  CALC_DEPTH5(L.r, *L.w, L.g, 1.0f);
  EXPECT_EQ(L.r.NTOT_OUT(1), 0);
  EXPECT_EQ(L.r.VZ_DATA(1, 1), 7.0f);
  EXPECT_EQ(L.r.NTOT_OUT(2), 1);
}

TEST(CalcDepth5, ExtrapolatesTheCurveBeyondItsEnds) {
  // t = 1e-5 ms gives x = -5, below the first point (-4): the first
  // interval's cubic is continued, close to the curve's slope of 1/2 there.
  EditLine L;
  L.set_edited(1, {{1.0e-5f, 1.0f}, {1.0e-4f, 1.0f}, {1.0e7f, 1.0f}});
  CALC_DEPTH5(L.r, *L.w, L.g, 1.0f);
  ASSERT_EQ(L.r.NTOT_OUT(1), 3);
  const double at_minus4 = kRadius * std::pow(10.0, -2.2006);
  EXPECT_NEAR(L.r.DEP_OUT(1, 2), at_minus4, 1e-5 * at_minus4);
  EXPECT_NEAR(std::log10(L.r.DEP_OUT(1, 1) / kRadius), -2.2006 - 0.5, 0.02);
  EXPECT_NEAR(std::log10(L.r.DEP_OUT(1, 3) / kRadius), 2.84626 + 0.5, 0.02);
}

TEST(CalcDepth5, DegenerateInputNeverReachesTheResults) {
  EditLine L;
  const float nan = std::nanf(""), inf = INFINITY;
  L.set_edited(1, {{0.01f, nan},
                   {nan, 1.0f},
                   {0.02f, inf},
                   {inf, 1.0f},
                   {0.0f, 1.0f},
                   {-0.03f, 1.0f},
                   {1.0e30f, 1.0e-5f},  // x = 35: the end cubic runs far out
                   {0.04f, 1.0f}});
  // Kept: the far point (a finite, very deep extrapolation) and, without
  // the depth order, the last one.
  for (const auto& [iedit, kept] : {std::pair{0, 2}, std::pair{1, 1}}) {
    L.r.IEDIT = iedit;
    CALC_DEPTH5(L.r, *L.w, L.g, 1.0f);
    ASSERT_EQ(L.r.NTOT_OUT(1), kept) << iedit;
    EXPECT_EQ(L.r.TIM_OUT(1, 1), 1.0e30f);
    for (int n = 1; n <= L.r.NTOT_OUT(1); ++n) {
      EXPECT_TRUE(std::isfinite(L.r.COND_OUT(1, n))) << n;
      EXPECT_TRUE(std::isfinite(L.r.DEP_OUT(1, n))) << n;
      EXPECT_TRUE(std::isfinite(L.r.TIM_OUT(1, n))) << n;
      EXPECT_GT(L.r.TIM_OUT(1, n), 0.0f);
    }
    if (iedit == 0) {
      EXPECT_EQ(L.r.TIM_OUT(1, 2), 0.04f);
    }
  }
}

TEST(CalcDepth5, LoopWithoutAreaGivesNoPoints) {
  for (float ylen : {0.0f, -0.0f, std::nanf("")}) {
    EditLine L;
    L.g.YLEN = ylen;
    L.set_edited(1, {{0.01f, 1.0f}});
    L.r.NTOT_OUT(1) = 4;
    CALC_DEPTH5(L.r, *L.w, L.g, 1.0f);
    EXPECT_EQ(L.r.NTOT_OUT(1), 0) << ylen;
    EXPECT_EQ(L.r.DEP_OUT(1, 1), 0.0f);
  }
}

TEST(CalcDepth5, TheCurveIsAscendingInBothCoordinates) {
  ASSERT_EQ(DEPTH_TABLE_X.front(), -4.0f);
  ASSERT_EQ(DEPTH_TABLE_X.back(), 6.0f);
  for (std::size_t i = 1; i < DEPTH_TABLE_X.size(); ++i) {
    EXPECT_GT(DEPTH_TABLE_X[i], DEPTH_TABLE_X[i - 1]) << i;
    EXPECT_GT(DEPTH_TABLE_Y[i], DEPTH_TABLE_Y[i - 1]) << i;
  }
  // Late times: depth ~ sqrt(time), slope 1/2 in log-log.
  EXPECT_NEAR((DEPTH_TABLE_Y[68] - DEPTH_TABLE_Y[52]) / (DEPTH_TABLE_X[68] - DEPTH_TABLE_X[52]), 0.5,
              0.001);
}

}  // namespace
}  // namespace varn::core
