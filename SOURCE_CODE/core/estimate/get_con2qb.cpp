#include "core/estimate/get_con2qb.hpp"

#include <algorithm>
#include <cmath>

#include "base/errorstringlist.hpp"
#include "base/vocabulary.hpp"
#include "core/estimate/channel_sums.hpp"
#include "core/estimate/estimator_common.hpp"
#include "core/estimate/fit_step.hpp"
#include "core/model/station_model.hpp"

namespace varn::core {

namespace {

// Critical taus at or below this are absent (NO_CRIT, ICRIT_NONE_REAL).
constexpr float kCriticalTauPresent = -50000.0f;

float start_conductivity(float T, float tau, float off) {
  return std::min(kBranchStartMaxSigma, sigma_for_tau(T, tau, off));
}

float modelled_quasi_b(const ChannelModel& m, int N, int j, float sigma) {
  float QB = 0.0f, DQB = 0.0f;
  QB_THTL(m, N, j, sigma, QB, DQB);
  return QB;
}

// Moves the start of channel j (station outside the loop) along the tau axis
// in steps of 0.1 until its modelled quasi-B has the observed sign: towards
// the second critical tau C2 while the channel lies on the far side of it
// (failing there), away from it for at most 10 retries.  On exit STCON holds
// the start of the last evaluation; returns false when the search failed.
//
// The search also fails when another step could not change the model: when
// tau no longer changes in single precision (a critical tau far off the grid
// from a library caller), and when a step down in tau keeps the start
// conductivity at its 10 S/m ceiling (a lower tau only raises the unclamped
// start, so every later step would repeat this evaluation, and the search
// would end in failure after them).
bool search_start(const ChannelModel& m, int N, int j, float T, float VOBS, float QBOBS,
                  float SIG_ST, float off, float C2, float C3, float& STCON) {
  float tau = branch1_start_tau(T, VOBS, SIG_ST, off, C2, C3);
  int retries = 0;
  for (;;) {
    STCON = start_conductivity(T, tau, off);
    const float Qm = modelled_quasi_b(m, N, j, STCON);
    float next = tau;
    if (QBOBS > 0.0f && Qm < 0.0f) {
      if (VOBS < 0.0f && tau < C2) {
        next = tau + kStartSearchStep;
        if (!(next < C2)) return false;
      } else if (VOBS > 0.0f && tau > C2) {
        if (++retries > kStartSearchMaxRetries) return false;
        next = tau + kStartSearchStep;
      } else {
        return true;
      }
    } else if (QBOBS < 0.0f && Qm > 0.0f) {
      if (VOBS < 0.0f && tau < C2) {
        if (++retries > kStartSearchMaxRetries) return false;
        next = tau - kStartSearchStep;
      } else if (VOBS > 0.0f && tau > C2) {
        next = tau - kStartSearchStep;
        if (!(next > C2)) return false;
      } else {
        return true;
      }
    } else {
      return true;  // signs agree, or either value is 0
    }
    if (next == tau) return false;
    if (next < tau && STCON == kBranchStartMaxSigma) return false;
    tau = next;
  }
}

// APC_INV2QB2: fits the open channels 1..N of one station.
void APC_INV2QB2(int N, ChannelArray& SIGMA, const ChannelArray& V, ChannelArray& ESUM,
                 ChannelArray& DESUM, const ChannelArray& QBOBS, ChannelArray& QBSUM,
                 ChannelArray& DQBSUM, FlagArray& IFLAG, const ChannelModel& m,
                 const ProcessingRequest& r, float PCERR_IN, bool quasi_b_only) {
  if (N < 1) return;
  ChannelArray SD, SDQB;
  for (int k = 1; k <= N; ++k) {
    SD(k) = data_error(V(k), r.PCERR, r.CUTOFF);
    SDQB(k) = data_error(QBOBS(k), PCERR_IN, r.CUTOFF);
  }
  const float derivative_factor = derivative_sign_factor(m.c.IDAT);
  const auto evaluate = [&](int k) {
    const ValueAndDerivative z = z_channel_sum(m, k, SIGMA(k));
    ESUM(k) = z.value;
    DESUM(k) = z.derivative * derivative_factor;
    QBSUM(k) = 0.0f;
    DQBSUM(k) = 0.0f;
    QB_THTL(m, N, k, SIGMA(k), QBSUM(k), DQBSUM(k));
  };
  const auto settle = [&](int k) {
    if (unusable(ESUM(k), DESUM(k))) IFLAG(k) = kFlagNoModel;
    if (unusable(QBSUM(k), DQBSUM(k))) IFLAG(k) = kFlagNoSecondModel;
    if (IFLAG(k) != kFlagOpen) return;
    // In IMODE 20 the Z residual enters neither the measure nor the step.
    const StepProposal step =
        second_quantity_step({V(k) - ESUM(k), DESUM(k), SD(k)},
                             {QBOBS(k) - QBSUM(k), DQBSUM(k), SDQB(k)}, quasi_b_only);
    if (quasi_b_only) DESUM(k) = kUnusedDerivative;
    apply_step(step, SIGMA(k), IFLAG(k), r.TOL, r.PERT);
    if (IFLAG(k) == kFlagStalled) {
      IFLAG(k) = settle_stalled_fit({V(k), ESUM(k), SD(k)}, {QBOBS(k), QBSUM(k), SDQB(k)},
                                    quasi_b_only);
    }
  };
  run_fit_passes(N, r.ITMAX, IFLAG.view(), evaluate, settle);
}

// Station i of GET_CON2QB: start search, fit, and record.
void get_con2qb_station(const ProcessingRequest& r, CoreWorkArrays& w, const LineGeometry& g,
                        const CallScalars& cs, const EstimatorSetup& e, int i) {
  const int n = r.NCHNLZ(i);
  ChannelArray STCON, VOBS, QBOBS, VCALC, DVDSCALC, QBCALC, DQBSCALC;
  FlagArray IFLAG_TMP;
  for (int j = 1; j <= n; ++j) {
    VOBS(j) = r.VZ_DATA(i, j);
    QBOBS(j) = w.QUASIBZ_DATA(i, j);
  }
  IFLAG_TMP.fill(kFlagOpen);
  STCON.fill(r.SIG_ST);
  const ChannelModel fit = channel_model(forward_geometry(r.ISURV, g, w, i), e.controls, e.gate,
                                         w.CHW.view(), w.TIMES.view(), i);
  const bool can_model = fit.geo.defined && e.gate.defined;

  if (w.INLOOP(i) == 0 && can_model) {
    const float C2 = r.CRIT_TAU(i, 2), C3 = r.CRIT_TAU(i, 3);
    for (int j = 1; j <= n; ++j) {
      if (!search_start(fit, n, j, w.TIMES(i, j), VOBS(j), QBOBS(j), r.SIG_ST, w.OFF(i), C2, C3,
                        STCON(j))) {
        IFLAG_TMP(j) = kFlagStartFailed;
      }
    }
  }
  VCALC.fill(kNeverEvaluated);
  DVDSCALC.fill(kNeverEvaluated);
  QBCALC.fill(kNeverEvaluated);
  DQBSCALC.fill(kNeverEvaluated);
  const int turning = w.ICRIT(i, 2);
  if (turning != ICRIT_NONE && turning >= 1 && turning <= MAX_CHANNELS) {
    IFLAG_TMP(turning) = kFlagTurningChannel;
  }
  if (can_model) {
    APC_INV2QB2(n, STCON, VOBS, VCALC, DVDSCALC, QBOBS, QBCALC, DQBSCALC, IFLAG_TMP, fit, r,
                cs.PCERR_IN, !cs.fit.with_z);
  }

  const float L = normalising_length(w, g, i);
  const float C2 = r.CRIT_TAU(i, 2), C3 = r.CRIT_TAU(i, 3);
  const bool critical_pair = C2 > kCriticalTauPresent && C3 > kCriticalTauPresent;
  for (int j = 1; j <= n; ++j) {
    const float tau = normalised_tau(w.TIMES(i, j), STCON(j), L);
    if (critical_pair && C2 <= tau && tau <= C3) IFLAG_TMP(j) = kFlagBetweenCritical;
    store_single_solution(w, i, j,
                          {STCON(j), tau, VCALC(j), DVDSCALC(j), QBCALC(j), DQBSCALC(j),
                           IFLAG_TMP(j)});
  }
}

}  // namespace

int GET_CON2QB(const ProcessingRequest& r, CoreWorkArrays& w, const LineGeometry& g,
               const CallScalars& cs) {
  const EstimatorSetup e = begin_estimation(r, w, g, cs);
  // No model for these survey types: refused at the first station, before
  // anything is written.
  if (r.NSTN >= 1 && receiver_centred_on_loop(r.ISURV)) return IERR_ISURV_INVALID;
  // Stations are independent here: each reads the line's inputs and writes
  // only its own rows.
  return estimate_stations(r.NSTN, w, [&](int i) {
    get_con2qb_station(r, w, g, cs, e, i);
    return 0;
  });
}

}  // namespace varn::core
