// The sharpening stage: synthetic halfspace lines through VARN_DLL with each
// sharpening, and stations of every length with every kind of NUM_SPLIT.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "core/core_work.hpp"
#include "core/sharpen/sharp2_alt.hpp"
#include "core/sharpen/sharp_cs.hpp"
#include "core/sharpen/sharpen_line.hpp"
#include "support/synthetic_line.hpp"

namespace varn::core {
namespace {

using test_support::RequestArrays;

constexpr float kFill = SHARP_FILL;
constexpr double kSigma = 0.01;  // S/m: 10 mS/m

// A fixed 200 m loop over a 0.01 S/m halfspace with receivers inside it;
// 30 gates from 0.05 to 20 ms.
std::unique_ptr<RequestArrays> halfspace_line(int ISHARP, int NUM_SPLIT) {
  test_support::HalfspaceLine h;
  h.sigma = kSigma;
  h.rx_east = {0.0f, 30.0f, -50.0f, 60.0f};
  h.rx_north = {0.0f, 20.0f, 40.0f, -30.0f};
  h.PCERR = 0.1f;
  auto a = test_support::make_request_arrays();
  test_support::fill_fixed_loop_line(h, *a);
  a->SIG_ST = 0.05f;
  a->ITMAX = 50;
  a->CUTOFF = 1.0e-9f;
  a->MINDELTA.fill(0.1f);
  a->ISHARP = ISHARP;
  a->NUM_SPLIT = NUM_SPLIT;
  return a;
}

struct Line {
  std::unique_ptr<RequestArrays> plain, sharp;
};

Line process(int ISHARP, int NUM_SPLIT = 8) {
  Line L{halfspace_line(0, NUM_SPLIT), halfspace_line(ISHARP, NUM_SPLIT)};
  L.plain->call_varn_dll();
  L.sharp->call_varn_dll();
  EXPECT_EQ(L.plain->IERR, 0);
  EXPECT_EQ(L.sharp->IERR, 0) << std::string(L.sharp->ERRORSTRING, ERRORSTRING_LEN);
  return L;
}

// Largest relative deviation from the halfspace of the unsharpened soundings.
double editing_error(const RequestArrays& a) {
  double e = 0.0;
  for (int i = 1; i <= a.NSTN; ++i) {
    for (int k = 1; k <= a.NTOT_OUT(i); ++k) {
      e = std::max(e, std::fabs(a.COND_OUT(i, k) / (kSigma * 1000.0) - 1.0));
    }
  }
  return e;
}

TEST(SharpenLine, TimesAreThoseOfTheUnsharpenedPoints) {
  for (int ISHARP : {1, 2, 11}) {
    const Line L = process(ISHARP);
    EXPECT_EQ(L.sharp->TIM_OUT.a, L.plain->TIM_OUT.a) << ISHARP;
  }
}

// Gradient sharpening of points within e of c moves each by at most
// 2 e x (z_j - z_1) / (z_hi - z_lo) on top of its own e; the three-point
// mean with its linear end extension can at most double the largest bound.
TEST(SharpenLine, GradientSharpeningOfAHalfspaceLine) {
  const Line L = process(1);
  const double c = kSigma * 1000.0, e = editing_error(*L.plain) * c;
  ASSERT_LT(e / c, 0.01) << "the editing recovers the halfspace to 1 %";
  for (int i = 1; i <= L.sharp->NSTN; ++i) {
    const int n = L.sharp->NTOT_OUT(i);
    ASSERT_GE(n, 10) << i;
    double ratio = 0.0;
    for (int j = 1; j <= n; ++j) {
      const int hi = std::min(j + 1, n), lo = std::max(j - 1, 1);
      ratio = std::max(ratio, static_cast<double>((L.sharp->DEP_OUT(i, j) - L.sharp->DEP_OUT(i, 1)) /
                                                  (L.sharp->DEP_OUT(i, hi) - L.sharp->DEP_OUT(i, lo))));
    }
    const double bound = 2.0 * e * (1.0 + 2.0 * ratio);
    for (int j = 1; j <= n; ++j) {
      EXPECT_NEAR(L.sharp->COND_OUT(i, j), c, bound) << "station " << i << " point " << j;
    }
  }
}

// The alternative sharpening's forward gradient: the same bound with the
// forward difference, over the returned points.
TEST(SharpenLine, AlternativeSharpeningOfAHalfspaceLine) {
  const Line L = process(11);
  const double c = kSigma * 1000.0, e = editing_error(*L.plain) * c;
  for (int i = 1; i <= L.sharp->NSTN; ++i) {
    const int n = L.sharp->NTOT_OUT(i);
    ASSERT_GE(n, 10) << i;
    std::vector<double> z;
    for (int j = 1; j <= n; ++j) {
      if (L.sharp->COND_OUT(i, j) >= 0.0f) z.push_back(L.sharp->DEP_OUT(i, j));
    }
    double ratio = 0.0;
    for (std::size_t j = 0; j + 1 < z.size(); ++j) ratio = std::max(ratio, (z[j] - z[0]) / (z[j + 1] - z[j]));
    const double bound = 2.0 * e * (1.0 + 2.0 * ratio);
    for (int j = 1; j <= n; ++j) {
      if (L.sharp->COND_OUT(i, j) == kFill) continue;  // a point the thinning dropped
      EXPECT_NEAR(L.sharp->COND_OUT(i, j), c, bound) << "station " << i << " point " << j;
    }
  }
}

// C-sharpening: every layer comes back at the halfspace less at most the
// misfit budget's share, sqrt(2/pi) x the tolerance of the first pass
// (0.1 + 1 % of 10 mS/m), give or take the editing's error.
TEST(SharpenLine, CSharpeningOfAHalfspaceLine) {
  for (const int s : {0, 3, 8}) {
    const Line L = process(2, s);
    const double c = kSigma * 1000.0, e = editing_error(*L.plain) * c;
    const double budget = std::sqrt(2.0 / std::numbers::pi) * (0.1 + 0.01 * c);
    EXPECT_EQ(L.sharp->NCSFAIL, 0);
    for (int i = 1; i <= L.sharp->NSTN; ++i) {
      const int n = L.sharp->NTOT_OUT(i);
      ASSERT_EQ(n, L.plain->NTOT_OUT(i) + s) << i;
      EXPECT_EQ(L.sharp->COND_OUT(i, n + 1), 1.0f) << "trailer index, station " << i;
      EXPECT_EQ(L.sharp->DEP_OUT(i, n + 1), 1.0f) << "solved in the first pass, station " << i;
      int layers = 0;
      for (int j = 1; j <= n; ++j) {
        if (L.sharp->COND_OUT(i, j) == kFill) continue;
        ++layers;
        EXPECT_GE(L.sharp->COND_OUT(i, j), c - budget - 2.0 * e) << i << " " << j;
        EXPECT_LE(L.sharp->COND_OUT(i, j), c + 2.0 * e) << i << " " << j;
      }
      EXPECT_GE(layers, s + 2) << i;
    }
  }
}

// --- Stations of every length, every NUM_SPLIT -----------------------------------

struct Fixture {
  std::unique_ptr<RequestArrays> a = test_support::make_request_arrays();
  std::unique_ptr<CoreWorkArrays> w = std::make_unique<CoreWorkArrays>();
};

// Stations with 0, 1, 2, 3, 30 and 200 points from 5 m down, conductivity
// falling from 50 mS/m.  The depths grow 20 % per point (every point is
// kept), except on the full station, where they grow 1.2 % (every twelfth
// point is kept, as on a line of 200 closely spaced gates).
const int kCounts[] = {0, 1, 2, 3, 30, 200};

Fixture stations_of_every_length(int ISHARP, int NUM_SPLIT) {
  Fixture f;
  f.a->NSTN = static_cast<int>(std::size(kCounts));
  f.a->ISHARP = ISHARP;
  f.a->NUM_SPLIT = NUM_SPLIT;
  for (int i = 1; i <= f.a->NSTN; ++i) {
    const int n = kCounts[i - 1];
    f.a->NTOT_OUT(i) = n;
    double z = 5.0;
    for (int k = 1; k <= n; ++k) {
      f.a->DEP_OUT(i, k) = static_cast<float>(z);
      f.a->COND_OUT(i, k) = static_cast<float>(5.0 + 45.0 * std::exp(-0.05 * k));
      f.a->TIM_OUT(i, k) = static_cast<float>(0.01 * k);
      z *= n == MAX_CHANNELS ? 1.012 : 1.2;
    }
  }
  f.w->IMIN1 = kNoPreviousStation;
  f.w->VALSMISC2.fill(SHARP_FILL);
  f.w->SHIFT = 0.0;
  return f;
}

void sharpen(Fixture& f) {
  auto r = f.a->request();
  sharpen_line(r, *f.w, plan_for(r.IMODE, r.IDAT, r.ISURV, r.ISHARP).sharpener);
}

// Points of the first `used` that are more than 14 % deeper than the last
// kept one (the fixture's conductivities fall with depth, so the depths are
// not rescaled).
int kept_points(const RequestArrays& before, int i, int used) {
  int kept = used > 0 ? 1 : 0;
  float last = before.DEP_OUT(i, 1);
  for (int k = 2; k <= used; ++k) {
    if (before.DEP_OUT(i, k) - last > 0.14f * last) {
      ++kept;
      last = before.DEP_OUT(i, k);
    }
  }
  return kept;
}

TEST(SharpenLine, StationsOfEveryLengthWithEveryNumSplit) {
  for (const int s : {0, 1, 8, kMaxNumSplit}) {
    Fixture f = stations_of_every_length(2, s);
    const auto before = std::make_unique<RequestArrays>(*f.a);
    sharpen(f);
    const std::string what = "NUM_SPLIT " + std::to_string(s);
    int failed = 0;
    for (int i = 1; i <= f.a->NSTN; ++i) {
      const int used = std::min(kCounts[i - 1], MAX_CHANNELS - s - 1);  // points that fit
      const int kept = kept_points(*before, i, used);
      const int n = f.a->NTOT_OUT(i);
      const std::string station = what + " station " + std::to_string(i);
      ASSERT_LE(n + 1, MAX_CHANNELS) << station;
      if (kept >= 2) {
        ASSERT_EQ(n, used + s) << station;
        const float passes = f.a->DEP_OUT(i, n + 1);
        if (passes == kFill) {
          // No solution: without sublayers the cleared entries take in the
          // trailer too.
          EXPECT_EQ(s, 0) << station;
          ++failed;
        } else {
          EXPECT_EQ(f.a->COND_OUT(i, n + 1), 1.0f) << station;
          EXPECT_GE(passes, 1.0f) << station;
          EXPECT_LE(passes, 20.0f) << station;
          failed += passes == 20.0f;
        }
      } else {
        // No program: the first point (or nothing), and no trailer.
        ASSERT_EQ(n, std::min(used, 1)) << station;
        EXPECT_EQ(f.a->COND_OUT(i, n + 1), kFill) << station;
      }
      for (int k = 1; k <= n; ++k) {
        const float x = f.a->COND_OUT(i, k);
        EXPECT_TRUE(x == kFill || (x > 0.0f && x <= 10000.0f)) << station << " point " << k;
      }
    }
    EXPECT_EQ(f.a->NCSFAIL, failed) << what;
    // A handful of layers is solved; 197 sublayers ask for more pivots than
    // a pass may take.
    if (s <= 8) {
      EXPECT_EQ(failed, 0) << what;
    }
  }
}

TEST(SharpenLine, NumSplitOutsideItsRangeLeavesTheStationsUnsharpened) {
  for (const int s : {-1, kMaxNumSplit + 1, INT_MAX, INT_MIN}) {
    Fixture f = stations_of_every_length(2, s);
    f.a->NCSFAIL = 4;
    const auto before = std::make_unique<RequestArrays>(*f.a);
    sharpen(f);
    const std::string what = "NUM_SPLIT " + std::to_string(s);
    int with_points = 0;
    for (int i = 1; i <= f.a->NSTN; ++i) {
      const int n = kCounts[i - 1];
      with_points += n > 0;
      ASSERT_EQ(f.a->NTOT_OUT(i), n) << what;
      for (int k = 1; k <= n; ++k) {
        ASSERT_EQ(f.a->COND_OUT(i, k), before->COND_OUT(i, k)) << what;
        ASSERT_EQ(f.a->DEP_OUT(i, k), before->DEP_OUT(i, k)) << what;
      }
      if (n < MAX_CHANNELS) {
        EXPECT_EQ(f.a->DEP_OUT(i, n + 1), 0.0f) << what << ": no pass made";
        EXPECT_EQ(f.a->COND_OUT(i, n + 1), kFill) << what;
      }
    }
    EXPECT_EQ(f.a->NCSFAIL, 4 + with_points) << what;
  }
}

TEST(SharpenLine, GradientAndAlternativeOnStationsOfEveryLength) {
  for (const int ISHARP : {1, 11}) {
    Fixture f = stations_of_every_length(ISHARP, -999999 /* not given */);
    sharpen(f);
    for (int i = 1; i <= f.a->NSTN; ++i) {
      const int given = kCounts[i - 1];
      const int n = f.a->NTOT_OUT(i);
      EXPECT_LE(n, given) << ISHARP << " station " << i;
      EXPECT_GE(n, 0);
      if (given >= 3) {
        EXPECT_GE(n, 1) << ISHARP << " station " << i;
      }
      for (int k = 1; k <= n; ++k) {
        const float x = f.a->COND_OUT(i, k);
        EXPECT_TRUE(x == kFill || (x >= 0.0f && x <= 10000.0f)) << ISHARP << " " << i << " " << k;
      }
    }
  }
}

}  // namespace
}  // namespace varn::core
