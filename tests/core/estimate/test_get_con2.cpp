// Conductivity estimation for Z data.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>

#include "core/estimate/apc_inv2.hpp"
#include "core/estimate/get_con2.hpp"
#include "core/model/hhs_analytic.hpp"
#include "support/stage_runner.hpp"
#include "core/model/station_model.hpp"
#include "support/synthetic_line.hpp"

namespace varn::core {
namespace {

using test_support::HalfspaceLine;
using test_support::RequestArrays;

struct Estimation {
  std::unique_ptr<RequestArrays> a = test_support::make_request_arrays();
  std::unique_ptr<CoreWorkArrays> w = std::make_unique<CoreWorkArrays>();
  LineGeometry g;
  CallScalars cs;
  int ierr = 0;

  Estimation() = default;
  // A one-station fixed-loop line over 0.01 S/m with the receiver at
  // (east, north) from the loop centre.
  Estimation(float east, float north, int ngates) {
    HalfspaceLine h;
    h.rx_east = {east};
    h.rx_north = {north};
    h.ngates = ngates;
    test_support::fill_fixed_loop_line(h, *a);
  }

  void run() { ierr = test_support::run_estimation_stages(*a, *w, g, cs); }

  int rerun_estimator() {
    auto r = a->request();
    return GET_CON2(r, *w, g, cs);
  }

  // Largest relative error of the fitted branch closest to sigma0 over the
  // channels where some branch fitted; counts the channels with no fit.
  // Near a critical time the response hardly changes with conductivity, so
  // a fit within the data error says little about sigma: channels whose tau
  // lies within `near_crit` of CRIT_TAU(i, 3) are left out.
  double worst_error(int i, double sigma0, int& unfitted, float near_crit = 0.0f) const {
    double worst = 0.0;
    unfitted = 0;
    for (int j = 1; j <= a->NCHNLZ(i); ++j) {
      const float L = w->INLOOP(i) == 1 ? g.YLEN : w->OFF(i);
      const float tau0 = normalised_tau(w->TIMES(i, j), static_cast<float>(sigma0), L);
      if (std::fabs(tau0 - a->CRIT_TAU(i, 3)) < near_crit) continue;
      double best = 1e30;
      for (int b = 1; b <= 2; ++b) {
        if (w->IFLAG(i, j, b) != 1) continue;
        const auto& SIG = b == 1 ? w->SIG1 : w->SIG2;
        best = std::min(best, std::fabs(SIG(i, j, 1) / sigma0 - 1.0));
      }
      if (best > 1e29) {
        ++unfitted;
      } else {
        worst = std::max(worst, best);
      }
    }
    return worst;
  }
};

struct RecoveryCase {
  const char* name;
  double sigma;
  float rx_east, rx_north;
  int INST, NOPULS;
  float ramp_ms;
  int IDAT;
};

void PrintTo(const RecoveryCase& c, std::ostream* os) {
  *os << c.name << ": sigma " << c.sigma << " S/m, receiver (" << c.rx_east << ", " << c.rx_north
      << ") m from the loop centre, INST " << c.INST << ", NOPULS " << c.NOPULS << ", ramp "
      << c.ramp_ms << " ms, IDAT " << c.IDAT;
}

class HalfspaceRecovery : public ::testing::TestWithParam<RecoveryCase> {};

// Every channel of an in-loop receiver over a homogeneous halfspace fits back
// to the halfspace conductivity on one of its branches.
TEST_P(HalfspaceRecovery, InLoopChannelsReturnTheHalfspace) {
  const auto& c = GetParam();
  HalfspaceLine h;
  h.sigma = c.sigma;
  h.rx_east = {c.rx_east};
  h.rx_north = {c.rx_north};
  h.INST = c.INST;
  h.NOPULS = c.NOPULS;
  h.OFFTIM = 20.0f;
  h.ramp_ms = c.ramp_ms;
  h.IDAT = c.IDAT;
  h.PCERR = 0.1f;
  Estimation e;
  test_support::fill_fixed_loop_line(h, *e.a);
  e.a->SIG_ST = 0.05f;
  e.a->ITMAX = 50;
  e.run();
  ASSERT_EQ(e.ierr, 0);
  ASSERT_EQ(e.w->INLOOP(1), 1);
  int unfitted = 0;
  EXPECT_LT(e.worst_error(1, c.sigma, unfitted, 0.25f), 0.01) << c.name;
  // Also next to the critical time the data error of 0.1 % keeps sigma
  // within a few percent.
  EXPECT_LT(e.worst_error(1, c.sigma, unfitted), 0.03) << c.name;
  EXPECT_LE(unfitted, 2) << c.name << ": channels without a fitted branch";
}

INSTANTIATE_TEST_SUITE_P(
    Z, HalfspaceRecovery,
    ::testing::Values(RecoveryCase{"centre", 0.01, 0, 0, 0, 1, 0.0f, -1},
                      RecoveryCase{"centre_sigma0p001", 0.001, 0, 0, 0, 1, 0.0f, -1},
                      RecoveryCase{"centre_sigma0p1", 0.1, 0, 0, 0, 1, 0.0f, -1},
                      RecoveryCase{"offcentre_inst1", 0.01, 40, -25, 1, 1, 0.0f, -1},
                      RecoveryCase{"offcentre_ramp", 0.01, 40, -25, 1, 1, 0.1f, -1},
                      RecoveryCase{"centre_4pulses", 0.01, 0, 0, 1, 4, 0.0f, -1},
                      RecoveryCase{"centre_bfield", 0.01, 0, 0, 0, 1, 0.0f, -2},
                      RecoveryCase{"offcentre_bfield_ramp", 0.01, 30, 10, 1, 1, 0.1f, -2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GetCon2, InstZeroClearsEveryChannelWidth) {
  Estimation e(0.0f, 0.0f, 30);
  e.a->INST = 0;
  e.w->CHW(1000, 200) = 5.0f;
  e.run();
  EXPECT_EQ(e.w->CHW(1, 3), 0.0f);
  EXPECT_EQ(e.w->CHW(1000, 200), 0.0f);
}

TEST(GetCon2, NoPulsesGivesNoModel) {
  Estimation e(0.0f, 0.0f, 5);
  e.a->NOPULS = 0;
  e.run();
  for (int j = 1; j <= 5; ++j) EXPECT_EQ(e.w->IFLAG(1, j, 1), 3);
}

TEST(GetCon2, SecondBranchNeedsAFittedFirstBranch) {
  Estimation e(0.0f, 0.0f, 6);
  e.a->NOPULS = 0;  // no branch-1 fit anywhere
  e.run();
  for (int j = 1; j <= 6; ++j) {
    EXPECT_EQ(e.w->IFLAG(1, j, 2), -9);
    EXPECT_TRUE(std::isfinite(e.w->SIG2(1, j, 1)));
  }
}

// A fit whose half Gauss-Newton step falls below TOL of its conductivity has
// converged (to within twice TOL): it is recorded as fitted, and its channel
// has its second branch tried.  TOL 1 stalls every first-branch fit that
// does not start within the data error, at its start value, which is twice
// the ground here.
TEST(GetCon2, AStalledFirstBranchIsFittedAndHasItsSecondBranchTried) {
  Estimation e(250.0f, 0.0f, 12);
  e.a->TOL = 1.0f;
  e.a->PCERR = 0.1f;
  e.a->SIG_ST = 0.02f;  // twice the ground
  e.run();
  ASSERT_EQ(e.ierr, 0);
  ASSERT_EQ(e.w->INLOOP(1), 0);
  int stalled = 0;
  for (int j = 1; j <= e.a->NCHNLZ(1); ++j) {
    const float observed = e.a->VZ_DATA(1, j);
    const float sd = std::max(std::fabs(observed) * e.a->PCERR / 100.0f, e.a->CUTOFF / 2.0f);
    if (std::fabs(observed - e.w->SIG1(1, j, 3)) > sd) ++stalled;
    EXPECT_EQ(e.w->IFLAG(1, j, 1), 1) << "channel " << j;
    EXPECT_NE(e.w->IFLAG(1, j, 2), -9) << "channel " << j;
    EXPECT_NE(e.w->SIG2(1, j, 3), -1.0e8f) << "channel " << j << ": branch 2 was evaluated";
  }
  EXPECT_GE(stalled, 6) << "first-branch fits that stalled outside the data error";
}

TEST(GetCon2, BranchTwoInsideFailsWhenTauEqualsTheCriticalTime) {
  Estimation e(0.0f, 0.0f, 10);
  e.run();
  ASSERT_EQ(e.ierr, 0);
  int j = 1;
  while (j <= 10 && e.w->IFLAG(1, j, 1) != 1) ++j;
  ASSERT_LE(j, 10);
  // The inside critical time set to exactly the branch-1 tau of a fitted
  // channel: branch 1 comes out the same (in-loop stations start at
  // SIG_ST), so branch 2 has no start rule.
  e.a->CRIT_TAU(1, 3) = e.w->SIG1(1, j, 2);
  EXPECT_EQ(e.rerun_estimator(), 2);
}

TEST(GetCon2, BranchTwoOutsideFailsWhenNoRuleApplies) {
  Estimation e(300.0f, 0.0f, 10);
  e.run();
  ASSERT_EQ(e.ierr, 0);
  // Critical times that are not numbers match no start rule.
  for (int k = 1; k <= 3; ++k) e.a->CRIT_TAU(1, k) = std::nanf("");
  const int got = e.rerun_estimator();
  bool any_fitted = false;
  for (int j = 1; j <= 10; ++j) any_fitted = any_fitted || e.w->IFLAG(1, j, 1) == 1;
  EXPECT_EQ(got, any_fitted ? 1 : 0);
}

TEST(GetCon2, AbsentCriticalTimesGiveNoInfiniteConductivity) {
  Estimation e(300.0f, 0.0f, 30);
  e.run();
  for (int k = 1; k <= 3; ++k) e.a->CRIT_TAU(1, k) = NO_CRIT;
  ASSERT_EQ(e.rerun_estimator(), 0);
  for (int j = 1; j <= e.a->NCHNLZ(1); ++j) {
    for (int b = 1; b <= 2; ++b) {
      const auto& SIG = b == 1 ? e.w->SIG1 : e.w->SIG2;
      EXPECT_TRUE(std::isfinite(SIG(1, j, 1))) << "channel " << j << " branch " << b;
      if (e.w->IFLAG(1, j, b) == 1) {
        EXPECT_GT(SIG(1, j, 1), 0.0f);
      }
    }
  }
}

// A receiver 1 m inside a side of the loop: its dB/dt curves do not start
// with the signs the critical-time search expects, so the station has no
// critical times.  Every channel whose first branch fitted still tries its
// second, from the first branch's conductivity, where it fits at once: both
// branches fitted at one conductivity, for the editor to judge.
TEST(GetCon2, StationWithoutCriticalTimesTriesBranchTwoFromBranchOne) {
  Estimation e(99.0f, 0.0f, 20);
  e.a->SIG_ST = 0.02f;  // twice the halfspace: the first branch has to travel
  e.run();
  ASSERT_EQ(e.ierr, 0);
  ASSERT_EQ(e.w->INLOOP(1), 1);
  ASSERT_EQ(e.a->CRIT_TAU(1, 3), NO_CRIT);
  int fitted = 0;
  for (int j = 1; j <= e.a->NCHNLZ(1); ++j) {
    if (e.w->IFLAG(1, j, 1) != 1) continue;
    ++fitted;
    EXPECT_EQ(e.w->IFLAG(1, j, 2), 1) << "channel " << j;
    EXPECT_EQ(e.w->SIG2(1, j, 1), e.w->SIG1(1, j, 1)) << "channel " << j;
    EXPECT_EQ(e.w->SIG2(1, j, 2), e.w->SIG1(1, j, 2)) << "channel " << j;
  }
  EXPECT_EQ(fitted, e.a->NCHNLZ(1));
}

// The pulse train alternates in pairs (+ - - +); UTEM alternates every pulse.
TEST(ApcInv2, PulseTrainSigns) {
  const ForwardGeometry geo{100, 100, 200, 200, 120, 90, true};
  FortranArray2<float, MAX_STATIONS, MAX_CHANNELS> TIMES, CHW;
  TIMES(1, 1) = 1.0f;
  const auto response = [&](float t) {
    float r, d;
    HHS_ANALYTIC_SUB2(100, 100, 200, 200, 0.02f, 120, 90, 1.0f, t, r, d, 1, -1, 0.0f);
    return r;
  };
  for (int imode : {2, 5}) {
    FitControls c;
    c.NOPULS = 4;
    c.OFFTIM = 10.0f;
    c.every_pulse_flips = plan_for(imode, -1, 1, 0).fit.every_pulse_flips;
    c.ITMAX = 1;
    FortranArray1<float, MAX_CHANNELS> SIGMA, V, ESUM, DESUM;
    FortranArray1<int, MAX_CHANNELS> IFLAG;
    SIGMA(1) = 0.02f;
    V(1) = 1.0e9f;  // far from the model: the first evaluation is kept
    APC_INV2(1, SIGMA.view(), V.view(), ESUM.view(), DESUM.view(), IFLAG.view(), geo, c,
             gate_rule(0), CHW.view(), TIMES.view(), 1);
    const float s3 = imode == 5 ? 1.0f : -1.0f;
    const float s4 = imode == 5 ? -1.0f : 1.0f;
    const float expected = response(1.0f) - response(11.0f) + s3 * response(21.0f) +
                           s4 * response(31.0f);
    EXPECT_NEAR(ESUM(1), expected, 1e-6f * std::fabs(response(1.0f))) << "IMODE " << imode;
  }
}

TEST(ApcInv2, GateAverageWithInstOne) {
  const ForwardGeometry geo{100, 100, 200, 200, 100, 100, true};
  FortranArray2<float, MAX_STATIONS, MAX_CHANNELS> TIMES, CHW;
  TIMES(1, 1) = 2.0f;
  CHW(1, 1) = 1.0f;
  TIMES(1, 2) = 2.0f;  // a gate of width exactly 0 is sampled once
  const auto response = [&](float t) {
    float r, d;
    HHS_ANALYTIC_SUB2(100, 100, 200, 200, 0.01f, 100, 100, 1.0f, t, r, d, 1, -1, 0.0f);
    return r;
  };
  FitControls c;
  c.ITMAX = 1;
  FortranArray1<float, MAX_CHANNELS> SIGMA, V, ESUM, DESUM;
  FortranArray1<int, MAX_CHANNELS> IFLAG;
  SIGMA(1) = SIGMA(2) = 0.01f;
  V(1) = V(2) = 1.0e9f;
  APC_INV2(2, SIGMA.view(), V.view(), ESUM.view(), DESUM.view(), IFLAG.view(), geo, c,
           gate_rule(1), CHW.view(), TIMES.view(), 1);
  const float expected = 0.25f * response(1.5f) + 0.5f * response(2.0f) + 0.25f * response(2.5f);
  EXPECT_NEAR(ESUM(1), expected, 1e-6f * std::fabs(expected));
  EXPECT_NEAR(ESUM(2), 0.25f * response(2.0f), 1e-6f * std::fabs(expected));
}

TEST(ApcCoin, LateTimeCoincidentLoopEstimate) {
  // Coincident loop of side 100 m; a value for which the series gives S
  // above 5.69 has no estimate, and a channel below CUTOFF gets none.
  auto w = std::make_unique<CoreWorkArrays>();
  FortranArray1<float, MAX_CHANNELS> VOBS;
  for (int j = 1; j <= 4; ++j) w->TIMES(1, j) = 1.0f;
  VOBS(1) = 1.0e-3f;   // small normalised voltage: the series applies
  VOBS(2) = 1.0e6f;    // huge: S above 5.69
  VOBS(3) = -5.0f;     // negative: no real 2/3 power
  VOBS(4) = 1.0e-3f;
  APC_COIN(1, 4, VOBS.view(), 100.0f, 100.0f, *w, 0.0f);
  EXPECT_EQ(w->IFLAG(1, 1, 1), 1);
  EXPECT_GT(w->SIG1(1, 1, 1), 0.0f);
  EXPECT_EQ(w->IFLAG(1, 2, 1), 0);
  EXPECT_EQ(w->SIG1(1, 2, 1), 0.0f);
  EXPECT_EQ(w->IFLAG(1, 3, 1), 0);
  EXPECT_EQ(w->SIG1(1, 3, 1), 0.0f);
  // The estimate at the same time and value is the same, and rises with the
  // voltage as sigma^(3/2) does at late time (V ~ sigma^1.5 t^-2.5).
  EXPECT_EQ(w->SIG1(1, 4, 1), w->SIG1(1, 1, 1));
  FortranArray1<float, MAX_CHANNELS> V2;
  V2(1) = 8.0e-3f;
  APC_COIN(1, 1, V2.view(), 100.0f, 100.0f, *w, 0.0f);
  EXPECT_NEAR(w->SIG1(1, 1, 1) / w->SIG1(1, 4, 1), 4.0, 0.05);
}

}  // namespace
}  // namespace varn::core
