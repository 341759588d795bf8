// In-line lines over homogeneous halfspaces through the processing call:
// IMODE 1 (the in-line X component alone, handed in the Z slot) and IMODE 21
// (X with Z), for receivers inside and outside a fixed loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>

#include "core/core_work.hpp"
#include "base/errorstringlist.hpp"
#include "core/estimate/get_con2qb.hpp"
#include "core/estimate/get_con2xz.hpp"
#include "support/stage_runner.hpp"
#include "support/inline_line.hpp"
#include "support/synthetic_line.hpp"

namespace varn::core {
namespace {

using test_support::HalfspaceLine;
using test_support::RequestArrays;
using test_support::inline_line;
using test_support::inline_value;

// What a station's sounding holds, judged against the data: a point is at
// the halfspace when its conductivity is within 1 %; otherwise it must still
// explain its datum -- the in-line model at the returned conductivity within
// the data error (PCERR) of the observed value, or the observed value
// between the models at the conductivity moved by twice the fit's step
// tolerance TOL either way (a root to within the tolerance, where the model
// is steep: a stalled fit of one datum) -- or it is wrong.
struct Outcome {
  int points = 0, off_by_1pc = 0, explains_datum = 0;
  double worst = 0.0;
  bool depth_increasing = true;
};

Outcome outcome(const RequestArrays& input, const RequestArrays& a, const HalfspaceLine& h,
                int i) {
  Outcome o;
  o.points = a.NTOT_OUT(i);
  const float xc = h.side / 2.0f, yc = h.side / 2.0f;
  const float xr = xc + h.rx_east[static_cast<std::size_t>(i - 1)];
  const float yr = yc + h.rx_north[static_cast<std::size_t>(i - 1)];
  for (int k = 1; k <= o.points; ++k) {
    const double e = std::fabs(a.COND_OUT(i, k) / (h.sigma * 1000.0) - 1.0);
    o.worst = std::max(o.worst, e);
    if (e > 0.01) {
      ++o.off_by_1pc;
      HalfspaceLine at = h;
      at.sigma = a.COND_OUT(i, k) / 1000.0;
      const float t = a.TIM_OUT(i, k);
      for (int j = 1; j <= input.NTIMMAX; ++j) {
        // The sounding's time is the channel's, through log10 and back.
        if (std::fabs(input.TIMES_INVARN(j) - t) > 1.0e-5f * t) continue;
        const float observed = input.IMODE == 21 ? input.VX_DATA(i, j) : input.VZ_DATA(i, j);
        const float modelled = inline_value(at, xc, yc, xr, yr, input.TIMES_INVARN(j));
        HalfspaceLine below = at, above = at;
        below.sigma = at.sigma * (1.0 - 2.0 * input.TOL);
        above.sigma = at.sigma * (1.0 + 2.0 * input.TOL);
        const float m1 = inline_value(below, xc, yc, xr, yr, input.TIMES_INVARN(j));
        const float m2 = inline_value(above, xc, yc, xr, yr, input.TIMES_INVARN(j));
        const bool root = std::min(m1, m2) <= observed && observed <= std::max(m1, m2);
        // PCERR 0.1 %, and single-precision rounding of the sums.
        if (std::fabs(modelled - observed) <= 1.001e-3f * std::fabs(observed) || root) {
          ++o.explains_datum;
        }
      }
    }
    if (k > 1) o.depth_increasing = o.depth_increasing && a.DEP_OUT(i, k) > a.DEP_OUT(i, k - 1);
  }
  return o;
}

const float kEast[] = {45.0f, -60.0f, 200.0f, 400.0f};
const float kNorth[] = {-30.0f, 45.0f, 30.0f, 50.0f};
constexpr int kInsideStations = 2;

struct InLineCase {
  const char* name;
  double sigma;
  int IMODE;
};

void PrintTo(const InLineCase& c, std::ostream* os) {
  *os << c.name << ": sigma " << c.sigma << " S/m, IMODE " << c.IMODE;
}

class InLineLine : public ::testing::TestWithParam<InLineCase> {};

TEST_P(InLineLine, SoundingsCarryTheHalfspaceConductivity) {
  const auto& c = GetParam();
  HalfspaceLine h;
  h.sigma = c.sigma;
  h.rx_east.assign(std::begin(kEast), std::end(kEast));
  h.rx_north.assign(std::begin(kNorth), std::end(kNorth));
  const auto input = inline_line(h, c.IMODE);
  auto a = test_support::make_request_arrays();
  *a = *input;
  a->call_varn_dll();
  ASSERT_EQ(a->IERR, 0) << std::string(a->ERRORSTRING, 70);
  EXPECT_EQ(a->IMODE, c.IMODE);
  for (int i = 1; i <= static_cast<int>(std::size(kEast)); ++i) {
    const Outcome o = outcome(*input, *a, h, i);
    char text[256];
    std::snprintf(text, sizeof text,
                  "%s rx(%.1f, %.1f): %d points of %d channels, worst %.5f, %d above 1%%"
                  " of which %d explain their datum%s",
                  c.name, kEast[i - 1], kNorth[i - 1], o.points, a->NCHNLZ(i), o.worst,
                  o.off_by_1pc, o.explains_datum,
                  o.depth_increasing ? "" : ", depth NOT increasing");
    SCOPED_TRACE(text);
    EXPECT_GE(a->NCHNLZ(i), h.ngates) << c.name << " station " << i;
    if (c.IMODE == 21) {
      // The Z value picks the root: every point at the halfspace.
      EXPECT_GE(o.points, a->NCHNLZ(i) * 3 / 4) << c.name << " station " << i;
      EXPECT_LT(o.worst, 0.01) << c.name << " station " << i;
      EXPECT_TRUE(o.depth_increasing) << c.name << " station " << i;
    } else {
      // The in-line value alone has two roots in conductivity where the
      // response passes a maximum in sigma (early gates, and late gates of
      // the receivers outside): a point off the halfspace must be the other
      // root, explaining its datum.
      EXPECT_EQ(o.explains_datum, o.off_by_1pc) << c.name << " station " << i;
      // Outside the loop the early in-line values have the other sign than
      // the start's model and those channels find no fit (see the report).
      if (i <= kInsideStations) {
        EXPECT_GE(o.points - o.off_by_1pc, a->NCHNLZ(i) / 2) << c.name << " station " << i;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Lines, InLineLine,
                         ::testing::Values(InLineCase{"x_s0p001", 0.001, 1},
                                           InLineCase{"x_s0p01", 0.01, 1},
                                           InLineCase{"x_s0p1", 0.1, 1},
                                           InLineCase{"xz_s0p001", 0.001, 21},
                                           InLineCase{"xz_s0p01", 0.01, 21},
                                           InLineCase{"xz_s0p1", 0.1, 21}),
                         [](const auto& info) { return std::string(info.param.name); });

// IMODE 12 takes the in-line copy and the in-line estimator as IMODE 1 does,
// but, being even, the merge of dB/dt soundings: both branches of a channel
// are the one solution, which MINDELTA does not act on, so every MINDELTA
// keeps the gate points.  Receivers outside the loop, where the in-line
// response is single-valued at every gate.
TEST(InLineLine, SourceMappingModeThroughTheMerge) {
  HalfspaceLine h;
  h.sigma = 0.001;
  h.rx_east = {200.0f, 400.0f};
  h.rx_north = {30.0f, 50.0f};
  for (float mindelta : {0.0f, 0.1f}) {
    auto a = inline_line(h, 12);
    a->MINDELTA.fill(mindelta);
    a->call_varn_dll();
    ASSERT_EQ(a->IERR, 0);
    for (int i = 1; i <= 2; ++i) {
      const Outcome o = outcome(*a, *a, h, i);
      char text[128];
      std::snprintf(text, sizeof text,
                    "IMODE 12, MINDELTA %.1f, station %d: %d points of %d channels, worst %.5f",
                    mindelta, i, o.points, a->NCHNLZ(i), o.worst);
      SCOPED_TRACE(text);
      EXPECT_GE(o.points, a->NCHNLZ(i) - 2) << i;
      EXPECT_LT(o.worst, 0.01) << i;
      EXPECT_TRUE(o.depth_increasing) << i;
    }
  }
}

TEST(GetCon2XZ, CoincidentAndCentralLoopsAreRefusedAndOnlyXIsModelled) {
  HalfspaceLine h;
  h.rx_east = {200.0f};
  h.rx_north = {30.0f};
  auto a = inline_line(h, 1);
  auto w = std::make_unique<CoreWorkArrays>();
  LineGeometry g;
  CallScalars cs;
  ASSERT_EQ(test_support::run_estimation_stages(*a, *w, g, cs), 0);
  auto r = a->request();
  for (int isurv : {4, 5}) {
    r.ISURV = isurv;
    EXPECT_EQ(GET_CON2XZ(r, *w, g, cs), IERR_ISURV_INVALID);
    EXPECT_TRUE(std::all_of(w->IFLAG.a.begin(), w->IFLAG.a.end(), [](int f) { return f == 0; }));
    r.NSTN = 0;
    EXPECT_EQ(GET_CON2XZ(r, *w, g, cs), 0);
    r.NSTN = 1;
  }
  // The halfspace module models the in-line component only for |NCX| 1.
  r.ISURV = 1;
  r.NCX = 0;
  ASSERT_EQ(GET_CON2XZ(r, *w, g, cs), 0);
  for (int j = 1; j <= r.NCHNLZ(1); ++j) {
    EXPECT_EQ(w->IFLAG(1, j, 1), kFlagNoSecondModel) << j;
    EXPECT_EQ(w->IFLAG(1, j, 2), kFlagNoSecondModel) << j;
  }
}

}  // namespace
}  // namespace varn::core
