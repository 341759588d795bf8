// Halfspace lines of the total-field modes through the entry point: IMODE 0
// (X, Y, Z vector magnitude of dB/dt, B and quasi-B data with each component
// selection), IMODE 3 (total-field anomaly) and IMODE 4 (two-point
// difference) over halfspaces of 1, 10 and 100 mS/m, receivers inside the
// loop, on the line of a side outside it, and outside.  Every returned point
// must carry the halfspace conductivity within the fit's own tolerance, and
// within 1 % wherever the gate's response is not nearly stationary in
// sigma, or lie on the far side of a maximum of the response in sigma; the
// depths of the points at the halfspace conductivity must increase down
// each sounding.  (The electric-field depths of IMODE 4 need not: the depth
// search stops summing its Hankel filter after the first term below 1e-4 of
// the sum, and the truncation jumps by a few 1e-3 as the depth crosses the
// points where that term changes, which moves the peak it finds.)
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "base/constants.hpp"
#include "fortio/numbered_output.hpp"
#include "emrec/emrec_state.hpp"
#include "emrec/synthetic_total_field.hpp"
#include "support/request_fixture.hpp"

namespace varn::core {
namespace {

using test_support::gate_datum;
using test_support::TotalFieldLine;

struct Outcome {
  int points = 0;
  int sensitive = 0;             // points whose response pins sigma to 0.5 %
  double worst_sensitive = 0.0;  // largest relative sigma error among them
  int other_root = 0;            // points fitted on the far side of a turning point
  float first_time = 0.0f;       // time of the first point, ms
};

// True when the datum of gate (t, w) turns (its sigma derivative changes
// sign) between sigma s1 and s2: the fit may then find the datum on either
// side.
bool turns_between(const TotalFieldLine& h, int i, float t, float w, double s1, double s2) {
  const double lo = std::min(s1, s2), hi = std::max(s1, s2);
  const int n = 60;
  double prev = 0.0;
  int prev_sign = 0;
  for (int j = 0; j <= n; ++j) {
    const double s = lo * std::pow(hi / lo, static_cast<double>(j) / n);
    const double d = gate_datum(h, i, t, w, s);
    if (j > 0) {
      const int sign = d > prev ? 1 : (d < prev ? -1 : 0);
      if (prev_sign != 0 && sign != 0 && sign != prev_sign) return true;
      if (sign != 0) prev_sign = sign;
    }
    prev = d;
  }
  return false;
}

// Runs the line through VARN_DLL (module state as at process start) and
// checks every returned point; returns the counts per station.
std::vector<Outcome> run_and_check(const TotalFieldLine& h, const std::string& name) {
  auto a = test_support::make_request_arrays();
  test_support::fill_total_field_line(h, *a);
  // Start below the halfspace: the first gates of a decay then start on the
  // late-time side of the response's maximum in sigma, where the halfspace
  // lies for all but the earliest gates of a receiver outside the loop.
  a->SIG_ST = static_cast<float>(h.sigma * 0.5);
  emrec::emrec_state() = emrec::EmrecState{};
  a->call_varn_dll();
  fortio::close_all_units();  // the trace file of unit 901
  EXPECT_EQ(a->IERR, 0) << name;
  std::vector<Outcome> out(h.rx.size());
  for (int i = 1; i <= a->NSTN; ++i) {
    Outcome& o = out[static_cast<std::size_t>(i - 1)];
    o.first_time = a->TIM_OUT(i, 1);
    float last_depth = 0.0f;
    for (int p = 1; p <= a->NTOT_OUT(i); ++p) {
      const std::string where = name + ", station " + std::to_string(i) + ", point " +
                                std::to_string(p) + " at " + std::to_string(a->TIM_OUT(i, p)) +
                                " ms";
      int k = 1;
      while (k < h.ngates && a->TIMES_INVARN(k) != a->TIM_OUT(i, p)) ++k;
      EXPECT_EQ(a->TIMES_INVARN(k), a->TIM_OUT(i, p)) << where;
      const double sigma = a->COND_OUT(i, p) / 1000.0;
      const double obs = gate_datum(h, i, a->TIMES_INVARN(k), a->CHW_IN(k), h.sigma);
      const double fit = gate_datum(h, i, a->TIMES_INVARN(k), a->CHW_IN(k), sigma);
      // The fit stops when the model is within PCERR % of the datum (a
      // little more for the datum's single-precision rounding).
      EXPECT_LE(std::fabs(fit - obs), (h.PCERR / 100.0 + 1e-6) * std::fabs(obs)) << where;
      // Sensitivity of the datum to sigma: the conductivity error the data
      // error allows.
      const double up = gate_datum(h, i, a->TIMES_INVARN(k), a->CHW_IN(k), h.sigma * 1.001);
      const double dn = gate_datum(h, i, a->TIMES_INVARN(k), a->CHW_IN(k), h.sigma / 1.001);
      const double S = std::fabs((up - dn) / (2.0 * 0.0009995) / obs);
      const double allowed = (h.PCERR / 100.0) / S;
      const double err = std::fabs(sigma / h.sigma - 1.0);
      ++o.points;
      if (err >= 0.01 && turns_between(h, i, a->TIMES_INVARN(k), a->CHW_IN(k), sigma, h.sigma)) {
        // The same datum on the other side of a maximum of the response:
        // the fit starts from the previous gate's conductivity and stays on
        // that side.
        ++o.other_root;
        continue;
      }
      if (allowed <= 0.005) {
        ++o.sensitive;
        o.worst_sensitive = std::max(o.worst_sensitive, err);
        EXPECT_LT(err, 0.01) << where << ", sigma " << sigma;
      }
      EXPECT_GT(a->DEP_OUT(i, p), 0.0f) << where;
      if (h.IMODE != 4) {
        EXPECT_GT(a->DEP_OUT(i, p), last_depth) << where;
      }
      last_depth = a->DEP_OUT(i, p);
    }
  }
  emrec::emrec_state() = emrec::EmrecState{};
  return out;
}

// Every station returns most of its gates.  At most two of them, the
// earliest dB/dt gates, sit on the far side of a maximum of the response;
// for the vector field (IMODE 0, 3) only at the receiver outside the loop,
// whose decay changes sign; the two-point difference has such maxima at
// every receiver.
void check_outcome(const std::vector<Outcome>& out, const TotalFieldLine& h,
                   const std::string& name) {
  for (std::size_t s = 0; s < out.size(); ++s) {
    EXPECT_GE(out[s].points, h.ngates / 2) << name << ", station " << s + 1;
    if (s < 2 && h.IMODE != 4) {
      EXPECT_EQ(out[s].other_root, 0) << name << ", station " << s + 1;
    }
    EXPECT_LE(out[s].other_root, 2) << name << ", station " << s + 1;
  }
}

const std::vector<std::pair<float, float>> kReceivers = {
    {40.0f, -30.0f},   // inside
    {150.0f, 300.0f},  // on the line of the east side, outside the loop
    {400.0f, 60.0f},   // outside
};

TEST(TotalFieldRecovery, VectorModeDbdtBAndQuasiB) {
  struct Case {
    int IDAT, NCX, NCY;
  };
  for (const Case c : {Case{-1, 1, 1}, Case{-1, 1, 0}, Case{-1, 0, 1}, Case{-2, 1, 1},
                       Case{-2, 1, 0}, Case{-2, 0, 1}, Case{-3, 1, 1}, Case{-3, 1, 0},
                       Case{-3, 0, 1}}) {
    for (double sigma : {0.001, 0.01, 0.1}) {
      TotalFieldLine h;
      h.sigma = sigma;
      h.rx = kReceivers;
      h.IDAT = c.IDAT;
      h.NCX = c.NCX;
      h.NCY = c.NCY;
      const std::string name = "IMODE 0 IDAT " + std::to_string(c.IDAT) + " NCX " +
                               std::to_string(c.NCX) + " NCY " + std::to_string(c.NCY) +
                               " sigma " + std::to_string(sigma);
      check_outcome(run_and_check(h, name), h, name);
    }
  }
}

// A turn-off ramp of 0.2 ms and a first gate 0.12 ms wide around 0.05 ms:
// that gate opens before the ramp's start (the current is still on for part
// of its first sample's window).
TEST(TotalFieldRecovery, VectorModeWithRampAndAGateOpeningBeforeSwitchOff) {
  for (int idat : {-1, -2}) {
    TotalFieldLine h;
    h.sigma = 0.01;
    h.rx = kReceivers;
    h.IDAT = idat;
    h.ramp_ms = 0.2f;
    h.first_width_ms = 0.12f;
    const std::string name = "IMODE 0 IDAT " + std::to_string(idat) + " ramp 0.2 ms";
    const auto out = run_and_check(h, name);
    check_outcome(out, h, name);
    // The wide first gate is fitted at the receiver inside the loop.
    EXPECT_EQ(out[0].first_time, 0.05f + 0.1f) << name;
  }
}

TEST(TotalFieldRecovery, TotalFieldAnomaly) {
  for (double sigma : {0.001, 0.01, 0.1}) {
    for (float ramp_ms : {0.0f, 0.1f}) {
      TotalFieldLine h;
      h.sigma = sigma;
      h.rx = kReceivers;
      h.IDAT = -2;
      h.IMODE = 3;
      h.ramp_ms = ramp_ms;
      h.a = 200.0f;
      h.b = 100.0f;
      h.ambient = test_support::ambient_field(10.0f, -60.0f, 55000.0f);
      const std::string name = "IMODE 3 sigma " + std::to_string(sigma) + " ramp " +
                               std::to_string(ramp_ms) + " ms";
      check_outcome(run_and_check(h, name), h, name);
    }
  }
}

TEST(TotalFieldRecovery, TwoPointDifference) {
  for (int idat : {-1, -2}) {
    for (double sigma : {0.001, 0.01, 0.1}) {
      TotalFieldLine h;
      h.sigma = sigma;
      h.rx = kReceivers;
      h.IDAT = idat;
      h.IMODE = 4;
      h.XOFF = 50.0f;
      h.a = 100.0f;
      h.b = 100.0f;
      const std::string name =
          "IMODE 4 IDAT " + std::to_string(idat) + " sigma " + std::to_string(sigma);
      check_outcome(run_and_check(h, name), h, name);
    }
  }
}

// Lines whose earliest gates have two roots (test_support::early_two_root_line).
// A start of 0.03 S/m, below the halfspace and carried from station to
// station, leaves some of those gates at the far root; a start of -0.03
// fits each station's gates from the latest to the earliest, every station
// from 0.03 afresh, and every gate of every station comes back at the
// halfspace.  The fit stops within PCERR (0.1 %) of each datum, so the
// conductivity error it leaves is 0.1 % over the datum's relative change per
// 1 % of sigma at the gate the least sensitive to sigma.
struct TwoRootCase {
  int IMODE;
  double tolerance;  // relative, on sigma
};

const TwoRootCase kTwoRootCases[] = {
    // Least sensitive: gate 5, 0.15 % per 1 % of sigma, so 0.7 %.
    {3, 0.01},
    // Least sensitive: gate 4 of the receiver 40 m east, 0.016 % per 1 %
    // of sigma, so 6.3 %.  The far root lies 78 to 82 % below.
    {4, 0.07},
};

// Runs the line through VARN_DLL from the module state of a new process.
std::unique_ptr<test_support::RequestArrays> run_from_start(const TotalFieldLine& h,
                                                            float SIG_ST) {
  auto a = test_support::make_request_arrays();
  test_support::fill_total_field_line(h, *a);
  a->SIG_ST = SIG_ST;
  emrec::emrec_state() = emrec::EmrecState{};
  a->call_varn_dll();
  fortio::close_all_units();  // the trace file of unit 901
  emrec::emrec_state() = emrec::EmrecState{};
  return a;
}

TEST(TotalFieldRecovery, NegativeStartFitsEarlyGatesWithTwoRootsFromTheLatest) {
  for (const TwoRootCase& c : kTwoRootCases) {
    const TotalFieldLine h = test_support::early_two_root_line(c.IMODE);
    const std::string name = "IMODE " + std::to_string(c.IMODE);
    const auto sigma_error = [&h](const test_support::RequestArrays& a, int i, int p) {
      return std::fabs(a.COND_OUT(i, p) / 1000.0 / h.sigma - 1.0);
    };

    // The line is what it claims: forward from 0.03 S/m some point stands at
    // the far root.
    const auto forward = run_from_start(h, 0.03f);
    ASSERT_EQ(forward->IERR, 0) << name;
    int far = 0;
    for (int i = 1; i <= forward->NSTN; ++i) {
      for (int p = 1; p <= forward->NTOT_OUT(i); ++p) far += sigma_error(*forward, i, p) > 0.5;
    }
    EXPECT_GT(far, 0) << name;

    const auto reverse = run_from_start(h, -0.03f);
    ASSERT_EQ(reverse->IERR, 0) << name << ": "
                                << std::string(reverse->ERRORSTRING, ERRORSTRING_LEN);
    for (int i = 1; i <= reverse->NSTN; ++i) {
      ASSERT_EQ(reverse->NTOT_OUT(i), h.ngates) << name << ", station " << i;
      for (int p = 1; p <= h.ngates; ++p) {
        EXPECT_EQ(reverse->TIM_OUT(i, p), reverse->TIMES_INVARN(p)) << name << ", station " << i;
        EXPECT_LE(sigma_error(*reverse, i, p), c.tolerance)
            << name << ", station " << i << " at " << reverse->TIM_OUT(i, p) << " ms: "
            << reverse->COND_OUT(i, p) << " mS/m";
      }
    }
  }
}

}  // namespace
}  // namespace varn::core

namespace varn::core {
namespace {

// Infinitem data without receiver offsets (the reader warns and goes on):
// both points of the difference coincide, the model is 0 with derivative 0
// (no 0/0), no gate fits and the call returns without soundings.
TEST(TotalFieldRecovery, TwoPointDifferenceWithoutOffsetsFitsNothing) {
  TotalFieldLine h;
  h.ngates = 8;
  h.rx = {{40.0f, -25.0f}};
  h.IMODE = 4;
  h.XOFF = 50.0f;
  auto a = test_support::make_request_arrays();
  test_support::fill_total_field_line(h, *a);
  a->XOFF = 0.0f;
  a->YOFF = 0.0f;
  a->call_varn_dll();
  fortio::close_all_units();
  EXPECT_EQ(a->IERR, 0);
  EXPECT_EQ(a->NTOT_OUT(1), 0);
  EXPECT_EQ(emrec::emrec_state().BKSIG(1), NULL_REAL);
  emrec::emrec_state() = emrec::EmrecState{};
}

}  // namespace
}  // namespace varn::core
