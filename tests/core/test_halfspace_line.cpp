// Whole lines over a homogeneous halfspace through the processing call: the
// soundings must come back at the halfspace conductivity, with depth
// increasing with time.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>

#include "support/synthetic_line.hpp"

namespace varn::core {
namespace {

using test_support::HalfspaceLine;
using test_support::RequestArrays;
using test_support::at_gate_time;

// A sounding holds points at gate times and points between them: for dB/dt
// data the critical points that the merge inserts where a critical normalised
// time falls between two kept points.  A critical point's conductivity is not
// fitted to data: its time is interpolated linearly in tau between the kept
// points on either side (which may come from different branches) and its
// conductivity follows from that time and the critical tau, so it is only as
// good as that interpolation.
struct StationOutcome {
  int points = 0;
  int critical_points = 0;     // points not at a gate time
  double worst = 0.0;           // largest relative error of a gate point
  double worst_critical = 0.0;  // largest relative error of such a point
  int off_by_1pc = 0;           // gate points more than 1 % off
  bool depth_increasing = true;
  bool time_increasing = true;
};

StationOutcome outcome(const RequestArrays& a, int i, double sigma) {
  StationOutcome o;
  o.points = a.NTOT_OUT(i);
  const double expected_mspm = sigma * 1000.0;
  for (int k = 1; k <= o.points; ++k) {
    const double e = std::fabs(a.COND_OUT(i, k) / expected_mspm - 1.0);
    if (at_gate_time(a, a.TIM_OUT(i, k))) {
      o.worst = std::max(o.worst, e);
      if (e > 0.01) ++o.off_by_1pc;
    } else {
      ++o.critical_points;
      o.worst_critical = std::max(o.worst_critical, e);
    }
    if (k > 1) {
      o.depth_increasing = o.depth_increasing && a.DEP_OUT(i, k) > a.DEP_OUT(i, k - 1);
      o.time_increasing = o.time_increasing && a.TIM_OUT(i, k) > a.TIM_OUT(i, k - 1);
    }
  }
  return o;
}

std::string describe(const StationOutcome& o, float east, float north, int kept) {
  char text[200];
  std::snprintf(text, sizeof text,
                "rx(%.1f,%.1f): %d points (%d between gates) of %d kept channels; worst gate "
                "point %.4f (%d above 1%%), worst other %.4f",
                static_cast<double>(east), static_cast<double>(north), o.points,
                o.critical_points, kept, o.worst, o.off_by_1pc, o.worst_critical);
  return text;
}

struct LineCase {
  const char* name;
  double sigma;
  int INST, NOPULS;
  float ramp_ms;
  int IDAT, IMODE;
  int ngates;
};

void PrintTo(const LineCase& c, std::ostream* os) {
  *os << c.name << ": sigma " << c.sigma << " S/m, INST " << c.INST << ", NOPULS " << c.NOPULS
      << ", ramp " << c.ramp_ms << " ms, IDAT " << c.IDAT << ", IMODE " << c.IMODE << ", "
      << c.ngates << " gates";
}

// Receivers relative to the centre of a 200 m loop: centre, off-centre
// inside, on a side (the stations checked), and outside at 1 and 2 loop
// widths from the centre (processed on the same line, not checked).
const float kEast[] = {0.0f, 45.0f, 100.0f, 200.0f, 400.0f};
const float kNorth[] = {0.0f, -30.0f, 0.0f, 0.0f, 0.0f};
constexpr int kInsideStations = 3;

class HalfspaceLineRecovery : public ::testing::TestWithParam<LineCase> {};

TEST_P(HalfspaceLineRecovery, InLoopSoundingsCarryTheHalfspaceConductivity) {
  const auto& c = GetParam();
  HalfspaceLine h;
  h.sigma = c.sigma;
  h.rx_east.assign(std::begin(kEast), std::end(kEast));
  h.rx_north.assign(std::begin(kNorth), std::end(kNorth));
  h.INST = c.INST;
  h.NOPULS = c.NOPULS;
  h.OFFTIM = 25.0f;
  h.ramp_ms = c.ramp_ms;
  h.IDAT = c.IDAT;
  h.IMODE = c.IMODE;
  h.ngates = c.ngates;
  h.PCERR = 0.1f;
  auto a = test_support::make_request_arrays();
  test_support::fill_fixed_loop_line(h, *a);
  a->SIG_ST = 0.05f;
  a->ITMAX = 50;
  a->CUTOFF = 1.0e-9f;
  a->MINDELTA.fill(0.1f);
  a->call_varn_dll();
  ASSERT_EQ(a->IERR, 0) << std::string(a->ERRORSTRING, 70);

  for (int i = 1; i <= kInsideStations; ++i) {
    const StationOutcome o = outcome(*a, i, c.sigma);
    // The station's whole outcome goes with any failure below.
    SCOPED_TRACE(describe(o, kEast[i - 1], kNorth[i - 1], a->NCHNLZ(i)));
    // A dB/dt channel yields a point only where both of its branches fit.
    // A single pulse leaves out at most the channel where the branches
    // meet.  Summed over a pulse train, the late-time response of a good
    // conductor falls off instead of rising, the second branch then has no
    // solution of its own (its fit stalls) and those channels give no
    // point.
    const int min_points = c.NOPULS > 1 ? a->NCHNLZ(i) / 3 : a->NCHNLZ(i) - 2;
    EXPECT_GE(o.points, min_points) << c.name << " station " << i;
    EXPECT_GE(a->NCHNLZ(i), 10) << c.name << " station " << i;
    EXPECT_LT(o.worst, 0.01) << c.name << " station " << i;
    // Interpolated between gates of ratio 1.2 to 1.4 in time, on points of
    // both branches: a few percent.
    EXPECT_LT(o.worst_critical, 0.10) << c.name << " station " << i;
    EXPECT_TRUE(o.depth_increasing) << c.name << " station " << i;
    EXPECT_TRUE(o.time_increasing) << c.name << " station " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, HalfspaceLineRecovery,
    ::testing::Values(
        LineCase{"dbdt_s0p01", 0.01, 0, 1, 0.0f, -1, 2, 30},
        LineCase{"dbdt_s0p001", 0.001, 0, 1, 0.0f, -1, 2, 30},
        LineCase{"dbdt_s0p1", 0.1, 0, 1, 0.0f, -1, 2, 30},
        LineCase{"dbdt_inst1", 0.01, 1, 1, 0.0f, -1, 2, 40},
        LineCase{"dbdt_inst1_ramp", 0.01, 1, 1, 0.1f, -1, 2, 25},
        LineCase{"dbdt_ramp_4pulses", 0.01, 0, 4, 0.1f, -1, 2, 20},
        LineCase{"dbdt_inst1_4pulses_s0p1", 0.1, 1, 4, 0.0f, -1, 2, 30},
        LineCase{"bfield_s0p01", 0.01, 0, 1, 0.0f, -2, 2, 30},
        LineCase{"bfield_inst1_ramp", 0.01, 1, 1, 0.1f, -2, 2, 25},
        LineCase{"bfield_s0p001", 0.001, 0, 1, 0.0f, -2, 2, 30},
        LineCase{"utem", 0.01, 0, 4, 0.0f, 2, 5, 20}),
    [](const auto& info) { return std::string(info.param.name); });

// Moving-loop lines: every station has the same geometry relative to its own
// loop, so every station must come back at the halfspace conductivity.
TEST(HalfspaceMovingLoop, InLoopReceiverOfEveryStation) {
  struct Case {
    const char* name;
    int isurv, IDAT;
    float rx_east;
  };
  for (const Case& c : {Case{"bfield_isurv3", 3, -2, 30.0f}, Case{"dbdt_isurv3", 3, -1, 30.0f},
                        Case{"dbdt_isurv2", 2, -1, 0.0f}}) {
    HalfspaceLine h;
    h.sigma = 0.01;
    h.rx_east = {c.rx_east};
    h.rx_north = {0.0f};
    h.IDAT = c.IDAT;
    h.INST = 1;
    h.PCERR = 0.1f;
    auto a = test_support::make_request_arrays();
    test_support::fill_moving_loop_line(h, 6, 50.0f, c.isurv, *a);
    a->SIG_ST = 0.05f;
    a->ITMAX = 50;
    a->CUTOFF = 1.0e-9f;
    a->MINDELTA.fill(0.1f);
    a->call_varn_dll();
    ASSERT_EQ(a->IERR, 0) << c.name;
    for (int i = 1; i <= 6; ++i) {
      const StationOutcome o = outcome(*a, i, h.sigma);
      EXPECT_GE(o.points, a->NCHNLZ(i) - 2) << c.name << " station " << i;
      EXPECT_LT(o.worst, 0.01) << c.name << " station " << i;
      EXPECT_LT(o.worst_critical, 0.10) << c.name << " station " << i;
      EXPECT_TRUE(o.depth_increasing) << c.name << " station " << i;
      // Identical geometry and data: identical soundings.
      EXPECT_EQ(a->NTOT_OUT(i), a->NTOT_OUT(1)) << c.name;
      EXPECT_EQ(a->COND_OUT(i, 3), a->COND_OUT(1, 3)) << c.name;
    }
  }
}

// The same inputs twice give the same soundings: nothing of one call
// reaches the next in the modes whose estimation runs in the core.
TEST(HalfspaceLineRepeat, TwoCallsGiveTheSameResults) {
  HalfspaceLine h;
  h.rx_east = {0.0f, 250.0f};
  h.rx_north = {0.0f, 0.0f};
  auto first = test_support::make_request_arrays();
  test_support::fill_fixed_loop_line(h, *first);
  first->MINDELTA.fill(0.1f);
  auto second = test_support::make_request_arrays();
  *second = *first;
  first->call_varn_dll();
  second->call_varn_dll();
  ASSERT_EQ(first->IERR, 0);
  for (int i = 1; i <= 2; ++i) {
    ASSERT_EQ(first->NTOT_OUT(i), second->NTOT_OUT(i));
    for (int k = 1; k <= first->NTOT_OUT(i); ++k) {
      EXPECT_EQ(first->COND_OUT(i, k), second->COND_OUT(i, k));
      EXPECT_EQ(first->DEP_OUT(i, k), second->DEP_OUT(i, k));
    }
  }
}

}  // namespace
}  // namespace varn::core
