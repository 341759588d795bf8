// Stalled fits of the one-solution estimators on whole lines: a fit whose
// Gauss-Newton step falls below TOL before its misfit comes within the data
// error.  On noisy quasi-B lines (IMODE 22) such a fit is the compromise
// between the Z value and the quasi-B value and belongs in the image; on
// noisy lines of the quasi-B alone (IMODE 20) it is a root of the one datum
// to within TOL and belongs there too; on noise-free in-line lines with Z
// (IMODE 21) some fits come to rest in a valley of the misfit far from the
// ground, more than 3 (up to 1500) times off, and must stay out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "core/core_work.hpp"
#include "core/estimate/apc_inv2.hpp"
#include "core/estimate/estimator_common.hpp"
#include "core/estimate/fit_step.hpp"
#include "support/inline_line.hpp"
#include "support/stage_runner.hpp"
#include "support/synthetic_line.hpp"

namespace varn::core {
namespace {

using test_support::HalfspaceLine;
using test_support::RequestArrays;

// Relative errors of the points at gate times (the fitted channels) of all
// stations.
std::vector<double> gate_point_errors(const RequestArrays& a, double sigma) {
  std::vector<double> e;
  for (int i = 1; i <= a.NSTN; ++i) {
    for (int k = 1; k <= a.NTOT_OUT(i); ++k) {
      if (test_support::at_gate_time(a, a.TIM_OUT(i, k))) {
        e.push_back(std::fabs(a.COND_OUT(i, k) / (sigma * 1000.0) - 1.0));
      }
    }
  }
  return e;
}

// The fits of a line as the estimator leaves them: the stages up to the
// estimation, run on a copy of the line's request.
struct EstimatedFits {
  std::unique_ptr<RequestArrays> est = test_support::make_request_arrays();
  std::unique_ptr<CoreWorkArrays> w = std::make_unique<CoreWorkArrays>();
  LineGeometry g;
  CallScalars cs;
  int ierr = 0;
};

EstimatedFits estimate(const RequestArrays& line) {
  EstimatedFits f;
  *f.est = line;
  f.ierr = test_support::run_estimation_stages(*f.est, *f.w, f.g, f.cs);
  return f;
}

// The shipped example line's fit and edit controls (PERT 0.5, CUTOFF
// 0.001, ITMAX 20, IEDIT 1, MINDELTA 0.1), with the line's own TOL and
// start conductivity SIG_ST.
void example_controls(RequestArrays& a, float TOL, float SIG_ST) {
  a.TOL = TOL;
  a.PERT = 0.5f;
  a.CUTOFF = 0.001f;
  a.ITMAX = 20;
  a.SIG_ST = SIG_ST;
  a.IEDIT = 1;
  a.MINDELTA.fill(0.1f);
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

// ---------------------------------------------------------------------------
// Noisy quasi-B lines: four receivers inside a 400 m fixed loop, 20 gates
// from 0.05 to 20 ms, each Z value with 3 % Gaussian noise; the shipped
// example's controls but PCERR 1 (a third of the noise) and TOL 1e-3.  Most
// channels cannot meet both data within 1 %: their fits stall at the
// compromise, which lies within a few percent of the ground.

struct NoisyCase {
  const char* name;
  double sigma;
  unsigned seed;
};

void PrintTo(const NoisyCase& c, std::ostream* os) { *os << c.name; }

// The line of the case's ground, each Z value with 3 % Gaussian noise drawn
// from the case's seed, and the data error PCERR (%) of its file.
constexpr int kNoisyLineGates = 20;

std::unique_ptr<RequestArrays> noisy_line(const NoisyCase& c, float PCERR) {
  HalfspaceLine h;
  h.sigma = c.sigma;
  h.side = 400.0f;
  h.rx_east = {-110.0f, 10.0f, 130.0f, -50.0f};
  h.rx_north = {-50.0f, 30.0f, -90.0f, 120.0f};
  h.ngates = kNoisyLineGates;
  h.ramp_ms = 0.1f;
  h.PCERR = PCERR;
  auto a = test_support::make_request_arrays();
  test_support::fill_fixed_loop_line(h, *a);
  std::mt19937 rng(c.seed);
  std::normal_distribution<double> noise(0.0, 0.03);
  for (int i = 1; i <= a->NSTN; ++i) {
    for (int k = 1; k <= a->NCHNLZ(i); ++k) {
      a->VZ_DATA(i, k) = static_cast<float>(a->VZ_DATA(i, k) * (1.0 + noise(rng)));
    }
  }
  return a;
}

class NoisyQuasiBLine : public ::testing::TestWithParam<NoisyCase> {};

TEST_P(NoisyQuasiBLine, CompromisesOfNoisyDataAreKept) {
  const NoisyCase& c = GetParam();
  auto a = noisy_line(c, 1.0f);
  a->IMODE = 22;
  example_controls(*a, 1.0e-3f, 0.01f);
  a->call_varn_dll();
  ASSERT_EQ(a->IERR, 0) << std::string(a->ERRORSTRING, 70);
  const std::vector<double> e = gate_point_errors(*a, c.sigma);
  const int channels = a->NSTN * kNoisyLineGates;
  ASSERT_FALSE(e.empty()) << c.name;
  char text[160];
  std::snprintf(text, sizeof text,
                "%s: %zu gate points of %d channels, median error %.2f %%, worst %.2f %%",
                c.name, e.size(), channels, 100.0 * median(e),
                100.0 * *std::max_element(e.begin(), e.end()));
  SCOPED_TRACE(text);
  // Stored as not fitted, the stalled compromises left 35 to 48 gate points.
  EXPECT_GE(static_cast<int>(e.size()), channels * 85 / 100) << c.name;
  // 3 % noise on every Z value: the compromises scatter about the ground by
  // a few percent (medians 1.2 to 2.4 % on these four lines).
  EXPECT_LE(median(e), 0.025) << c.name;
  EXPECT_LT(*std::max_element(e.begin(), e.end()), 0.2) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Lines, NoisyQuasiBLine,
                         ::testing::Values(NoisyCase{"s0p01_seed1", 0.01, 1},
                                           NoisyCase{"s0p01_seed2", 0.01, 2},
                                           NoisyCase{"s0p1_seed1", 0.1, 1},
                                           NoisyCase{"s0p1_seed2", 0.1, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The same noisy lines processed as quasi-B alone (IMODE 20: the culling
// forms the quasi-B of the dB/dt data, IDAT -3 names such data, and each
// channel's fit has the one datum).  PCERR 0.1 % asks for a misfit that a
// step limit TOL of 1 % does not reach on many channels: their fits stall
// with the conductivity a root of the datum to within 1 % of itself, and
// the datum carries the noise, so the conductivity lies at the ground
// within the noise.  Such a fit is fitted; kept out as not fitted (as all
// stalls once were), 16 to 33 channels of each line were missing from the
// image.

// A channel's fit that ended by stalling: ended fitted or stalled with the
// modelled quasi-B farther from the observed one than the data error (a fit
// that came within it ends fitted at once).
bool fit_stalled(const CoreWorkArrays& w, const CallScalars& cs, float CUTOFF, int i, int j) {
  const int flag = w.IFLAG(i, j, 1);
  if (flag != kFlagFitted && flag != kFlagStalled) return false;
  const float observed = w.QUASIBZ_DATA(i, j), modelled = w.SIG2(i, j, 3);
  return std::fabs(observed - modelled) > data_error(observed, cs.PCERR_IN, CUTOFF);
}

class NoisyQuasiBOnlyLine : public ::testing::TestWithParam<NoisyCase> {};

TEST_P(NoisyQuasiBOnlyLine, StalledFitsAtTheGroundAreKept) {
  const NoisyCase& c = GetParam();
  auto a = noisy_line(c, 0.1f);
  a->IMODE = 20;
  a->IDAT = -3;
  example_controls(*a, 1.0e-2f, 0.05f);  // SIG_ST away from every line's ground

  // The fits as the estimator leaves them.
  const EstimatedFits fits = estimate(*a);
  ASSERT_EQ(fits.ierr, 0);
  const RequestArrays& est = *fits.est;
  const CoreWorkArrays& w = *fits.w;
  struct Stall {
    int station;
    float time;
  };
  std::vector<Stall> stalls;
  for (int i = 1; i <= est.NSTN; ++i) {
    for (int j = 1; j <= est.NCHNLZ(i); ++j) {
      if (!fit_stalled(w, fits.cs, est.CUTOFF, i, j)) continue;
      stalls.push_back({i, w.TIMES(i, j)});
      const double ratio = w.SIG1(i, j, 1) / c.sigma;
      EXPECT_EQ(w.IFLAG(i, j, 1), kFlagFitted)
          << c.name << " station " << i << " channel " << j << ": " << ratio << " times the ground";
      // 3 % noise on each value and a 1 % step limit: within 5 % (the
      // stalls on these lines lie within 3.3 %; a valley stall is more than
      // 3 times off).
      EXPECT_NEAR(ratio, 1.0, 0.05) << c.name << " station " << i << " channel " << j;
    }
  }
  EXPECT_GE(stalls.size(), 10u) << c.name << ": the line has fits that stall";

  // Each stalled channel has its point in the image, at the ground.
  a->call_varn_dll();
  ASSERT_EQ(a->IERR, 0) << std::string(a->ERRORSTRING, 70);
  for (const Stall& s : stalls) {
    int k = 1;
    while (k <= a->NTOT_OUT(s.station) && a->TIM_OUT(s.station, k) != s.time) ++k;
    if (k > a->NTOT_OUT(s.station)) {
      ADD_FAILURE() << c.name << " station " << s.station << ": the stalled fit at " << s.time
                    << " ms is not in the image";
      continue;
    }
    EXPECT_NEAR(a->COND_OUT(s.station, k), c.sigma * 1000.0, 0.05 * c.sigma * 1000.0)
        << c.name << " station " << s.station << " at " << s.time << " ms";
  }
}

INSTANTIATE_TEST_SUITE_P(Lines, NoisyQuasiBOnlyLine,
                         ::testing::Values(NoisyCase{"s0p01_seed1", 0.01, 1},
                                           NoisyCase{"s0p01_seed2", 0.01, 2},
                                           NoisyCase{"s0p1_seed1", 0.1, 1},
                                           NoisyCase{"s0p1_seed2", 0.1, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// In-line lines with Z (IMODE 21), noise-free, PCERR 0.1 %: a 200 m fixed
// loop, receivers inside and outside it.  Some early channels' fits run up
// the far side of a turning point of one response and stall in a valley of
// the misfit, where that datum is met at its second root and the other is
// missed by its whole size (or gets the other sign).  Those fits lie more
// than 3 (up to 1500) times off the ground and stay out of the image; every
// point that reaches it is at the ground.

class ValleyStallLine : public ::testing::TestWithParam<double> {};

TEST_P(ValleyStallLine, FitsStalledAwayFromTheDataStayOut) {
  const double sigma = GetParam();
  HalfspaceLine h;
  h.sigma = sigma;
  h.rx_east = {45.0f, 200.0f, 400.0f};
  h.rx_north = {-30.0f, 30.0f, 50.0f};
  auto a = test_support::inline_line(h, 21);

  // The fits as the estimator leaves them: the stalls it refuses are far off.
  const EstimatedFits fits = estimate(*a);
  ASSERT_EQ(fits.ierr, 0);
  const RequestArrays& est = *fits.est;
  const CoreWorkArrays& w = *fits.w;
  int refused = 0;
  for (int i = 1; i <= est.NSTN; ++i) {
    for (int j = 1; j <= est.NCHNLZ(i); ++j) {
      if (w.IFLAG(i, j, 1) != kFlagStalled) continue;
      ++refused;
      const double ratio = w.SIG1(i, j, 1) / sigma;
      EXPECT_TRUE(ratio > 3.0 || ratio < 1.0 / 3.0) << "station " << i << " channel " << j
                                                      << ": " << ratio << " times the ground";
    }
  }
  EXPECT_GE(refused, 1) << "the line has fits that stall away from the data";

  a->call_varn_dll();
  ASSERT_EQ(a->IERR, 0) << std::string(a->ERRORSTRING, 70);
  for (int i = 1; i <= a->NSTN; ++i) {
    EXPECT_GE(a->NTOT_OUT(i), h.ngates * 3 / 4) << "station " << i;
    for (int k = 1; k <= a->NTOT_OUT(i); ++k) {
      EXPECT_NEAR(a->COND_OUT(i, k), sigma * 1000.0, 0.01 * sigma * 1000.0)
          << "station " << i << " at " << a->TIM_OUT(i, k) << " ms";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Lines, ValleyStallLine, ::testing::Values(0.001, 0.01, 0.1),
                         [](const auto& info) {
                           return std::string(info.param == 0.001  ? "s0p001"
                                              : info.param == 0.01 ? "s0p01"
                                                                   : "s0p1");
                         });

// ---------------------------------------------------------------------------
// dB/dt lines of the two-branch Z estimator (IMODE 2), noise-free, PCERR 2 %,
// TOL 1e-4, 20 gates from 0.05 to 20 ms over 0.01 S/m.  At a receiver
// outside the loop the late gates have a second halfspace root on the steep
// flank just before the response changes sign, where d ln V / d ln sigma is
// in the hundreds: the fit of that root reaches it to within TOL and stalls
// with its misfit above the 2 % data error.  A stall is a converged fit, and
// the editor keeps a channel only where both branches are fitted; kept out
// as not fitted, the stalls cost the outside stations of a 300 m loop their
// gates from 5.7 ms and 10.6 ms on, and every station of a moving loop with
// its receiver 250 m out its gates from 7.8 ms on.

// A branch's fit that ended by stalling: recorded as fitted, with the
// modelled value of its last evaluation (made at the recorded conductivity,
// which a stall leaves as it is) farther from the datum than the data error.
bool z_branch_stalled(const CoreWorkArrays& w, const RequestArrays& a, int i, int j, int b) {
  const auto& SIG = b == 1 ? w.SIG1 : w.SIG2;
  if (w.IFLAG(i, j, b) != kFlagFitted) return false;
  const float observed = a.VZ_DATA(i, j);
  return std::fabs(observed - SIG(i, j, 3)) > data_error(observed, a.PCERR, a.CUTOFF);
}

struct OutsideLoopCase {
  const char* name;
  int ISURV;
  float side;                    // m, square loop
  std::vector<float> rx_east;    // from the loop centre, m
  std::vector<bool> outside;     // per receiver
};

void PrintTo(const OutsideLoopCase& c, std::ostream* os) { *os << c.name; }

class OutsideLoopDbdtLine : public ::testing::TestWithParam<OutsideLoopCase> {};

std::unique_ptr<RequestArrays> outside_loop_line(const OutsideLoopCase& c) {
  HalfspaceLine h;
  h.sigma = 0.01;
  h.side = c.side;
  h.rx_east = c.rx_east;
  h.rx_north.assign(c.rx_east.size(), 0.0f);
  h.ngates = 20;
  h.PCERR = 2.0f;
  auto a = test_support::make_request_arrays();
  if (c.ISURV == 1) {
    test_support::fill_fixed_loop_line(h, *a);
  } else {
    test_support::fill_moving_loop_line(h, 4, 100.0f, c.ISURV, *a);
  }
  example_controls(*a, 1.0e-4f, 0.01f);
  return a;
}

TEST_P(OutsideLoopDbdtLine, LateGatesComeBackAtTheHalfspace) {
  const OutsideLoopCase& c = GetParam();
  auto a = outside_loop_line(c);
  const int ngates = a->NTIMMAX;

  // The fits as the estimator leaves them: the line has fits that stall.
  const EstimatedFits fits = estimate(*a);
  ASSERT_EQ(fits.ierr, 0);
  const RequestArrays& est = *fits.est;
  const CoreWorkArrays& w = *fits.w;
  int stalls = 0;
  for (int i = 1; i <= est.NSTN; ++i) {
    for (int j = 1; j <= est.NCHNLZ(i); ++j) {
      for (int b = 1; b <= 2; ++b) stalls += z_branch_stalled(w, est, i, j, b) ? 1 : 0;
    }
  }
  EXPECT_GE(stalls, 1) << c.name << ": the line has fits that stall";

  a->call_varn_dll();
  ASSERT_EQ(a->IERR, 0) << std::string(a->ERRORSTRING, 70);
  for (int i = 1; i <= a->NSTN; ++i) {
    // Every point at a gate lies at the ground, within the 2 % data error
    // (the critical points lie between gates).
    std::vector<float> kept;
    for (int k = 1; k <= a->NTOT_OUT(i); ++k) {
      if (!test_support::at_gate_time(*a, a->TIM_OUT(i, k))) continue;
      kept.push_back(a->TIM_OUT(i, k));
      EXPECT_NEAR(a->COND_OUT(i, k), 10.0, 0.2)
          << c.name << " station " << i << " at " << a->TIM_OUT(i, k) << " ms";
    }
    if (!c.outside[static_cast<std::size_t>(c.ISURV == 1 ? i - 1 : 0)]) continue;
    // Outside the loop every gate from 1 ms on has its point, up to the last
    // but one: the editor never keeps the last entry of a branch group.
    std::vector<float> late;
    for (int k = 1; k <= ngates - 1; ++k) {
      if (a->TIMES_INVARN(k) >= 1.0f) late.push_back(a->TIMES_INVARN(k));
    }
    std::erase_if(kept, [](float t) { return t < 1.0f; });
    EXPECT_EQ(kept, late) << c.name << " station " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, OutsideLoopDbdtLine,
    ::testing::Values(
        // A 300 m loop: receivers at its centre, 100 m off it, and 50 m and
        // 110 m outside its edge.
        OutsideLoopCase{"fixed_loop", 1, 300.0f, {0.0f, 100.0f, 200.0f, 260.0f},
                        {false, false, true, true}},
        // A 200 m loop moved along the line, its receiver 250 m from its
        // centre.
        OutsideLoopCase{"moving_loop", 3, 200.0f, {250.0f}, {true}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The decision itself, on the values of stalls met on the lines above
// (observed, modelled, data error).

TEST(SettleStalledFit, CompromisesAreFittedValleysAreNot) {
  const struct {
    const char* name;
    StalledDatum z, second;
    bool second_only;
    int flag;
  } cases[] = {
      // A 3 % noisy Z value and its quasi-B, PCERR 1: R1 = 1.4, R2 = -1.3.
      {"noisy compromise", {100.0f, 98.6f, 1.0f}, {2.0f, 2.026f, 0.02f}, false, kFlagFitted},
      // In-line datum met at its second root, the Z value missed by 99.9 %
      // (IMODE 21, 1357 times the ground).
      {"z unexplained", {-533.727f, -0.510988f, 0.533727f}, {-16.4848f, -16.4966f, 0.0164848f},
       false, kFlagStalled},
      // The in-line model with the other sign (552 times the ground).
      {"other sign", {-92.0019f, -83.8927f, 0.0920019f}, {4341.08f, -703.478f, 4.34108f}, false,
       kFlagStalled},
      // Overshoot by more than half: Z 1.6 times its datum (13 times off).
      {"overshoot", {11479.2f, 29893.9f, 11.4792f}, {3691.02f, 2434.21f, 3.69102f}, false,
       kFlagStalled},
      // Missed by more than half of a datum that lies within its data error.
      {"within the data error", {0.001f, 0.0019f, 0.001f}, {5.0f, 5.1f, 0.05f}, false,
       kFlagFitted},
      // One datum: a root of the model to within TOL (the in-line value's
      // second root, IMODE 1, where the model is steep).
      {"one residual", {1.0e-6f, 34414.4f, 5.0e-10f}, {129.246f, 129.852f, 0.129246f}, true,
       kFlagFitted},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(settle_stalled_fit(c.z, c.second, c.second_only), c.flag) << c.name;
  }
}

}  // namespace
}  // namespace varn::core
