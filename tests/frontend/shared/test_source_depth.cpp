// Total-field peaks and source depths: profiles whose peak positions and
// half-widths are worked out by hand, so the depth follows from the rule
// depth = 1.06 x half-width (0.53 x the sum of both sides).
#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <memory>
#include <vector>

#include "base/constants.hpp"
#include "frontend/shared/source_depth.hpp"

namespace varn::frontend {
namespace {

// A line along east (LINEDIR_SRC 1) with the total field of each channel
// given per station.  Z and H are set to 3/5 and 4/5 of the total, so that
// sqrt(Z^2 + H^2) is the total again (exactly, for whole numbers).
struct Profile {
  std::vector<float> x;                   // positions along the line
  std::vector<std::vector<float>> total;  // per channel, per station; NULL_REAL: no value
};

struct Peaks {
  std::unique_ptr<PeakArray> X_TOT_MAX = std::make_unique<PeakArray>();
  std::unique_ptr<PeakArray> SDEPTH = std::make_unique<PeakArray>();
  FortranArray1<int, MAX_CHANNELS> NPEAK{};
};

Peaks find_peaks(const Profile& p, int LINEDIR_SRC = 1) {
  auto COORDEN = std::make_unique<StationCoordinates>();
  auto VZ = std::make_unique<StationChannelArray>();
  auto HD = std::make_unique<StationChannelArray>();
  const int nstn = static_cast<int>(p.x.size());
  const int other = LINEDIR_SRC == 1 ? 2 : 1;
  for (int i = 1; i <= nstn; ++i) {
    (*COORDEN)(i, LINEDIR_SRC) = p.x[static_cast<std::size_t>(i - 1)];
    (*COORDEN)(i, other) = 7000.0f;
    for (std::size_t j = 0; j < p.total.size(); ++j) {
      const float t = p.total[j][static_cast<std::size_t>(i - 1)];
      const bool null = t == NULL_REAL;
      (*VZ)(i, static_cast<int>(j + 1)) = null ? NULL_REAL : 3.0f * t;
      (*HD)(i, static_cast<int>(j + 1)) = null ? 0.0f : 4.0f * t;
    }
  }
  Peaks out;
  out.SDEPTH->fill(123.0f);  // to see what is not written
  FIND_TOT_MAX(LINEDIR_SRC, nstn, static_cast<int>(p.total.size()), *COORDEN, *VZ, *HD,
               *out.X_TOT_MAX, *out.SDEPTH, out.NPEAK);
  return out;
}

std::vector<float> positions(int n, float first, float step) {
  std::vector<float> x;
  for (int i = 0; i < n; ++i) x.push_back(first + step * static_cast<float>(i));
  return x;
}

// Triangle of height 10 on 21 stations 10 m apart, peak at station 11
// (x = 100): the total (5 x the triangle) halves at 50 m on either side, so
// the depth is 0.53 x (50 + 50) = 53 m.
std::vector<float> triangle() {
  std::vector<float> t;
  for (int i = 1; i <= 21; ++i) t.push_back(10.0f - static_cast<float>(std::abs(i - 11)));
  return t;
}

// A single peak in the middle of n stations (n odd), falling to 0 at both ends.
std::vector<float> bump(int n) {
  std::vector<float> t;
  for (int i = 1; i <= n; ++i) t.push_back(static_cast<float>((n - 1) / 2 - std::abs(i - (n + 1) / 2)));
  return t;
}

TEST(SourceDepth, TrianglePeakDepthFromItsHalfWidth) {
  const Peaks p = find_peaks({positions(21, 0.0f, 10.0f), {triangle()}});
  ASSERT_EQ(p.NPEAK(1), 1);
  EXPECT_EQ((*p.X_TOT_MAX)(1, 1), 100.0f);
  EXPECT_FLOAT_EQ((*p.SDEPTH)(1, 1), 53.0f);
  EXPECT_EQ((*p.X_TOT_MAX)(1, 2), SHARP_FILL);
  EXPECT_EQ((*p.SDEPTH)(1, 2), 123.0f) << "not written beyond the peaks";
}

struct ProfileCase {
  const char* name;
  std::vector<float> x;
  std::vector<float> total;
  std::vector<float> X_TOT_MAX;  // expected positions
  std::vector<float> SDEPTH;     // expected depths
  const char* why;
};

void PrintTo(const ProfileCase& c, std::ostream* os) { *os << c.name; }

class SourceDepthProfiles : public ::testing::TestWithParam<ProfileCase> {};

TEST_P(SourceDepthProfiles, PeaksAndDepths) {
  const ProfileCase& c = GetParam();
  const Peaks p = find_peaks({c.x, {c.total}});
  ASSERT_EQ(p.NPEAK(1), static_cast<int>(c.X_TOT_MAX.size())) << c.why;
  for (std::size_t q = 0; q < c.X_TOT_MAX.size(); ++q) {
    const int k = static_cast<int>(q + 1);
    EXPECT_FLOAT_EQ((*p.X_TOT_MAX)(1, k), c.X_TOT_MAX[q]) << c.why << ", peak " << k;
    EXPECT_FLOAT_EQ((*p.SDEPTH)(1, k), c.SDEPTH[q]) << c.why << ", peak " << k;
  }
}

const std::vector<float> x11 = positions(11, 0.0f, 10.0f);

INSTANTIATE_TEST_SUITE_P(
    Cases, SourceDepthProfiles,
    ::testing::Values(
        ProfileCase{"falling_only", x11, {10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}, {}, {},
                    "no rise, no peak"},
        ProfileCase{"rising_only", x11, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {}, {},
                    "a peak needs a fall after it"},
        ProfileCase{"flat_top", x11, {0, 2, 4, 6, 8, 8, 8, 6, 4, 2, 0}, {50}, {0.53f * 60.0f},
                    "last rise at 40, first fall after 60: the top's middle; half level 4 "
                    "crossed at 20 and 80"},
        ProfileCase{"one_side", x11, {0, 2, 4, 6, 8, 10, 9, 8, 7, 8, 9}, {50}, {1.06f * 25.0f},
                    "the fall never reaches half of 10: only the left side, at 25"},
        ProfileCase{"never_halved", x11, {6, 7, 8, 9, 10, 9, 8, 7, 6, 7, 8}, {40}, {SHARP_FILL},
                    "no half-level crossing on either side"},
        ProfileCase{"two_peaks", x11, {0, 4, 8, 4, 2, 2, 4, 8, 4, 0, 0}, {20, 70},
                    {0.53f * 20.0f, 0.53f * 20.0f},
                    "the first peak's right side is searched only up to the second's rise "
                    "(else the fall after the second, at 80, would count)"},
        ProfileCase{"decreasing_coordinate", positions(21, 200.0f, -10.0f),
                    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}, {100},
                    {0.53f * (50.0f + 50.0f)},
                    "line run westwards: the rise's slope per metre is negative, and its "
                    "crossing is interpolated all the same (150): the depth of the eastward line"},
        ProfileCase{"repeat_readings", {0, 10, 20, 30, 30, 40, 50, 60, 70, 80},
                    {0, 1, 2, 4, 8, 10, 8, 4, 2, 0}, {40}, {0.53f * (10.0f + 17.5f)},
                    "half level 5 crossed between two readings at 30 m: no slope, the "
                    "crossing is the station; right side interpolated between 50 and 60"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SourceDepth, NullStationsRepeatTheLastTotal) {
  const float N = NULL_REAL;
  const Peaks p = find_peaks({x11, {{N, N, 0, 2, 4, 6, 8, N, 4, 2, 0}}});
  // Leading nulls take the first valid total (no rise from them); the null
  // after 8 repeats 8, a flat top from 60 to 70.
  ASSERT_EQ(p.NPEAK(1), 1);
  EXPECT_FLOAT_EQ((*p.X_TOT_MAX)(1, 1), 65.0f);
  // Half level 4 at 40 (left) and 80 (right): 0.53 x (25 + 15).
  EXPECT_FLOAT_EQ((*p.SDEPTH)(1, 1), 0.53f * 40.0f);
}

TEST(SourceDepth, ChannelOfNullsHasNoPeak) {
  const float N = NULL_REAL;
  const Peaks p = find_peaks({x11, {std::vector<float>(11, N), bump(11)}});
  EXPECT_EQ(p.NPEAK(1), 0);
  EXPECT_EQ((*p.X_TOT_MAX)(1, 1), SHARP_FILL);
  EXPECT_EQ(p.NPEAK(2), 1) << "the next channel is searched as usual";
}

TEST(SourceDepth, FirstStationIsNeverARise) {
  // The first station has no station before it to rise from, however large
  // (or infinite) its total: the fall after it is no peak.
  for (float first : {2.0e10f, std::numeric_limits<float>::infinity()}) {
    std::vector<float> t = {first, 0, 2, 4, 6, 8, 6, 4, 2, 0, 0};
    const Peaks p = find_peaks({x11, {t}});
    ASSERT_EQ(p.NPEAK(1), 1) << first;
    EXPECT_FLOAT_EQ((*p.X_TOT_MAX)(1, 1), 50.0f) << first;
  }
}

TEST(SourceDepth, AtMostFiftyPeaksPerChannel) {
  // 201 stations 10 m apart, alternating 0 and 1: a peak at every even
  // station, 100 in all.  The first 50 are kept; each halves 5 m either side
  // (depth 0.53 x 10), the 50th too, its right side ending at the 51st's rise.
  std::vector<float> saw;
  for (int i = 1; i <= 201; ++i) saw.push_back(i % 2 == 0 ? 1.0f : 0.0f);
  const Peaks p = find_peaks({positions(201, 0.0f, 10.0f), {saw, bump(201)}});
  ASSERT_EQ(p.NPEAK(1), kMaxPeaks);
  for (int q = 1; q <= kMaxPeaks; ++q) {
    EXPECT_FLOAT_EQ((*p.X_TOT_MAX)(1, q), 10.0f * static_cast<float>(2 * q - 1)) << q;
    EXPECT_FLOAT_EQ((*p.SDEPTH)(1, q), 0.53f * 10.0f) << q;
  }
  EXPECT_EQ(p.NPEAK(2), 1) << "the next channel is not disturbed";
}

TEST(SourceDepth, NoChannelsOnlyPresets) {
  Peaks p;
  p.NPEAK.fill(9);
  p.X_TOT_MAX->fill(1.0f);
  auto COORDEN = std::make_unique<StationCoordinates>();
  auto VZ = std::make_unique<StationChannelArray>();
  FIND_TOT_MAX(1, 10, 0, *COORDEN, *VZ, *VZ, *p.X_TOT_MAX, *p.SDEPTH, p.NPEAK);
  EXPECT_EQ(p.NPEAK(1), 0);
  EXPECT_EQ(p.NPEAK(MAX_CHANNELS), 0);
  EXPECT_EQ((*p.X_TOT_MAX)(MAX_CHANNELS, kMaxPeaks), SHARP_FILL);
}

TEST(SourceDepth, NorthLine) {
  const Peaks p = find_peaks({positions(21, 3000.0f, 10.0f), {triangle()}}, /*LINEDIR_SRC=*/2);
  ASSERT_EQ(p.NPEAK(1), 1);
  EXPECT_EQ((*p.X_TOT_MAX)(1, 1), 3100.0f);
  EXPECT_FLOAT_EQ((*p.SDEPTH)(1, 1), 53.0f);
}

TEST(Isort, IndexOrderLargestFirst) {
  struct Case {
    std::vector<float> x;
    std::vector<int> order;
  };
  const Case cases[] = {
      {{3, 1, 2}, {1, 3, 2}},
      {{1, 2, 3, 4}, {4, 3, 2, 1}},
      {{2, 5, 2, 1}, {2, 1, 3, 4}},  // equal values keep their order
      {{7}, {1}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    const int n = static_cast<int>(c.x.size());
    std::vector<float> x = c.x;
    std::vector<int> ix(static_cast<std::size_t>(n) + 1, 0);
    EXPECT_EQ(ISORT(n, FortranView1<const float>(x.data(), n), FortranView1<int>(ix.data(), n)), 0);
    ix.resize(static_cast<std::size_t>(n));
    EXPECT_EQ(ix, c.order);
  }
}

}  // namespace
}  // namespace varn::frontend
