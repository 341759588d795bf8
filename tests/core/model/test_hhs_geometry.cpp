// The analytic response with its geometry built once per loop and receiver:
// the same bits as the call that builds it itself, whatever the calls before
// it on the thread, and the shortcuts of its error function and exponential
// are the library's values.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "core/model/hhs_analytic.hpp"

namespace varn::core {
namespace {

struct Geometry {
  const char* name;
  float xc, yc, sx, sy, xr, yr;
};

// Receivers in every regime of the corner terms: inside, outside, within a
// metre of a side line (first-order dB/dt term), on a side line (zero offset),
// at the centre, far away, and a rectangle.
const Geometry kGeometries[] = {
    {"centre", 0.0f, 0.0f, 200.0f, 200.0f, 0.0f, 0.0f},
    {"inside", 3.0f, -2.0f, 200.0f, 180.0f, 43.0f, -27.0f},
    {"near_side", 0.0f, 0.0f, 200.0f, 200.0f, 99.5f, 10.0f},
    {"on_side", 0.0f, 0.0f, 200.0f, 200.0f, 100.0f, 10.0f},
    {"on_corner_line", 0.0f, 0.0f, 200.0f, 200.0f, 100.0f, 250.0f},
    {"outside", 10.0f, 20.0f, 400.0f, 300.0f, 310.0f, 70.0f},
    {"far", 0.0f, 0.0f, 200.0f, 200.0f, -500.0f, -400.0f},
};

struct Evaluation {
  float sigma, time_ms, ramp_s;
  int idat;
};

std::vector<Evaluation> evaluations() {
  std::vector<Evaluation> e;
  for (int idat : {-1, -2, 1, 2}) {
    for (float sigma : {1e-4f, 0.003f, 0.1f, 3.0f, 100.0f}) {
      for (float t : {0.003f, 0.05f, 1.0f, 30.0f}) {
        // No ramp, 3 points, 7 points, and a window that starts before
        // switch-off.
        for (float ramp : {0.0f, 0.25f * t * 1e-3f, 4.0f * t * 1e-3f, 3.0f * t * 1e-3f}) {
          e.push_back({sigma, t, ramp, idat});
        }
      }
    }
  }
  return e;
}

bool same_bits(float a, float b) {
  return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

TEST(HhsGeometry, GeometryBuiltOnceGivesTheBitsOfTheCallThatBuildsIt) {
  const std::vector<Evaluation> evals = evaluations();
  for (const Geometry& g : kGeometries) {
    const HhsGeometry geo = make_hhs_geometry(g.xc, g.yc, g.sx, g.sy, g.xr, g.yr);
    for (const Evaluation& e : evals) {
      float r1 = 0, d1 = 0, r2 = 0, d2 = 0;
      HHS_ANALYTIC_SUB2(g.xc, g.yc, g.sx, g.sy, e.sigma, g.xr, g.yr, 7.0f, e.time_ms, r1, d1, 1,
                        e.idat, e.ramp_s);
      HHS_ANALYTIC_SUB2(geo, e.sigma, 7.0f, e.time_ms, r2, d2, e.idat, e.ramp_s);
      ASSERT_TRUE(same_bits(r1, r2) && same_bits(d1, d2))
          << g.name << " sigma " << e.sigma << " t " << e.time_ms << " ramp " << e.ramp_s
          << " IDAT " << e.idat;
    }
  }
}

// The thread's last geometry is reused only for the same loop and receiver:
// alternating between geometries, and between coordinates that differ in
// one bit or only in the sign of zero, gives every call the value it gets
// alone (taken here with an explicit geometry of its own).
TEST(HhsGeometry, LastGeometryOfTheThreadNeverLeaksIntoAnotherGeometry) {
  const float next_up = std::nextafter(100.0f, 200.0f);
  const Geometry pairs[][2] = {
      {{"a", 0, 0, 200, 200, 40, -25}, {"b", 0, 0, 200, 200, 300, 50}},
      {{"one_bit", 0, 0, 200, 200, 100.0f, 10}, {"one_bit_up", 0, 0, 200, 200, next_up, 10}},
      {{"plus_zero", 0, 0, 200, 200, 0.0f, 30}, {"minus_zero", 0, -0.0f, 200, 200, -0.0f, 30}},
      {{"loop_x", 0, 0, 200, 200, 150, 0}, {"loop_x_moved", 1, 0, 200, 200, 150, 0}},
  };
  for (const auto& p : pairs) {
    for (int rep = 0; rep < 3; ++rep) {
      for (const Geometry& g : p) {
        const HhsGeometry alone = make_hhs_geometry(g.xc, g.yc, g.sx, g.sy, g.xr, g.yr);
        for (int idat : {-1, -2}) {
          float r1 = 0, d1 = 0, r2 = 0, d2 = 0;
          HHS_ANALYTIC_SUB2(g.xc, g.yc, g.sx, g.sy, 0.01f, g.xr, g.yr, 1.0f, 0.2f, r1, d1, 1,
                            idat, 0.0f);
          HHS_ANALYTIC_SUB2(alone, 0.01f, 1.0f, 0.2f, r2, d2, idat, 0.0f);
          EXPECT_TRUE(same_bits(r1, r2) && same_bits(d1, d2)) << g.name << " IDAT " << idat;
        }
      }
    }
  }
}

TEST(HhsGeometry, NonFiniteCoordinateGivesTheZeroResponse) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (float bad : {inf, -inf, nan}) {
    const HhsGeometry geo = make_hhs_geometry(0.0f, 0.0f, 200.0f, 200.0f, bad, 0.0f);
    EXPECT_FALSE(geo.finite);
    float r = 1.0f, d = 1.0f;
    HHS_ANALYTIC_SUB2(geo, 0.01f, 1.0f, 1.0f, r, d, -1, 0.0f);
    EXPECT_EQ(r, 0.0f);
    EXPECT_EQ(d, 0.0f);
  }
}

// The terms take exp(x) as 0 for x < -746 and erf(x) as +-1 for |x| >= 6
// without calling the library: both are the library's own values there
// (exp(-746) is below half the smallest subnormal; 1 - erf(6) = 2.2e-17 is
// below half an ulp of 1).
TEST(HhsGeometry, ExpAndErfShortcutsAreTheLibraryValues) {
  for (double x : {-746.0, -746.0000001, -750.0, -1.0e4, -1.0e300,
                   -std::numeric_limits<double>::max()}) {
    EXPECT_EQ(std::exp(x), 0.0) << x;
  }
  // Just above the cut-off the value is still a (subnormal) non-zero: the cut
  // is not too high.
  EXPECT_GT(std::exp(-745.0), 0.0);
  for (double x : {6.0, 6.0000001, 7.5, 27.0, 1.0e3, 1.0e300}) {
    EXPECT_EQ(std::erf(x), 1.0) << x;
    EXPECT_EQ(std::erf(-x), -1.0) << x;
  }
  EXPECT_LT(std::erf(5.9), 1.0);
}

}  // namespace
}  // namespace varn::core
