// What the per-channel estimators share: the entry reset and fit controls,
// the station loop (stations on several threads, with the outcome of the
// loop in station order), the pass loop of a fit and the application of its
// step, and the record of a single-solution estimate.
#pragma once

#include <cmath>

#include "base/fortran_view.hpp"
#include "base/parallel.hpp"
#include "core/core_work.hpp"
#include "core/estimate/apc_inv2.hpp"
#include "core/estimate/fit_step.hpp"
#include "core/processing_request.hpp"

namespace varn::core {

using ChannelArray = FortranArray1<float, MAX_CHANNELS>;
using FlagArray = FortranArray1<int, MAX_CHANNELS>;

// Fill of model values that were never evaluated (single-solution
// estimators), and the Z derivative that stands where the Z value does not
// steer the fit (IMODE 20, 1 and 12).
inline constexpr float kNeverEvaluated = -1.0e33f;
inline constexpr float kUnusedDerivative = 1.0e-9f;

// The gate rule and fit controls of one estimation call.
struct EstimatorSetup {
  GateRule gate;
  FitControls controls;
};

// Entry of every estimator: IFLAG (both planes), SIG1 and SIG2 (all planes)
// set to 0 over their whole extents; with INST 0 every entry of CHW set to
// 0.0, so that each gate is evaluated once, at its time.  Returns the gate
// rule of INST and the fit controls, with the ramp and pulse signs of cs.
EstimatorSetup begin_estimation(const ProcessingRequest& r, CoreWorkArrays& w,
                                const LineGeometry& g, const CallScalars& cs);

// SIG1, SIG2 and IFLAG of station i back at the entry reset.
void reset_station(CoreWorkArrays& w, int i);

// The estimator's station loop: station(i) -> code for i = 1..NSTN, on up to
// `threads` threads (0: worker_thread_count()).  The outcome is that of the
// loop in station order that stops at the first station returning a
// non-zero code: every station before it complete, it as its body left it,
// every later station at the entry reset.  Returns that code (0: none).
// station(i) must write only station i's rows of SIG1, SIG2 and IFLAG.
template <class Station>
int estimate_stations(int NSTN, CoreWorkArrays& w, Station&& station, int threads = 0) {
  const StationFailure f = for_each_station(NSTN, station, threads);
  if (f.code == 0) return 0;
  for (int i = f.station + 1; i <= NSTN; ++i) reset_station(w, i);
  return f.code;
}

// The pass loop of a per-channel fit: each pass evaluates every open channel
// (evaluate(k)), then settles every channel 1..N (settle(k): its flags and
// step); the fit ends when no channel is open or after ITMAX passes (at
// least one).
template <class Evaluate, class Settle>
void run_fit_passes(int N, int ITMAX, FortranView1<int> IFLAG, Evaluate&& evaluate,
                    Settle&& settle) {
  for (int pass = 0;;) {
    for (int k = 1; k <= N; ++k) {
      if (IFLAG(k) == kFlagOpen) evaluate(k);
    }
    for (int k = 1; k <= N; ++k) settle(k);
    bool any_open = false;
    for (int k = 1; k <= N; ++k) any_open = any_open || IFLAG(k) == kFlagOpen;
    if (!any_open) return;
    ++pass;
    if (pass >= ITMAX) return;
  }
}

// A model value or derivative of zero gives no step, nor does one that is
// not a finite number (a conductivity driven out of range).
inline bool unusable(float v, float dv) {
  return v == 0.0f || dv == 0.0f || !std::isfinite(v) || !std::isfinite(dv);
}

// Step proposal of a fit of a second quantity (quasi-B or in-line value):
// of its residual alone (measure R^2) when `second_only`, else of the Z
// residual and it together (measure (R1^2 + R2^2)/2).
inline StepProposal second_quantity_step(const WeightedResidual& z,
                                         const WeightedResidual& second, bool second_only) {
  if (second_only) return gauss_newton_step(&second, 1, /*halve_measure=*/false);
  const WeightedResidual both[2] = {z, second};
  return gauss_newton_step(both, 2, /*halve_measure=*/true);
}

// The step of a Gauss-Newton fit applied to an open channel: fitted when the
// misfit is within the data error; stalled when the step is below TOL of the
// conductivity (which then stays); else the step, limited to PERT of the
// conductivity (a step that is not a number takes the limit), is added.
inline void apply_step(const StepProposal& step, float& sigma, int& flag, float TOL,
                       float PERT) {
  if (step.within_error) {
    flag = kFlagFitted;
    return;
  }
  float d = step.d;
  if (std::fabs(d) / sigma < TOL) {
    flag = kFlagStalled;
    return;
  }
  if (!(std::fabs(d) <= PERT * sigma)) d = std::copysign(PERT * sigma, d);
  sigma = sigma + d;
}

// A stalled fit of a second quantity (quasi-B or in-line value): its
// Gauss-Newton step fell below TOL before the misfit came within the data
// error.
//   - One residual (the second quantity alone, IMODE 20, 1, 12): the step is
//     residual / derivative, so the conductivity is a root of the model to
//     within TOL of itself -- converged; the misfit is above the data error
//     only where the model is steep in conductivity.  Fitted.
//   - Two residuals (with the Z value, IMODE 22, 21): the step is 0 where the
//     two residuals pull equally the two ways, the least-squares compromise
//     between two data that no halfspace meets exactly (noise).  Fitted when
//     the model at the compromise explains each datum: misses it by at most
//     half of the datum, or by at most its data error.  A compromise of noisy
//     data misses each by about the noise, a few percent.  Where the model
//     misses a datum by more (gives it the other sign, or a small fraction of
//     it), the fit has come to rest in a valley of the misfit on the far side
//     of a turning point of one response, matching that datum at its second
//     root and leaving the other unexplained; on the synthetic lines
//     measured such points lay 3 to 1500 times off the ground.  Not fitted:
//     the flag stays kFlagStalled.
// `z` and `second` are the observed value, the modelled value and the data
// error of each datum at the stall.
struct StalledDatum {
  float observed, modelled, sd;
};
inline constexpr float kStallMissLimit = 0.5f;  // of the datum, at a compromise
inline int settle_stalled_fit(const StalledDatum& z, const StalledDatum& second,
                              bool second_only) {
  if (second_only) return kFlagFitted;
  const auto explains = [](const StalledDatum& d) {
    const float miss = std::fabs(d.observed - d.modelled);
    return miss <= kStallMissLimit * std::fabs(d.observed) || miss <= d.sd;
  };
  return explains(z) && explains(second) ? kFlagFitted : kFlagStalled;
}

// Record of a single-solution estimate (quasi-B and in-line estimators) of
// channel j of station i: both arrays carry the conductivity and its tau,
// SIG1 the modelled Z value and its derivative, SIG2 the second model's
// (quasi-B or in-line) value and derivative, and both flag planes the flag.
struct SingleSolution {
  float sigma, tau, z, dz, second, dsecond;
  int flag;
};
void store_single_solution(CoreWorkArrays& w, int i, int j, const SingleSolution& s);

}  // namespace varn::core
