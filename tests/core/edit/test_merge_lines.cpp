// Whole synthetic lines through the processing call, judged on what the
// two-branch merge of dB/dt soundings makes of them: the one-solution
// estimators (quasi-B, in-line) at any MINDELTA, and the sign-reversal
// critical point of receivers outside a fixed loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/constants.hpp"
#include "emrec/s_emrec.hpp"
#include "support/synthetic_line.hpp"

namespace varn::core {
namespace {

using test_support::HalfspaceLine;
using test_support::RequestArrays;
using test_support::at_gate_time;

// The controls of the shipped example line: a 400 m fixed loop, 25 gates
// from 0.05 to 20 ms, a 0.1 ms turn-off ramp, PCERR 5, CUTOFF 0.001.
HalfspaceLine example_like(double sigma, std::vector<float> east) {
  HalfspaceLine h;
  h.sigma = sigma;
  h.side = 400.0f;
  h.rx_east = std::move(east);
  h.rx_north.assign(h.rx_east.size(), 0.0f);
  h.ngates = 25;
  h.t_first = 0.05f;
  h.t_last = 20.0f;
  h.ramp_ms = 0.1f;
  h.PCERR = 5.0f;
  return h;
}

std::unique_ptr<RequestArrays> example_controls(const HalfspaceLine& h, int IMODE) {
  auto a = test_support::make_request_arrays();
  test_support::fill_fixed_loop_line(h, *a);
  a->IMODE = IMODE;
  a->IDAT = IMODE == 20 ? -3 : -1;  // quasi-B alone is named -3 (formed from dB/dt)
  a->PERT = 0.5f;
  a->TOL = 1.0e-4f;
  a->CUTOFF = 0.001f;
  a->ITMAX = 20;
  a->SIG_ST = 0.01f;
  a->IEDIT = 1;
  if (IMODE == 12) {
    // Source mapping: the in-line values (the X component of dB/dt, from the
    // halfspace module) arrive in the Z slot.
    a->NCX = 1;
    const float c = h.side / 2.0f;
    for (int i = 1; i <= a->NSTN; ++i) {
      for (int k = 1; k <= h.ngates; ++k) {
        float BX = 0.0f, DBX = 0.0f;
        emrec::S_EMREC(-1, 1, 1, c, c, h.side, h.side, static_cast<float>(h.sigma),
                       c + h.rx_east[static_cast<std::size_t>(i - 1)], c, 1.0, 1, h.RXAREA,
                       a->TIMES_INVARN(k), h.ramp_ms / 1000.0f, BX, DBX);
        a->VZ_DATA(i, k) = BX;
      }
    }
  }
  return a;
}

// The result of one call on a copy of the input, with MINDELTA m at every
// station.
std::unique_ptr<RequestArrays> run(const RequestArrays& input, float m) {
  auto a = test_support::make_request_arrays();
  *a = input;
  a->MINDELTA.fill(m);
  a->call_varn_dll();
  return a;
}

int gate_points(const RequestArrays& a) {
  int n = 0;
  for (int i = 1; i <= a.NSTN; ++i) {
    for (int k = 1; k <= a.NTOT_OUT(i); ++k) n += at_gate_time(a, a.TIM_OUT(i, k)) ? 1 : 0;
  }
  return n;
}

// Every result array of the stations, bit for bit.
bool same_results(const RequestArrays& x, const RequestArrays& y) {
  if (x.IERR != y.IERR) return false;
  for (int i = 1; i <= x.NSTN; ++i) {
    if (x.NTOT_OUT(i) != y.NTOT_OUT(i)) return false;
    const auto same = [](float u, float v) { return std::memcmp(&u, &v, sizeof u) == 0; };
    for (int k = 1; k <= x.NTOT_OUT(i); ++k) {
      if (!same(x.COND_OUT(i, k), y.COND_OUT(i, k)) || !same(x.DEP_OUT(i, k), y.DEP_OUT(i, k)) ||
          !same(x.TIM_OUT(i, k), y.TIM_OUT(i, k))) {
        return false;
      }
    }
  }
  return true;
}

// ---------------------------------------------------------------------------
// One-solution estimators: the quasi-B fits (IMODE 20, 22) and the in-line
// fit of source mapping (IMODE 12) seek one conductivity per channel and
// store it in both branches.  Their tau separation is 0 by construction, so
// MINDELTA must not act on their candidates: any MINDELTA gives the
// soundings of MINDELTA 0.

struct OneSolutionCase {
  const char* name;
  int IMODE;
  double sigma;
  std::vector<float> east;  // receivers from the loop centre, m
};

void PrintTo(const OneSolutionCase& c, std::ostream* os) { *os << c.name; }

class OneSolutionLine : public ::testing::TestWithParam<OneSolutionCase> {};

TEST_P(OneSolutionLine, AnyMindeltaGivesTheSoundingsOfMindeltaZero) {
  const OneSolutionCase& c = GetParam();
  const auto input = example_controls(example_like(c.sigma, c.east), c.IMODE);
  const auto at_zero = run(*input, 0.0f);
  ASSERT_EQ(at_zero->IERR, 0) << std::string(at_zero->ERRORSTRING, 70);
  // The lines are fitted: most channels give a gate point.
  EXPECT_GE(gate_points(*at_zero), static_cast<int>(c.east.size()) * 25 / 2) << c.name;
  for (float m : {0.1f, -0.1f, 5.0f}) {
    const auto other = run(*input, m);
    EXPECT_TRUE(same_results(*at_zero, *other)) << c.name << " MINDELTA " << m;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, OneSolutionLine,
    ::testing::Values(OneSolutionCase{"quasib20_s0p01", 20, 0.01, {-110.0f, 10.0f, 130.0f}},
                      OneSolutionCase{"quasib22_s0p01", 22, 0.01, {-110.0f, 10.0f, 130.0f}},
                      OneSolutionCase{"quasib22_s0p1", 22, 0.1, {-110.0f, 10.0f, 130.0f}},
                      OneSolutionCase{"sourcemap12_s0p001", 12, 0.001, {400.0f, 600.0f}}),
    [](const auto& info) { return std::string(info.param.name); });

// The two-branch merge of the Z estimator still drops the points whose
// branches lie closer than MINDELTA.
TEST(TwoBranchLine, MindeltaStillDropsCloseBranches) {
  const auto input = example_controls(example_like(0.01, {-590.0f, -410.0f, 10.0f}), 2);
  const auto at_zero = run(*input, 0.0f);
  const auto at_half = run(*input, 0.5f);
  ASSERT_EQ(at_zero->IERR, 0);
  ASSERT_EQ(at_half->IERR, 0);
  EXPECT_LT(gate_points(*at_half), gate_points(*at_zero));
}

}  // namespace
}  // namespace varn::core

namespace varn::core {
namespace {

// ---------------------------------------------------------------------------
// Sign reversal of receivers outside the fixed loop.  Their decays start
// negative and turn positive; the culling names as turning channel ic the
// first channel from 6 on above the noise level.  The sounding carries the
// zero crossing of the data, at the second critical tau, between the
// channels where the decay turns positive: ic-1 and ic where it turned at or
// after channel 6, the last negative channel and the first positive one
// where it turned earlier (channels ic-1 and ic are then both positive, and
// the line through them meets zero outside their times).

struct Reversal {
  int first_positive = 0;  // channel where the decay turns positive
  int ic = 0;              // first channel from 6 on above CUTOFF
};

Reversal reversal_of(const RequestArrays& input, int i) {
  Reversal r;
  for (int k = 1; k <= input.NCHNLZ(i); ++k) {
    if (r.first_positive == 0 && input.VZ_DATA(i, k) > 0.0f) r.first_positive = k;
    if (r.ic == 0 && k >= 6 && input.VZ_DATA(i, k) > input.CUTOFF) r.ic = k;
  }
  return r;
}

// The line through the data of channels k-1 and k meets zero at this time.
float zero_crossing(const RequestArrays& input, int i, int k) {
  const float T1 = input.TIMES_INVARN(k - 1), T2 = input.TIMES_INVARN(k);
  const float V1 = input.VZ_DATA(i, k - 1), V2 = input.VZ_DATA(i, k);
  return T2 - (T2 - T1) * V2 / (V2 - V1);
}

struct ReversalCase {
  const char* name;
  int IMODE;
  // A station whose kept taus all lie above its third critical tau gets no
  // critical point at all, the sign reversal included: the quasi-B fits of
  // the receiver 290 m west begin at 0.27 ms, at tau -0.587, just above
  // C3 = -0.588.
  int without_critical_points;  // station number, 0: none
};

void PrintTo(const ReversalCase& c, std::ostream* os) { *os << c.name; }

class SignReversalLine : public ::testing::TestWithParam<ReversalCase> {};

TEST_P(SignReversalLine, ThePointLiesWhereTheDataChangeSign) {
  // Receivers on the line through the loop centre, 90 to 210 m outside the
  // 400 m loop: the decays turn positive at channels 3, 4 and 5 (before the
  // turning channel 6) and at 6 and 7.
  const std::vector<float> east = {-290.0f, 310.0f, -350.0f, 370.0f, -410.0f};
  const int turns[] = {3, 4, 5, 6, 7};
  auto input = example_controls(example_like(0.01, east), GetParam().IMODE);
  input->IEDIT = 0;  // every point of the merge reaches the sounding
  input->MINDELTA.fill(0.1f);
  auto a = test_support::make_request_arrays();
  *a = *input;
  a->call_varn_dll();
  ASSERT_EQ(a->IERR, 0) << std::string(a->ERRORSTRING, 70);
  const float first = input->TIMES_INVARN(1), last = input->TIMES_INVARN(input->NTIMMAX);
  const auto near = [](float u, float t) { return std::fabs(u - t) <= 1.0e-5f * t; };
  for (int i = 1; i <= input->NSTN; ++i) {
    const Reversal rev = reversal_of(*input, i);
    ASSERT_EQ(rev.first_positive, turns[i - 1]) << "station " << i;
    ASSERT_EQ(rev.ic, std::max(6, turns[i - 1])) << "station " << i;
    ASSERT_GE(a->NTOT_OUT(i), 10) << "station " << i;
    // The crossing between the last negative channel and the first positive.
    const int k = rev.first_positive;
    const float t = zero_crossing(*input, i, k);
    EXPECT_GT(t, input->TIMES_INVARN(k - 1)) << "station " << i;
    EXPECT_LT(t, input->TIMES_INVARN(k)) << "station " << i;
    // Where the decay turned before channel 6, the line through the two
    // positive channels ic-1 and ic meets zero outside them (before them on
    // a rising decay, after them on a falling one): no point may stand there.
    const float beside = zero_crossing(*input, i, rev.ic);
    if (rev.ic != k) {
      EXPECT_TRUE(beside < input->TIMES_INVARN(rev.ic - 1) ||
                  beside > input->TIMES_INVARN(rev.ic))
          << "station " << i << ": " << beside << " ms";
    }
    int at_t = 0, at_beside = 0;
    for (int n = 1; n <= a->NTOT_OUT(i); ++n) {
      const float tn = a->TIM_OUT(i, n);
      EXPECT_TRUE(tn >= first && tn <= last) << "station " << i << " point at " << tn << " ms";
      if (rev.ic != k && near(tn, beside)) ++at_beside;
      if (near(tn, t)) {
        ++at_t;
        // At the second critical tau, with the receiver's distance from the
        // loop centre as length scale.
        const double d = east[static_cast<std::size_t>(i - 1)];
        const double sigma = t * 1.0e-3 /
                             (std::pow(10.0, a->CRIT_TAU(i, 2)) * 1.2566371e-6 * d * d);
        EXPECT_NEAR(a->COND_OUT(i, n), sigma * 1000.0, 1.0e-4 * sigma * 1000.0)
            << "station " << i;
      }
    }
    const int expected = i == GetParam().without_critical_points ? 0 : 1;
    EXPECT_EQ(at_t, expected) << "station " << i << " crossing at " << t << " ms";
    EXPECT_EQ(at_beside, 0) << "station " << i << " extrapolated crossing at " << beside << " ms";
  }
}

INSTANTIATE_TEST_SUITE_P(Lines, SignReversalLine,
                         ::testing::Values(ReversalCase{"z_dbdt", 2, 0},
                                           ReversalCase{"quasib20", 20, 1},
                                           ReversalCase{"quasib22", 22, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace varn::core
