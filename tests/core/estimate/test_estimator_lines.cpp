// Whole lines over homogeneous halfspaces through the processing call, for the
// in-loop B-field, quasi-B and in-line estimators: the soundings must come
// back at the halfspace conductivity, with depth increasing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>

#include "core/core_work.hpp"
#include "support/synthetic_line.hpp"

namespace varn::core {
namespace {

using test_support::HalfspaceLine;
using test_support::RequestArrays;
using test_support::at_gate_time;

// What a station's sounding holds.  Points at gate times carry a fitted
// conductivity; points between gates are the critical points that the merge
// of dB/dt and quasi-B soundings inserts (time interpolated between kept
// points, conductivity from a critical tau), which are not fitted to data.
struct Outcome {
  int points = 0;
  int critical_points = 0;
  int gate_off_by_1pc = 0;
  double worst_gate = 0.0;
  double worst_critical = 0.0;
  bool depth_increasing = true;
};

Outcome outcome(const RequestArrays& a, int i, double sigma) {
  Outcome o;
  o.points = a.NTOT_OUT(i);
  for (int k = 1; k <= o.points; ++k) {
    const double e = std::fabs(a.COND_OUT(i, k) / (sigma * 1000.0) - 1.0);
    if (at_gate_time(a, a.TIM_OUT(i, k))) {
      o.worst_gate = std::max(o.worst_gate, e);
      if (e > 0.01) ++o.gate_off_by_1pc;
    } else {
      ++o.critical_points;
      o.worst_critical = std::max(o.worst_critical, e);
    }
    if (k > 1) o.depth_increasing = o.depth_increasing && a.DEP_OUT(i, k) > a.DEP_OUT(i, k - 1);
  }
  return o;
}

// A station's outcome in one line, shown with its assertions when one fails.
std::string summary(const std::string& name, const RequestArrays& a, int i, const Outcome& o) {
  char text[256];
  std::snprintf(text, sizeof text,
                "%s station %d: %d points (%d between gates) of %d channels; worst gate point"
                " %.5f (%d above 1%%), worst other %.4f%s",
                name.c_str(), i, o.points, o.critical_points, a.NCHNLZ(i), o.worst_gate,
                o.gate_off_by_1pc, o.worst_critical,
                o.depth_increasing ? "" : ", depth NOT increasing");
  return text;
}

// Receivers relative to the centre of a 200 m loop: centre and off-centre
// inside; outside at 200 m (100 m beyond the side) and 400 m.
const float kEast[] = {0.0f, 45.0f, 200.0f, 400.0f};
const float kNorth[] = {0.0f, -30.0f, 0.0f, 0.0f};
constexpr int kInsideStations = 2;

struct QuasiBCase {
  const char* name;
  double sigma;
  int IMODE, IDAT;
  int INST, NOPULS;
  float ramp_ms;
};

void PrintTo(const QuasiBCase& c, std::ostream* os) {
  *os << c.name << ": sigma " << c.sigma << " S/m, IMODE " << c.IMODE << ", IDAT " << c.IDAT
      << ", INST " << c.INST << ", NOPULS " << c.NOPULS << ", ramp " << c.ramp_ms << " ms";
}

class QuasiBLine : public ::testing::TestWithParam<QuasiBCase> {};

// The data are dB/dt (the synthetic line models dB/dt); the culling forms
// their quasi-B, IMODE 20 fits it alone (IDAT -3 names such data), IMODE 22
// fits it with the Z value.  Both branches of a channel are the one solution,
// which MINDELTA does not act on.
TEST_P(QuasiBLine, InLoopSoundingsCarryTheHalfspaceConductivity) {
  const auto& c = GetParam();
  HalfspaceLine h;
  h.sigma = c.sigma;
  h.rx_east.assign(std::begin(kEast), std::end(kEast));
  h.rx_north.assign(std::begin(kNorth), std::end(kNorth));
  h.IDAT = -1;
  h.INST = c.INST;
  h.NOPULS = c.NOPULS;
  h.OFFTIM = 25.0f;
  h.ramp_ms = c.ramp_ms;
  h.PCERR = 0.1f;
  auto a = test_support::make_request_arrays();
  test_support::fill_fixed_loop_line(h, *a);
  a->IMODE = c.IMODE;
  a->IDAT = c.IDAT;
  a->SIG_ST = 0.05f;
  a->ITMAX = 50;
  a->CUTOFF = 1.0e-9f;
  a->MINDELTA.fill(0.0f);
  a->call_varn_dll();
  ASSERT_EQ(a->IERR, 0) << std::string(a->ERRORSTRING, 70);
  for (int i = 1; i <= static_cast<int>(std::size(kEast)); ++i) {
    const Outcome o = outcome(*a, i, c.sigma);
    SCOPED_TRACE(summary(c.name, *a, i, o));
    if (i <= kInsideStations) {
      // Every channel but the one the merge drops as a duplicate comes back.
      EXPECT_GE(o.points, a->NCHNLZ(i) - 2) << c.name << " station " << i;
      EXPECT_EQ(a->NCHNLZ(i), h.ngates) << c.name << " station " << i;
      EXPECT_LT(o.worst_gate, 0.01) << c.name << " station " << i;
      // The critical point at the third critical tau (conductive lines) is
      // interpolated between two gates: within 1 % here.
      EXPECT_LT(o.worst_critical, 0.01) << c.name << " station " << i;
      EXPECT_TRUE(o.depth_increasing) << c.name << " station " << i;
    } else {
      // Outside the loop most gate points are right; see the report for the
      // points that are not (critical points of the merge, and a fit that
      // stalls on the other root of the quasi-B response).
      EXPECT_GE(o.points - o.critical_points - o.gate_off_by_1pc, a->NCHNLZ(i) / 2)
          << c.name << " station " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, QuasiBLine,
    ::testing::Values(QuasiBCase{"qb22_s0p01", 0.01, 22, -1, 0, 1, 0.0f},
                      QuasiBCase{"qb22_s0p001", 0.001, 22, -1, 0, 1, 0.0f},
                      QuasiBCase{"qb22_s0p1", 0.1, 22, -1, 0, 1, 0.0f},
                      QuasiBCase{"qb20_s0p01", 0.01, 20, -3, 0, 1, 0.0f},
                      QuasiBCase{"qb20_s0p001", 0.001, 20, -3, 0, 1, 0.0f},
                      QuasiBCase{"qb20_s0p1", 0.1, 20, -3, 0, 1, 0.0f},
                      QuasiBCase{"qb22_inst1_ramp", 0.01, 22, -1, 1, 1, 0.1f},
                      QuasiBCase{"qb20_inst1_4pulses", 0.01, 20, -3, 1, 4, 0.0f}),
    [](const auto& info) { return std::string(info.param.name); });

// In-loop B field of a moving loop: every station has station 1's geometry,
// the fit interpolates the characteristic curve, and a channel converges at
// a relative misfit of 1e-4 or within its data error (0.1 %).
TEST(InLoopBLine, EveryStationAtTheHalfspaceConductivity) {
  for (double sigma : {0.001, 0.01, 0.1}) {
    for (float rx : {0.0f, 30.0f}) {
      HalfspaceLine h;
      h.sigma = sigma;
      h.rx_east = {rx};
      h.rx_north = {0.0f};
      h.IDAT = -2;
      h.PCERR = 0.1f;
      auto a = test_support::make_request_arrays();
      test_support::fill_moving_loop_line(h, 5, 50.0f, 2, *a);
      a->SIG_ST = 0.05f;
      a->CUTOFF = 1.0e-9f;
      a->MINDELTA.fill(0.1f);
      a->call_varn_dll();
      ASSERT_EQ(a->IERR, 0) << std::string(a->ERRORSTRING, 70);
      const std::string name = "inloopb_s" + std::to_string(sigma) + "_rx" + std::to_string(rx);
      for (int i = 1; i <= 5; ++i) {
        const Outcome o = outcome(*a, i, sigma);
        SCOPED_TRACE(summary(name, *a, i, o));
        EXPECT_EQ(o.points, h.ngates) << name << " station " << i;
        // The spline of the tabulated curve (grid step 0.05 in log tau) is
        // the model here: agreement to a few parts in a thousand.
        EXPECT_LT(o.worst_gate, 0.005) << name << " station " << i;
        EXPECT_TRUE(o.depth_increasing) << name << " station " << i;
        EXPECT_EQ(a->COND_OUT(i, 7), a->COND_OUT(1, 7)) << name << " station " << i;
      }
    }
  }
}

// A call leaves nothing that a later call of another mode reads: a mode
// without estimation (IMODE -2 edits the reset estimation arrays, here with
// the coincident-loop editor, which keeps every channel flagged 1) gives the
// same result before and after an in-loop B-field call and a quasi-B call
// (which leaves both fit flags of its channels at 1).
TEST(EstimatorLines, ASecondCallWithAnotherModeLeavesNoTrace) {
  HalfspaceLine h;
  h.rx_east = {0.0f, 200.0f};
  h.rx_north = {0.0f, 0.0f};
  auto line = test_support::make_request_arrays();
  test_support::fill_fixed_loop_line(h, *line);
  line->IMODE = -2;
  line->ISURV = 4;  // the one-branch editor: every channel whose flag is 1
  line->MINDELTA.fill(0.0f);
  auto before = test_support::make_request_arrays();
  *before = *line;
  before->call_varn_dll();
  ASSERT_EQ(before->IERR, 0);

  HalfspaceLine hb;
  hb.rx_east = {0.0f};
  hb.rx_north = {0.0f};
  hb.IDAT = -2;
  auto in_loop_b = test_support::make_request_arrays();
  test_support::fill_moving_loop_line(hb, 4, 50.0f, 2, *in_loop_b);
  in_loop_b->call_varn_dll();
  ASSERT_EQ(in_loop_b->IERR, 0);
  ASSERT_GT(in_loop_b->NTOT_OUT(1), 10);

  auto quasi_b = test_support::make_request_arrays();
  *quasi_b = *line;
  quasi_b->IMODE = 22;
  quasi_b->ISURV = 1;
  quasi_b->call_varn_dll();
  ASSERT_EQ(quasi_b->IERR, 0);
  ASSERT_GT(quasi_b->NTOT_OUT(1), 10);
  auto after = test_support::make_request_arrays();
  *after = *line;
  after->call_varn_dll();
  ASSERT_EQ(after->IERR, 0);
  // The flags and station classes of the quasi-B call are gone (this call
  // runs neither an estimator nor the curves that would set them).
  const CoreWorkArrays& w = core_work();
  EXPECT_TRUE(std::all_of(w.IFLAG.a.begin(), w.IFLAG.a.end(), [](int f) { return f == 0; }));
  EXPECT_EQ(w.INLOOP(1), 0);
  EXPECT_EQ(w.OFF(2), 0.0f);
  EXPECT_EQ(w.IXREF(2), 0);
  for (int i = 1; i <= 2; ++i) {
    EXPECT_EQ(after->NTOT_OUT(i), before->NTOT_OUT(i)) << i;
    for (int k = 1; k <= MAX_CHANNELS; ++k) {
      EXPECT_EQ(after->COND_OUT(i, k), before->COND_OUT(i, k)) << i << "," << k;
      EXPECT_EQ(after->DEP_OUT(i, k), before->DEP_OUT(i, k)) << i << "," << k;
    }
  }
}

}  // namespace
}  // namespace varn::core
