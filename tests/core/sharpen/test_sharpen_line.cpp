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
test_support::HalfspaceLine in_loop_receivers() {
  test_support::HalfspaceLine h;
  h.sigma = kSigma;
  h.rx_east = {0.0f, 30.0f, -50.0f, 60.0f};
  h.rx_north = {0.0f, 20.0f, 40.0f, -30.0f};
  h.PCERR = 0.1f;
  return h;
}

// The request of fixed-loop line `h` with the fit controls of these tests.
std::unique_ptr<RequestArrays> request(const test_support::HalfspaceLine& h, int ISHARP, int NUM_SPLIT) {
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

std::unique_ptr<RequestArrays> halfspace_line(int ISHARP, int NUM_SPLIT) {
  return request(in_loop_receivers(), ISHARP, NUM_SPLIT);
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

// A long sounding: 200 gates from 0.003 to 100 ms over the halfspace, ten
// receivers inside a 400 m loop.  Each sounding of 195 to 199 points keeps
// 36 to 38, a program of about 77 rows and 190 columns.  A fixed limit of
// 100 pivots fails it in every pass (each failure loosening the budget of
// the next) and no station is sharpened; with a limit sized to the program
// every station is solved within three passes, at the halfspace less its
// budget.  The sublayers and every point do not fit 200 entries, so the
// dropped points are left out: the kept points follow the sublayers, each
// with its own time, and the trailer index names the first of them.
TEST(SharpenLine, CSharpeningOfALongSounding) {
  test_support::HalfspaceLine h;
  h.sigma = kSigma;
  h.side = 400.0f;
  h.ngates = 200;
  h.t_first = 0.003f;
  h.t_last = 100.0f;
  h.PCERR = 0.1f;
  for (int i = 0; i < 10; ++i) {
    h.rx_east.push_back(-180.0f + 40.0f * static_cast<float>(i) + 0.37f);
    h.rx_north.push_back(10.0f);
  }
  const auto line = [&h](int ISHARP, int NUM_SPLIT) {
    auto a = request(h, ISHARP, NUM_SPLIT);
    a->call_varn_dll();
    EXPECT_EQ(a->IERR, 0);
    return a;
  };
  const auto plain = line(0, 0);
  const double c = kSigma * 1000.0;
  for (const int s : {1, 8, 10}) {
    const auto a = line(2, s);
    EXPECT_EQ(a->NCSFAIL, 0) << "NUM_SPLIT " << s;
    for (int i = 1; i <= a->NSTN; ++i) {
      const std::string station = "NUM_SPLIT " + std::to_string(s) + " station " + std::to_string(i);
      const int npts = plain->NTOT_OUT(i);
      // With more than a few sublayers every point does not fit.
      const bool compacted = npts + s + 1 > MAX_CHANNELS;
      if (s >= 8) {
        ASSERT_TRUE(compacted) << station;
      }
      const int n = a->NTOT_OUT(i);
      EXPECT_EQ(a->COND_OUT(i, n + 1), 1.0f) << station << ": trailer index";
      const float passes = a->DEP_OUT(i, n + 1);
      EXPECT_GE(passes, 1.0f) << station;
      EXPECT_LE(passes, 3.0f) << station;
      // The layers: the sublayers, then the kept points (with the dropped
      // points between them unless they were left out).  The budget of the
      // pass that solved it lowers the layers by at most sqrt(2/pi) x (0.1 +
      // 2 % of 10) mS/m, 2.4 %; the editing adds its own fraction of a per
      // cent.
      if (!compacted) {
        ASSERT_EQ(n, s + npts) << station;
      }
      std::vector<int> kept;
      for (int k = 1; k <= n; ++k) {
        if (a->COND_OUT(i, k) == kFill) continue;
        EXPECT_NEAR(a->COND_OUT(i, k), c, 0.03 * c) << station << " entry " << k;
        if (k > s) kept.push_back(k - s);
      }
      ASSERT_GE(kept.size(), 35u) << station;
      ASSERT_LE(kept.size(), 40u) << station;
      if (compacted) {
        EXPECT_EQ(static_cast<int>(kept.size()), n - s) << station << ": every entry a layer";
      }
      // The kept points in depth order at times of the sounding, in time
      // order, the first kept point at the first point's time.
      EXPECT_EQ(a->TIM_OUT(i, kept.front()), plain->TIM_OUT(i, 1)) << station;
      int from = 1;
      for (std::size_t l = 0; l < kept.size(); ++l) {
        if (l > 0) {
          EXPECT_GT(a->DEP_OUT(i, s + kept[l]), a->DEP_OUT(i, s + kept[l - 1])) << station << " kept point " << l;
        }
        const float t = a->TIM_OUT(i, kept[l]);
        while (from <= npts && plain->TIM_OUT(i, from) != t) ++from;
        ASSERT_LE(from, npts) << station << " kept point " << l << ": a time of its sounding, in order";
        ++from;
      }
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
// kept), except on the full stations, where they grow 1.2 % (every twelfth
// point is kept, as on a line of 200 closely spaced gates).  The second full
// station's first point lies above the surface, at -5 m: the C-sharpening
// starts at its second point.
struct StationShape {
  int points;
  bool first_above_surface;
};
const StationShape kStations[] = {
    {0, false}, {1, false}, {2, false}, {3, false}, {30, false}, {200, false}, {200, true},
};
int count_of(int i) { return kStations[i - 1].points; }

Fixture stations_of_every_length(int ISHARP, int NUM_SPLIT) {
  Fixture f;
  f.a->NSTN = static_cast<int>(std::size(kStations));
  f.a->ISHARP = ISHARP;
  f.a->NUM_SPLIT = NUM_SPLIT;
  for (int i = 1; i <= f.a->NSTN; ++i) {
    const int n = count_of(i);
    f.a->NTOT_OUT(i) = n;
    double z = 5.0;
    for (int k = 1; k <= n; ++k) {
      f.a->DEP_OUT(i, k) = static_cast<float>(z);
      f.a->COND_OUT(i, k) = static_cast<float>(5.0 + 45.0 * std::exp(-0.05 * k));
      f.a->TIM_OUT(i, k) = static_cast<float>(0.01 * k);
      z *= n == MAX_CHANNELS ? 1.012 : 1.2;
    }
    if (kStations[i - 1].first_above_surface) f.a->DEP_OUT(i, 1) = -f.a->DEP_OUT(i, 1);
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

// Positions of the points below the surface that are more than 14 % deeper
// than the last kept one (the fixture's conductivities fall with depth, so
// the depths are not rescaled).
std::vector<int> kept_positions(const RequestArrays& before, int i) {
  std::vector<int> kept;
  float last = 0.0f;
  for (int k = 1; k <= before.NTOT_OUT(i); ++k) {
    if (before.DEP_OUT(i, k) < 0.0f) continue;
    if (kept.empty() || before.DEP_OUT(i, k) - last > 0.14f * last) {
      kept.push_back(k);
      last = before.DEP_OUT(i, k);
    }
  }
  return kept;
}

// A station's row holds the sublayers, its points and the trailer; when
// they do not all fit, its kept points without the dropped ones.  A station
// whose kept points do not fit is not sharpened: it shows no sounding and
// counts as failed; none is cut short.
TEST(SharpenLine, StationsOfEveryLengthWithEveryNumSplit) {
  for (const int s : {0, 1, 8, 60, 185, MAX_NUM_SPLIT_FIT}) {
    Fixture f = stations_of_every_length(2, s);
    const auto before = std::make_unique<RequestArrays>(*f.a);
    sharpen(f);
    const std::string what = "NUM_SPLIT " + std::to_string(s);
    int unsharpened = 0;
    for (int i = 1; i <= f.a->NSTN; ++i) {
      const int npts = count_of(i);
      const std::vector<int> kept = kept_positions(*before, i);
      const int nkept = static_cast<int>(kept.size());
      const int n = f.a->NTOT_OUT(i);
      const std::string station = what + " station " + std::to_string(i);
      if (nkept < 2) {
        // No program: the first point (or nothing), and no trailer.
        ASSERT_EQ(n, std::min(npts, 1)) << station;
        EXPECT_EQ(f.a->COND_OUT(i, n + 1), kFill) << station;
      } else if (s + nkept + 1 > MAX_CHANNELS) {
        ++unsharpened;
        ASSERT_EQ(n, npts) << station;
        for (int k = 1; k <= npts; ++k) {
          ASSERT_EQ(f.a->COND_OUT(i, k), kFill) << station;
          ASSERT_EQ(f.a->DEP_OUT(i, k), kFill) << station;
        }
        if (npts < MAX_CHANNELS) {
          EXPECT_EQ(f.a->DEP_OUT(i, npts + 1), 0.0f) << station << ": no pass made";
        }
      } else {
        const bool compacted = npts + s + 1 > MAX_CHANNELS;
        ASSERT_EQ(n, (compacted ? nkept : npts) + s) << station;
        ASSERT_LE(n + 1, MAX_CHANNELS) << station << ": the trailer lies in the row";
        // The trailer index names the first point used: the first kept
        // point, in its new place when the dropped points were left out.
        const int first_used = compacted ? 1 : kept.front();
        EXPECT_EQ(f.a->COND_OUT(i, n + 1), static_cast<float>(first_used)) << station << ": trailer index";
        EXPECT_GE(f.a->DEP_OUT(i, n + 1), 1.0f) << station;
        EXPECT_LT(f.a->DEP_OUT(i, n + 1), 20.0f) << station << ": solved";
        int layers = 0;
        for (int k = 1; k <= n; ++k) layers += f.a->COND_OUT(i, k) != kFill;
        EXPECT_EQ(layers, s + nkept) << station << ": every kept point";
        // Each kept point at 1.25 times its depth (the conductivities fall
        // with depth: no rescaling) with the time of its own point.
        for (int l = 1; l <= nkept; ++l) {
          const int from = kept[static_cast<std::size_t>(l - 1)];
          const int place = compacted ? l : from;
          EXPECT_FLOAT_EQ(f.a->DEP_OUT(i, s + place), 1.25f * before->DEP_OUT(i, from)) << station << " " << l;
          EXPECT_EQ(f.a->TIM_OUT(i, place), before->TIM_OUT(i, from)) << station << " " << l;
        }
      }
      for (int k = 1; k <= n; ++k) {
        const float x = f.a->COND_OUT(i, k);
        EXPECT_TRUE(x == kFill || (x > 0.0f && x <= 10000.0f)) << station << " point " << k;
      }
    }
    EXPECT_EQ(f.a->NCSFAIL, unsharpened) << what;
  }
}

TEST(SharpenLine, NumSplitOutsideItsRangeLeavesTheStationsUnsharpened) {
  for (const int s : {-1, MAX_NUM_SPLIT_FIT + 1, INT_MAX, INT_MIN}) {
    Fixture f = stations_of_every_length(2, s);
    f.a->NCSFAIL = 4;
    sharpen(f);
    const std::string what = "NUM_SPLIT " + std::to_string(s);
    int with_points = 0;
    for (int i = 1; i <= f.a->NSTN; ++i) {
      const int n = count_of(i);
      with_points += n > 0;
      ASSERT_EQ(f.a->NTOT_OUT(i), n) << what;
      for (int k = 1; k <= n; ++k) {
        ASSERT_EQ(f.a->COND_OUT(i, k), kFill) << what;
        ASSERT_EQ(f.a->DEP_OUT(i, k), kFill) << what;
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
      const int given = count_of(i);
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
