// Whole synthetic lines through the processing call, judged on what the
// two-branch merge of dB/dt soundings makes of them: the one-solution
// estimators (quasi-B, in-line) at any MINDELTA, and the sign-reversal
// critical point of receivers outside a fixed loop.
#include <gtest/gtest.h>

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

bool at_gate_time(const RequestArrays& a, float t) {
  for (int k = 1; k <= a.NTIMMAX; ++k) {
    if (a.TIMES_INVARN(k) == t) return true;
  }
  return false;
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
