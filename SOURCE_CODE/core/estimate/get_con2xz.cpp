#include "core/estimate/get_con2xz.hpp"

#include <algorithm>
#include <cmath>

#include "base/errorstringlist.hpp"
#include "base/vocabulary.hpp"
#include "core/estimate/apc_inv2.hpp"
#include "core/estimate/estimator_common.hpp"
#include "core/estimate/fit_step.hpp"
#include "core/estimate/gate_sum.hpp"
#include "core/estimate/get_con2qb.hpp"
#include "core/model/hhs_analytic.hpp"
#include "core/model/station_model.hpp"
#include "emrec/s_emrec.hpp"

namespace varn::core {

namespace {

// The halfspace module's model selector: anything but 4 (the two-point
// difference model) is the one-point model.
constexpr int kOnePointModel = 1;

struct InLineModel {
  ForwardGeometry geo;
  FitControls c;
  GateRule gate;
  int NCX = 1;
  double TXI = 0.0;
  HhsGeometry hg;  // geo as the analytic response takes it
};

// The four sums of channel k at sigma: Z value and derivative (analytic
// response) and in-line value and derivative (halfspace module).
struct ChannelSums {
  float E = 0.0f, DE = 0.0f, BX = 0.0f, DBX = 0.0f;
};

ChannelSums channel_sums(const InLineModel& m, const CoreWorkArrays& w, int i, int k,
                         float sigma) {
  ChannelSums sum, pulse;
  const auto& geo = m.geo;
  for_each_gate_sample(
      m.gate, m.c.NOPULS, m.c.OFFTIM, /*every_pulse_flips=*/false, w.TIMES(i, k), w.CHW(i, k),
      [&](float t, float wt, float) {
        float RESP = 0.0f, DRESP = 0.0f, BX = 0.0f, DBX = 0.0f;
        HHS_ANALYTIC_SUB2(m.hg, sigma, m.c.SCALE, t, RESP, DRESP, m.c.IDAT, m.c.RAMP);
        emrec::S_EMREC(m.c.IDAT, m.NCX, m.NCX, geo.XC, geo.YC, geo.SX, geo.SY, sigma, geo.XR,
                       geo.YR, m.TXI, kOnePointModel, m.c.SCALE, t, m.c.RAMP, BX, DBX);
        pulse.E = pulse.E + wt * RESP;
        pulse.DE = pulse.DE + wt * DRESP;
        pulse.BX = pulse.BX + wt * BX;
        pulse.DBX = pulse.DBX + wt * DBX;
      },
      [&](float s) {
        sum.E = sum.E + s * pulse.E;
        sum.DE = sum.DE + s * pulse.DE;
        sum.BX = sum.BX + s * pulse.BX;
        sum.DBX = sum.DBX + s * pulse.DBX;
        pulse = ChannelSums{};
      });
  return sum;
}

// APC_INV2XZ: fits the open channels 1..N of station i.
void APC_INV2XZ(int N, ChannelArray& SIGMA, const ChannelArray& V, ChannelArray& ESUM,
                ChannelArray& DESUM, const ChannelArray& BXOBS, ChannelArray& BXSUM,
                ChannelArray& DBXSUM, FlagArray& IFLAG, const InLineModel& m,
                const CoreWorkArrays& w, int i, const ProcessingRequest& r, float PCERR_IN,
                bool with_z) {
  if (N < 1) return;
  ChannelArray SD, SDBX;
  for (int k = 1; k <= N; ++k) {
    SD(k) = data_error(V(k), r.PCERR, r.CUTOFF);
    SDBX(k) = data_error(BXOBS(k), PCERR_IN, r.CUTOFF);
  }
  const float derivative_factor = derivative_sign_factor(m.c.IDAT);
  const auto evaluate = [&](int k) {
    const ChannelSums s = channel_sums(m, w, i, k, SIGMA(k));
    ESUM(k) = s.E;
    DESUM(k) = s.DE * derivative_factor;
    BXSUM(k) = s.BX;
    DBXSUM(k) = s.DBX;
  };
  const auto settle = [&](int k) {
    // The Z model counts only where Z is fitted.
    if (unusable(BXSUM(k), DBXSUM(k))) IFLAG(k) = kFlagNoSecondModel;
    if (with_z && unusable(ESUM(k), DESUM(k))) IFLAG(k) = kFlagNoModel;
    if (IFLAG(k) != kFlagOpen) return;
    const StepProposal step =
        second_quantity_step({V(k) - ESUM(k), DESUM(k), SD(k)},
                             {BXOBS(k) - BXSUM(k), DBXSUM(k), SDBX(k)}, !with_z);
    if (!with_z) DESUM(k) = kUnusedDerivative;
    apply_step(step, SIGMA(k), IFLAG(k), r.TOL, r.PERT);
    if (IFLAG(k) == kFlagStalled) {
      IFLAG(k) = settle_stalled_fit({V(k), ESUM(k), SD(k)}, {BXOBS(k), BXSUM(k), SDBX(k)},
                                    !with_z);
    }
  };
  run_fit_passes(N, r.ITMAX, IFLAG.view(), evaluate, settle);
}

// Station i of GET_CON2XZ: start values of the first Z branch, fit, record.
void get_con2xz_station(const ProcessingRequest& r, CoreWorkArrays& w, const LineGeometry& g,
                        const CallScalars& cs, const EstimatorSetup& e, int i) {
  const int n = r.NCHNLZ(i);
  ChannelArray STCON, VOBS, XOBS, VCALC, DVDSCALC, XCALC, DXDSCALC;
  FlagArray IFLAG_TMP;
  for (int j = 1; j <= n; ++j) {
    VOBS(j) = r.VZ_DATA(i, j);
    XOBS(j) = w.QUASIBZ_DATA(i, j);
  }
  IFLAG_TMP.fill(kFlagOpen);
  STCON.fill(r.SIG_ST);
  if (w.INLOOP(i) == 0) {
    const float C2 = r.CRIT_TAU(i, 2), C3 = r.CRIT_TAU(i, 3);
    for (int j = 1; j <= n; ++j) {
      const float T = w.TIMES(i, j);
      const float tau = branch1_start_tau(T, VOBS(j), r.SIG_ST, w.OFF(i), C2, C3);
      STCON(j) = std::min(kBranchStartMaxSigma, sigma_for_tau(T, tau, w.OFF(i)));
      // A start from an absent critical time (10^-9999 underflows) is no
      // conductivity: such a channel starts at SIG_ST.
      if (!(std::isfinite(STCON(j)) && STCON(j) > 0.0f)) STCON(j) = r.SIG_ST;
    }
  }
  VCALC.fill(kNeverEvaluated);
  DVDSCALC.fill(kNeverEvaluated);
  XCALC.fill(kNeverEvaluated);
  DXDSCALC.fill(kNeverEvaluated);
  const ForwardGeometry geo = forward_geometry(r.ISURV, g, w, i);
  const InLineModel m{.geo = geo, .c = e.controls, .gate = e.gate, .NCX = r.NCX,
                      .TXI = r.TXCURRENT(i),
                      .hg = make_hhs_geometry(geo.XC, geo.YC, geo.SX, geo.SY, geo.XR, geo.YR)};
  if (m.geo.defined && e.gate.defined) {
    APC_INV2XZ(n, STCON, VOBS, VCALC, DVDSCALC, XOBS, XCALC, DXDSCALC, IFLAG_TMP, m, w, i, r,
               cs.PCERR_IN, cs.fit.with_z);
  }
  const float L = normalising_length(w, g, i);
  for (int j = 1; j <= n; ++j) {
    store_single_solution(w, i, j,
                          {STCON(j), normalised_tau(w.TIMES(i, j), STCON(j), L), VCALC(j),
                           DVDSCALC(j), XCALC(j), DXDSCALC(j), IFLAG_TMP(j)});
  }
}

}  // namespace

int GET_CON2XZ(const ProcessingRequest& r, CoreWorkArrays& w, const LineGeometry& g,
               const CallScalars& cs) {
  const EstimatorSetup e = begin_estimation(r, w, g, cs);
  // No model for these survey types: refused at the first station, before
  // anything is written.
  if (r.NSTN >= 1 && receiver_centred_on_loop(r.ISURV)) return IERR_ISURV_INVALID;
  // The in-line model is the halfspace module's, whose state (geometry,
  // conductivity) is process-wide and rewritten by every evaluation: the
  // stations run in order on the caller's thread.
  return estimate_stations(
      r.NSTN, w,
      [&](int i) {
        get_con2xz_station(r, w, g, cs, e, i);
        return 0;
      },
      /*threads=*/1);
}

}  // namespace varn::core
