// Alternative sharpening: the running mean, hand-worked stations, and the
// depth link from one station to the next.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "core/sharpen/profile_fixture.hpp"
#include "core/sharpen/sharp2_alt.hpp"

namespace varn::core {
namespace {

using testing::Profile;

constexpr double kFill = SHARP_FILL;

// --- RAV ---------------------------------------------------------------------------

TEST(Rav, LinearSequenceIsUnchangedUpToTheEnds) {
  // Odd reflection at both ends continues a straight line, and the mean of a
  // window of a straight line is its middle value.
  for (int NW : {3, 5, 7}) {
    std::vector<double> v(10);
    for (int i = 1; i <= 10; ++i) v[static_cast<std::size_t>(i - 1)] = 3.0 + 2.0 * i;
    const std::vector<double> before = v;
    int w = NW;
    RAV({v.data(), 10}, w, 1, 10, 10);
    EXPECT_EQ(v, before) << NW;
    EXPECT_EQ(w, NW);
  }
}

TEST(Rav, EvenWindowIsMadeOddAndWrittenBack) {
  std::vector<double> v = {0.0, 0.0, 6.0, 0.0, 0.0, 0.0};
  int NW = 2;
  RAV({v.data(), 6}, NW, 3, 3, 6);
  EXPECT_EQ(NW, 3);
  EXPECT_DOUBLE_EQ(v[2], 2.0);  // (0 + 6 + 0) / 3
}

TEST(Rav, MeansUseTheValuesBeforeSmoothingAndTheRealNeighbourBeyondI2) {
  std::vector<double> v = {1.0, 2.0, 3.0, 10.0, 100.0};
  int NW = 3;
  RAV({v.data(), 5}, NW, 1, 3, 5);
  // V(0) = 2 V(1) - V(2) = 0: (0 + 1 + 2)/3; (1 + 2 + 3)/3; (2 + 3 + 10)/3.
  EXPECT_EQ(v, (std::vector<double>{1.0, 2.0, 5.0, 10.0, 100.0}));
  std::vector<double> w = v;
  RAV({w.data(), 5}, NW, 4, 3, 5);  // I2 < I1: nothing
  EXPECT_EQ(w, v);
}

// --- One station ---------------------------------------------------------------------

struct LineState {
  int IMIN1 = kNoPreviousStation;
  std::vector<double> VALSMISC2 = std::vector<double>(kLinkTableSize, SHARP_FILL);
  double SHIFT = 0.0;
};

struct Station {
  Profile p;
  int NOUT = -1;
};

Station run(Profile p, LineState& s) {
  Station st{std::move(p)};
  SHARP2_ALT(st.p.z(), st.p.sig(), 1, st.p.NPTS, st.p.zd(), st.p.sigd(), st.NOUT, s.IMIN1,
             {s.VALSMISC2.data(), kLinkTableSize}, s.SHIFT);
  return st;
}

struct Case {
  const char* name;
  std::vector<double> z, sig;
  int NOUT;
  std::vector<double> zd, sigd;  // entries 1 .. NOUT + 1
  const char* source;
};

// Worked by hand from the rules: depth increments rescaled by
// sqrt(sigma_prev / sigma), thinning to points more than 1 % deeper, forward
// gradient (deepest kept point dropped), three-point mean for more than three
// points, depths x 0.75.  First station of a line: no shift.
const Case kCases[] = {
    {"close point dropped", {10.0, 10.05, 12.0}, {10.0, 10.0, 10.0}, 3,
     {7.5, kFill, 9.0, kFill}, {10.0, kFill, 10.0, kFill},
     "10.05 is not more than 1 % deeper than 10; two kept points: no gradient"},
    {"contrast rescales the depths", {10.0, 20.0, 40.0}, {40.0, 10.0, 10.0}, 3,
     {7.5, kFill, 22.5, kFill}, {40.0, kFill, 10.0, kFill},
     "20 - 10 sqrt(4) = 0 -> 10 (dropped); 40 - 20 = 20 -> 30"},
    {"three kept points", {10.0, 20.0, 40.0}, {10.0, 10.0, 10.0}, 2,
     {7.5, 15.0, 40.0}, {10.0, 10.0, 10.0},
     "the third kept point is dropped after the gradient step and keeps its own values"},
    {"five kept points", {10.0, 30.0, 40.0, 90.0, 120.0}, {64.0, 16.0, 16.0, 4.0, 4.0}, 4,
     {7.5, 15.0, 22.5, 30.0, 70.0}, {64.0, 24.0, 4.0, 0.0, 4.0},
     "depths 10 20 30 40 70; gradient 64 16 -8 4; means with V(0) = 112 and the "
     "dropped point's 4 at entry 5: 64 24 4 0"},
};

TEST(Sharp2Alt, HandWorkedStations) {
  for (const Case& c : kCases) {
    LineState s;
    const Station st = run(Profile(c.z, c.sig), s);
    ASSERT_EQ(st.NOUT, c.NOUT) << c.name;
    for (int k = 1; k <= static_cast<int>(c.zd.size()); ++k) {
      EXPECT_NEAR(st.p.zd(k), c.zd[static_cast<std::size_t>(k - 1)], 1.0e-12) << c.name << " " << k;
      EXPECT_NEAR(st.p.sigd(k), c.sigd[static_cast<std::size_t>(k - 1)], 1.0e-12)
          << c.name << " " << k << " (" << c.source << ")";
    }
    // First station of a line: nothing to link to.
    EXPECT_EQ(s.SHIFT, 0.0) << c.name;
    EXPECT_EQ(s.IMIN1, 1) << c.name;
    for (int k = 1; k <= kLinkTableSize; ++k) {
      const std::size_t i = static_cast<std::size_t>(k - 1);
      const int n = static_cast<int>(c.z.size());
      if (k <= n) {
        EXPECT_EQ(s.VALSMISC2[i], c.z[i]) << c.name << " input depth " << k;
      } else if (k > 20 && k <= 20 + n) {
        EXPECT_EQ(s.VALSMISC2[i], st.p.zd(k - 20)) << c.name << " output depth " << k;
      } else {
        EXPECT_EQ(s.VALSMISC2[i], kFill) << c.name << " " << k;
      }
    }
  }
}

TEST(Sharp2Alt, HalfspaceKeepsItsConductivity) {
  LineState s;
  const Station st = run(testing::geometric_profile(40, 2.0, 1.08, [](double) { return 35.0; }), s);
  ASSERT_EQ(st.NOUT, 39);
  for (int k = 1; k <= st.NOUT; ++k) EXPECT_NEAR(st.p.sigd(k), 35.0, 1.0e-12) << k;
}

TEST(Sharp2Alt, SameShallowestPointDecaysTheShift) {
  LineState s;
  run(Profile({10.0, 20.0, 40.0}, {10.0, 10.0, 10.0}), s);
  ASSERT_EQ(s.IMIN1, 1);
  s.SHIFT = 5.0;  // as a link further back would have left it
  const Station st = run(Profile({10.0, 20.0, 40.0}, {10.0, 10.0, 10.0}), s);
  EXPECT_DOUBLE_EQ(s.SHIFT, 4.5);
  EXPECT_DOUBLE_EQ(st.p.zd(1), 7.5 + 4.5);
  EXPECT_DOUBLE_EQ(st.p.zd(2), 15.0 + 4.5);
}

// Station A's shallowest point is its second (depths 12, 10, ...; the
// contrast 1 -> 100 mS/m moves it down to 20.8 and the shift brings it back
// to 10; A's output depths are 0.9, 7.5, 15, 40).  Station B is shallowest at
// its first point; A's point 2 lies 10 m shallower in A's input than in B's
// (10 against 20) but only 7.5 m in the output (7.5 against 15), so B's
// depths move down by the difference, 2.5 m.
TEST(Sharp2Alt, DeeperLinkedPointCarriesTheDepthChangeToTheNextStation) {
  LineState s;
  const Station a = run(Profile({12.0, 10.0, 20.0, 40.0}, {1.0, 100.0, 100.0, 100.0}), s);
  ASSERT_EQ(s.IMIN1, 2);
  EXPECT_NEAR(a.p.zd(1), 0.9, 1.0e-12);
  EXPECT_NEAR(a.p.zd(2), 7.5, 1.0e-12);
  EXPECT_NEAR(a.p.zd(3), 15.0, 1.0e-12);
  EXPECT_EQ(s.SHIFT, 0.0);
  const Station b = run(Profile({10.0, 20.0, 40.0, 80.0}, {100.0, 100.0, 100.0, 100.0}), s);
  EXPECT_NEAR(s.SHIFT, 2.5, 1.0e-12);
  EXPECT_EQ(s.IMIN1, 1);
  const double expected[] = {7.5 + 2.5, 15.0 + 2.5, 30.0 + 2.5, 80.0 + 2.5};
  for (int k = 1; k <= 4; ++k) EXPECT_NEAR(b.p.zd(k), expected[k - 1], 1.0e-12) << k;
}

// Station B's shallowest point (its second, at 10 m under a first point at
// 12 m) is not more than 1 % deeper than the first and is dropped by the
// thinning: it has no output depth to link with, and the shift stays as it
// was instead of taking the fill value -999.25 for a depth.
TEST(Sharp2Alt, DroppedLinkedPointLeavesTheShiftUnchanged) {
  LineState s;
  run(Profile({10.0, 20.0, 40.0, 80.0}, {10.0, 10.0, 10.0, 10.0}), s);
  ASSERT_EQ(s.IMIN1, 1);
  const Station b = run(Profile({12.0, 10.0, 20.0, 40.0}, {10.0, 10.0, 10.0, 10.0}), s);
  EXPECT_EQ(s.IMIN1, 2);
  EXPECT_EQ(s.SHIFT, 0.0);
  EXPECT_EQ(b.p.zd(2), kFill);
  EXPECT_DOUBLE_EQ(b.p.zd(1), 9.0);
  EXPECT_DOUBLE_EQ(b.p.zd(3), 15.0);
}

TEST(Sharp2Alt, NoUsablePointBeforeTheLastReturnsNothing) {
  for (const auto& [z, sig] : {std::pair<std::vector<double>, std::vector<double>>{{}, {}},
                               {{-1.0, -2.0, 5.0}, {10.0, 10.0, 10.0}},
                               {{1.0, 2.0, 3.0}, {-1.0, -1.0, 10.0}},
                               {{4.0}, {10.0}}}) {
    LineState s;
    const Station st = run(Profile(z, sig), s);
    EXPECT_EQ(st.NOUT, 0);
    EXPECT_EQ(s.IMIN1, kNoPreviousStation);
    EXPECT_EQ(st.p.sigd(1), kFill);
  }
}

// 200 points whose depths fall for the first 60: the shallowest point is
// point 60, beyond the 51 entries of the link table, which then names no
// point of the previous station.
TEST(Sharp2Alt, FullStationWithItsShallowestPointBeyondTheLinkTable) {
  std::vector<double> z, sig;
  for (int k = 1; k <= MAX_CHANNELS; ++k) {
    z.push_back(k <= 60 ? 100.0 - k : 40.0 * std::pow(1.02, k - 60));
    sig.push_back(20.0);
  }
  LineState s;
  s.IMIN1 = 5;
  s.SHIFT = 3.0;
  for (double& v : s.VALSMISC2) v = 50.0;
  const Station st = run(Profile(z, sig), s);
  EXPECT_EQ(s.IMIN1, 60);
  EXPECT_EQ(s.SHIFT, 3.0);  // no link
  EXPECT_GE(st.NOUT, 1);
  EXPECT_LT(st.NOUT, MAX_CHANNELS);
  for (int k = 1; k <= st.NOUT; ++k) {
    if (st.p.sigd(k) == kFill) continue;
    EXPECT_NEAR(st.p.sigd(k), 20.0, 1.0e-12) << k;
  }
}

}  // namespace
}  // namespace varn::core
