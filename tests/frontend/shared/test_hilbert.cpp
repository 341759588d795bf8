// Along-line Hilbert transform: a closed-form pair sampled along a line, data
// whose filtered value is known exactly (a linear profile, whose odd
// reflection at the ends continues it), the bridging of missing readings,
// and the edge and length rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "base/constants.hpp"
#include "frontend/shared/hilbert.hpp"

namespace varn::frontend {
namespace {

struct Line {
  std::unique_ptr<StationChannelArray> V = std::make_unique<StationChannelArray>();
  std::unique_ptr<StationChannelArray> H = std::make_unique<StationChannelArray>();
  FortranArray1<int, MAX_STATIONS> NCH{};
  int NSTN = 0;
};

// Runs the transform with the programs' filter length; returns IERR.
int transform(Line& L, int LOOP_DIR, int NFILT = kHilbertFilterLength) {
  int IERR = -1;
  HILBERT(NFILT, L.NSTN, L.NCH, *L.V, LOOP_DIR, NULL_REAL, *L.H, IERR);
  return IERR;
}

// The amplitude factor of the 11-point filter: the filter's value is
// (1/pi) sum_k [f(x - k) - f(x + k)] / k (k = 1..5) times
// W = pi / (1.13 sqrt(2 sum 1/k^2)), so its output is that sum times
// 1 / (1.13 sqrt(S)).
double amplitude() {
  double S = 0.0;
  for (int k = 1; k <= 5; ++k) S += 2.0 / (k * k);
  return 1.0 / (1.13 * std::sqrt(S));
}

// The programs' filter is an 11-point approximation of the Hilbert kernel
// 1/(pi x): for the Lorentzian x0/(x^2 + x0^2), whose transform is
// x/(x^2 + x0^2), it keeps the shape (odd about the peak, zero on it,
// extrema at +-x0) and, for a peak two stations wide, about 80 % of the
// amplitude (the kernel's tails beyond five stations are cut off).
TEST(Hilbert, LorentzianGivesItsConjugate) {
  Line L;
  L.NSTN = 41;
  const int centre = 21;
  const double x0 = 2.0;  // stations
  for (int i = 1; i <= L.NSTN; ++i) {
    const double x = i - centre;
    (*L.V)(i, 1) = static_cast<float>(x0 / (x * x + x0 * x0));
    L.NCH(i) = 1;
  }
  // LOOP_DIR -1: the weight of the station k places before is +1/k, as in
  // the transform (1/pi) p.v. integral f(t) / (x - t) dt.
  ASSERT_EQ(transform(L, -1), 0);
  const auto H = [&](int i) { return static_cast<double>((*L.H)(i, 1)) / (amplitude() * std::numbers::pi); };

  EXPECT_EQ((*L.H)(centre, 1), 0.0f) << "zero on the peak of an even anomaly";
  for (int k = 1; k <= 15; ++k) {
    EXPECT_NEAR(H(centre + k), -H(centre - k), 1e-6) << "odd about the peak, k = " << k;
    EXPECT_GT(H(centre + k), 0.0) << "the sign of x / (x^2 + x0^2), k = " << k;
  }
  // Extremum at x = x0 as in the closed form 1/(2 x0) at x0.
  for (int k = 1; k <= 10; ++k) {
    if (k != 2) {
      EXPECT_LT(H(centre + k), H(centre + 2)) << k;
    }
  }
  const double peak = 1.0 / (2.0 * x0);
  // Truncated kernel: 0.80 of the closed form's extremum (0.8018 in exact
  // arithmetic for these samples); 2 % either side allows for nothing but
  // the single-precision sums.
  EXPECT_NEAR(H(centre + 2) / peak, 0.8018, 0.02);
}

// For a linear profile V = a + b x the filter sum is exact and constant:
// sum_k (V(x + k) - V(x - k)) / k = 2 b h.  Its odd reflection about an end
// station continues the line, 2 V(1) - V(1 + m) = V(1 - m), so the first
// stations get the same value; beyond the last station the continued values
// exceed the largest value on the line and are clipped to it.
TEST(Hilbert, LinearProfileIsExactAtBothEndsUntilClipped) {
  Line L;
  L.NSTN = 21;
  for (int i = 1; i <= L.NSTN; ++i) {
    (*L.V)(i, 1) = 100.0f + static_cast<float>(i);  // 101 .. 121, clip level 121
    L.NCH(i) = 1;
  }
  ASSERT_EQ(transform(L, +1), 0);  // far side +1/k, near side -1/k
  const double inside = 2.0 * 1.0 * 5.0 * amplitude();
  for (int i = 1; i <= 16; ++i) {
    EXPECT_NEAR((*L.H)(i, 1), inside, 1e-5 * inside) << "station " << i;
  }
  // Station 21 - j: the far samples 21 + m - j beyond the line are 121
  // instead of 121 + (m - j), losing (m - j)/m each.
  for (int j = 0; j <= 4; ++j) {
    double lost = 0.0;
    for (int m = j + 1; m <= 5; ++m) lost += static_cast<double>(m - j) / m;
    const double expected = (10.0 - lost) * amplitude();
    EXPECT_NEAR((*L.H)(21 - j, 1), expected, 1e-5 * inside) << "station " << 21 - j;
  }
}

TEST(Hilbert, LoopDirectionChangesTheSignOfEveryValue) {
  Line a, b;
  a.NSTN = b.NSTN = 30;
  for (int i = 1; i <= 30; ++i) {
    for (int j = 1; j <= 3; ++j) {
      const float v = std::sin(0.37f * static_cast<float>(i * j)) * 50.0f + static_cast<float>(j);
      (*a.V)(i, j) = (*b.V)(i, j) = v;
    }
    a.NCH(i) = b.NCH(i) = 3;
  }
  ASSERT_EQ(transform(a, +1), 0);
  ASSERT_EQ(transform(b, -1), 0);
  for (int i = 1; i <= 30; ++i) {
    for (int j = 1; j <= 3; ++j) EXPECT_EQ((*a.H)(i, j), -(*b.H)(i, j)) << i << "," << j;
  }
}

// A missing reading is bridged for the filter: by the straight line, in
// station index, between the readings beside it, and by the nearest reading
// beyond an end.  On a profile that is flat over its first and last three
// stations and linear between, every bridge below is exact, so the line with
// its missing readings must give the complete line's transform at every
// station (the missing ones included), whatever the mark.  Taken as 0 (and
// at an end reflected as a clipped value), one such reading changes the
// transform at the stations within five places of it.
TEST(Hilbert, MissingReadingsAreBridgedFromTheReadingsBesideThem) {
  const auto profile = [](int i) {
    return 100.0f + 10.0f * static_cast<float>(std::clamp(i, 3, 17) - 3);  // 100 .. 240
  };
  struct Case {
    const char* name;
    std::vector<int> missing;
    float mark;
  };
  const Case cases[] = {
      {"first station, an end", {1}, NULL_REAL},
      {"last station, an end", {21}, -1.0e30f},
      {"two stations at the far end", {19, 20}, NULL_REAL},
      {"second station, mirrored at the near end", {2}, NULL_REAL},
      {"fifth station, mirrored at the near end", {5}, -1.0e30f},
      {"three stations inside the line", {10, 11, 12}, NULL_REAL},
      {"an end, a mirrored station and the inside together", {1, 4, 15}, -1.0e31f},
  };
  Line complete;
  complete.NSTN = 21;
  for (int i = 1; i <= 21; ++i) {
    (*complete.V)(i, 1) = profile(i);
    complete.NCH(i) = 1;
  }
  ASSERT_EQ(transform(complete, +1), 0);
  for (const Case& c : cases) {
    Line L;
    L.NSTN = 21;
    *L.V = *complete.V;
    L.NCH = complete.NCH;
    for (int i : c.missing) (*L.V)(i, 1) = c.mark;
    const auto as_read = std::make_unique<StationChannelArray>(*L.V);
    ASSERT_EQ(transform(L, +1), 0) << c.name;
    for (int i = 1; i <= 21; ++i) {
      EXPECT_FLOAT_EQ((*L.H)(i, 1), (*complete.H)(i, 1)) << c.name << ", station " << i;
      EXPECT_EQ((*L.V)(i, 1), (*as_read)(i, 1)) << c.name << ": the data keep their missing values";
    }
  }
}

// Where the profile bends, the bridge is the chord: V = i^2 with station 11
// missing transforms as the profile with (100 + 144) / 2 = 122 at station 11.
TEST(Hilbert, BridgeOverABendIsTheChord) {
  Line gap, chord;
  gap.NSTN = chord.NSTN = 21;
  for (int i = 1; i <= 21; ++i) {
    (*gap.V)(i, 1) = (*chord.V)(i, 1) = static_cast<float>(i * i);
    gap.NCH(i) = chord.NCH(i) = 1;
  }
  (*gap.V)(11, 1) = NULL_REAL;
  (*chord.V)(11, 1) = 122.0f;
  ASSERT_EQ(transform(gap, -1), 0);
  ASSERT_EQ(transform(chord, -1), 0);
  for (int i = 1; i <= 21; ++i) EXPECT_EQ((*gap.H)(i, 1), (*chord.H)(i, 1)) << "station " << i;
}

TEST(Hilbert, ChannelWithoutReadingsGivesZero) {
  Line L;
  L.NSTN = 15;
  for (int i = 1; i <= L.NSTN; ++i) {
    (*L.V)(i, 1) = NULL_REAL;  // nothing to bridge from
    (*L.V)(i, 2) = 1.0f;
    (*L.V)(i, 3) = i % 2 == 0 ? NULL_REAL : -1.0e30f;
    L.NCH(i) = 3;
  }
  ASSERT_EQ(transform(L, -1), 0);
  for (int i = 1; i <= L.NSTN; ++i) {
    EXPECT_EQ((*L.H)(i, 1), 0.0f) << i;
    EXPECT_EQ((*L.H)(i, 2), 0.0f) << i;  // a constant has no along-line change
    EXPECT_EQ((*L.H)(i, 3), 0.0f) << i;
  }
}

TEST(Hilbert, FilterLengthAndShortLines) {
  struct Case {
    int NFILT_in, NSTN, NFILT_out, IERR;
  };
  const Case cases[] = {
      {10, 20, 11, 0},  // an even length is made odd
      {11, 11, 11, 0},  // exactly as many stations as filter points
      {11, 10, 11, 1},  // too short: nothing is done
      {1, 5, 1, 0},     // an empty filter
      {0, 5, 1, 0},
      {-7, 5, 1, 0},
  };
  for (const Case& c : cases) {
    Line L;
    L.NSTN = c.NSTN;
    for (int i = 1; i <= c.NSTN; ++i) {
      (*L.V)(i, 1) = static_cast<float>(i * i);
      L.NCH(i) = 1;
    }
    L.H->fill(-5.0f);
    int NFILT = c.NFILT_in;
    int IERR = -1;
    HILBERT(NFILT, c.NSTN, L.NCH, *L.V, 1, NULL_REAL, *L.H, IERR);
    EXPECT_EQ(NFILT, c.NFILT_out) << c.NFILT_in;
    EXPECT_EQ(IERR, c.IERR) << c.NFILT_in << " " << c.NSTN;
    if (c.IERR == 1) {
      EXPECT_EQ((*L.H)(1, 1), -5.0f) << "untouched";
    } else if (c.NFILT_out == 1) {
      EXPECT_EQ((*L.H)(1, 1), 0.0f);
    } else {
      EXPECT_TRUE(std::isfinite((*L.H)(1, 1)));
    }
    // Channels beyond the largest count and stations beyond the line keep
    // their values.
    EXPECT_EQ((*L.H)(1, 2), -5.0f);
    EXPECT_EQ((*L.H)(c.NSTN + 1, 1), -5.0f);
  }
}

}  // namespace
}  // namespace varn::frontend
