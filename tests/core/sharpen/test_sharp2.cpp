// Gradient sharpening: hand-worked profiles and the closed form of a
// linearly graded profile.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/sharpen/profile_fixture.hpp"
#include "core/sharpen/sharp2.hpp"

namespace varn::core {
namespace {

using testing::Profile;

struct Point {
  double z, sig;
};

struct Case {
  const char* name;
  std::vector<double> z, sig;
  std::vector<Point> expected;  // the returned profile
  const char* source;
};

// Every value below is worked by hand from the rules: thinning to points
// more than 0.1 m apart, conductivities capped at 10000 mS/m, centred
// (one-sided at the ends) gradient times the depth below the first point,
// three-point mean for more than three points, and only 0..10000 kept.
const Case kCases[] = {
    {"all depths negative", {-3.0, -2.0, -1.0}, {10.0, 10.0, 10.0}, {}, "no first point"},
    {"close point dropped", {5.0, 5.05, 5.2}, {10.0, 20.0, 30.0},
     {{5.0, 10.0}, {5.2, 30.0}}, "5.05 is not 0.1 m deeper; two points: no gradient"},
    {"three points: gradient, no smoothing", {1.0, 2.0, 4.0}, {10.0, 20.0, 40.0},
     {{1.0, 10.0}, {2.0, 30.0}, {4.0, 70.0}},
     "10 + 0; 20 + (40-10)/3 x 1; 40 + (40-20)/2 x 3"},
    {"conductivity capped first", {1.0, 2.0}, {5.0, 20000.0}, {{1.0, 5.0}, {2.0, 10000.0}},
     "the cap 10000 is inside the kept range"},
    {"gradient out of range removes the point", {1.0, 2.0, 3.0}, {100.0, 50.0, 0.5},
     {{1.0, 100.0}, {2.0, 0.25}},
     "point 2: 50 + (0.5-100)/2 = 0.25; point 3: 0.5 + (0.5-50) x 2 = -98.5 < 0"},
    {"negative depths before the first point are skipped", {-5.0, 1.0, 2.0}, {99.0, 10.0, 20.0},
     {{1.0, 10.0}, {2.0, 20.0}}, "the profile starts at depth 1"},
};

TEST(Sharp2, HandWorkedProfiles) {
  for (const Case& c : kCases) {
    Profile p(c.z, c.sig);
    int NOUT = -1;
    SHARP2(p.z(), p.sig(), 1, p.NPTS, p.zd(), p.sigd(), NOUT);
    ASSERT_EQ(NOUT, static_cast<int>(c.expected.size())) << c.name;
    for (int k = 1; k <= NOUT; ++k) {
      EXPECT_DOUBLE_EQ(p.zd(k), c.expected[static_cast<std::size_t>(k - 1)].z) << c.name << " " << k;
      EXPECT_DOUBLE_EQ(p.sigd(k), c.expected[static_cast<std::size_t>(k - 1)].sig)
          << c.name << " " << k << " (" << c.source << ")";
    }
  }
}

// sigma = a + b z at equally spaced depths: every difference quotient is b
// and the three-point mean (with linear end extension) reproduces a linear
// sequence, so the result is sigma(z) + b (z - z0) exactly up to rounding.
TEST(Sharp2, LinearGradeDoublesItsSlopeBelowTheFirstPoint) {
  const double a = 20.0, b = 0.5, z0 = 4.0, dz = 2.5;
  std::vector<double> z, s;
  for (int k = 0; k < 40; ++k) {
    z.push_back(z0 + dz * k);
    s.push_back(a + b * z.back());
  }
  Profile p(z, s);
  int NOUT = -1;
  SHARP2(p.z(), p.sig(), 1, p.NPTS, p.zd(), p.sigd(), NOUT);
  ASSERT_EQ(NOUT, 40);
  for (int k = 1; k <= NOUT; ++k) {
    const double zk = z[static_cast<std::size_t>(k - 1)];
    EXPECT_NEAR(p.sigd(k), a + b * zk + b * (zk - z0), 1.0e-11 * (a + 2 * b * zk)) << k;
    EXPECT_EQ(p.zd(k), zk);
  }
}

TEST(Sharp2, HalfspaceStaysAtItsConductivity) {
  auto p = testing::geometric_profile(30, 3.0, 1.12, [](double) { return 25.0; });
  int NOUT = -1;
  SHARP2(p.z(), p.sig(), 1, p.NPTS, p.zd(), p.sigd(), NOUT);
  ASSERT_EQ(NOUT, 30);
  // A zero gradient moves nothing; the means of three equal values differ
  // from it by rounding only.
  for (int k = 1; k <= NOUT; ++k) EXPECT_NEAR(p.sigd(k), 25.0, 1.0e-13) << k;
}

TEST(Sharp2, PointsBeforeTheStartAreNotUsed) {
  Profile p({1.0, 2.0, 3.0, 4.0}, {1000.0, 10.0, 10.0, 10.0});
  int NOUT = -1;
  SHARP2(p.z(), p.sig(), 2, p.NPTS, p.zd(), p.sigd(), NOUT);
  ASSERT_EQ(NOUT, 3);
  for (int k = 1; k <= 3; ++k) {
    EXPECT_EQ(p.zd(k), static_cast<double>(k + 1));
    EXPECT_EQ(p.sigd(k), 10.0);
  }
}

}  // namespace
}  // namespace varn::core
