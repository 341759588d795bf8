#include "core/estimate/get_con2xz.hpp"

#include <algorithm>
#include <cmath>

#include "core/base/errorstringlist.hpp"
#include "core/estimate/apc_inv2.hpp"
#include "core/estimate/fit_step.hpp"
#include "core/estimate/gate_sum.hpp"
#include "core/estimate/get_con2qb.hpp"
#include "core/model/hhs_analytic.hpp"
#include "core/model/station_model.hpp"
#include "emrec/s_emrec.hpp"

namespace varn::core {

namespace {

using ChannelArray = FortranArray1<float, MAX_CHANNELS>;
using FlagArray = FortranArray1<int, MAX_CHANNELS>;

constexpr float kNeverEvaluated = -1.0e33f;
// The Z derivative that stands in IMODE 1 and 12, where Z does not steer the
// fit.
constexpr float kUnusedDerivative = 1.0e-9f;
// The halfspace module's model selector: anything but 4 (the two-point
// difference model) is the one-point model.
constexpr int kOnePointModel = 1;

struct InLineModel {
  ForwardGeometry geo;
  FitControls c;
  GateRule gate;
  int NCX = 1;
  double TXI = 0.0;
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
        HHS_ANALYTIC_SUB2(geo.XC, geo.YC, geo.SX, geo.SY, sigma, geo.XR, geo.YR, m.c.SCALE, t,
                          RESP, DRESP, m.c.IDUM, m.c.IDAT, m.c.RAMP);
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

bool unusable(float v, float dv) {
  return v == 0.0f || dv == 0.0f || !std::isfinite(v) || !std::isfinite(dv);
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
  for (int pass = 0;;) {
    for (int k = 1; k <= N; ++k) {
      if (IFLAG(k) != kFlagOpen) continue;
      const ChannelSums s = channel_sums(m, w, i, k, SIGMA(k));
      ESUM(k) = s.E;
      DESUM(k) = s.DE * derivative_factor;
      BXSUM(k) = s.BX;
      DBXSUM(k) = s.DBX;
    }
    for (int k = 1; k <= N; ++k) {
      // A zero model value or derivative gives no step, nor does one that is
      // not a finite number.  The Z model counts only where Z is fitted.
      if (unusable(BXSUM(k), DBXSUM(k))) IFLAG(k) = kFlagNoSecondModel;
      if (with_z && unusable(ESUM(k), DESUM(k))) IFLAG(k) = kFlagNoModel;
      if (IFLAG(k) != kFlagOpen) continue;
      const WeightedResidual x{BXOBS(k) - BXSUM(k), DBXSUM(k), SDBX(k)};
      StepProposal step;
      if (with_z) {
        const WeightedResidual both[2] = {{V(k) - ESUM(k), DESUM(k), SD(k)}, x};
        step = gauss_newton_step(both, 2, /*halve_measure=*/true);
      } else {
        step = gauss_newton_step(&x, 1, /*halve_measure=*/false);
        DESUM(k) = kUnusedDerivative;
      }
      // Only a fit within the data error counts as fitted.  One whose step
      // fell below TOL first has stalled: on an in-line response with two
      // roots in conductivity, or with the Z residual pulling the other way,
      // that is a local minimum of the misfit away from any solution, and
      // reporting it as fitted would put a wrong conductivity in the image.
      if (step.within_error) {
        IFLAG(k) = kFlagFitted;
        continue;
      }
      float d = step.d;
      if (std::fabs(d) / SIGMA(k) < r.TOL) {
        IFLAG(k) = kFlagStalled;
        continue;
      }
      if (!(std::fabs(d) <= r.PERT * SIGMA(k))) d = std::copysign(r.PERT * SIGMA(k), d);
      SIGMA(k) = SIGMA(k) + d;
    }
    bool any_open = false;
    for (int k = 1; k <= N; ++k) any_open = any_open || IFLAG(k) == kFlagOpen;
    if (!any_open) return;
    ++pass;
    if (pass >= r.ITMAX) return;
  }
}

}  // namespace

int GET_CON2XZ(const ProcessingRequest& r, CoreWorkArrays& w, const LineGeometry& g,
               const CallScalars& cs) {
  w.IFLAG.fill(0);
  w.SIG1.fill(0.0f);
  w.SIG2.fill(0.0f);
  const GateRule gate = gate_rule(r.INST);
  if (r.INST == 0) w.CHW.fill(0.0f);  // every gate evaluated once, at its time

  const FitControls controls{.ITMAX = r.ITMAX, .PERT = r.PERT, .PCERR = r.PCERR,
                             .TOL = r.TOL, .CUTOFF = r.CUTOFF, .NOPULS = r.NOPULS,
                             .OFFTIM = r.OFFTIM, .IDAT = r.IDAT, .IMODE = r.IMODE,
                             .RAMP = cs.RAMP, .SCALE = r.RXAREA, .IDUM = g.IDIR};
  const bool with_z = r.IMODE == 21;
  ChannelArray STCON, VOBS, XOBS, VCALC, DVDSCALC, XCALC, DXDSCALC;
  FlagArray IFLAG_TMP;

  for (int i = 1; i <= r.NSTN; ++i) {
    const int n = r.NCHNLZ(i);
    for (int j = 1; j <= n; ++j) {
      VOBS(j) = r.VZ_DATA(i, j);
      XOBS(j) = w.QUASIBZ_DATA(i, j);
    }
    if (r.ISURV == 4 || r.ISURV == 5) return IERR_ISURV_INVALID;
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
    const InLineModel m{.geo = forward_geometry(r.ISURV, g, w, i), .c = controls, .gate = gate,
                        .NCX = r.NCX, .TXI = r.TXCURRENT(i)};
    if (m.geo.defined && gate.defined) {
      APC_INV2XZ(n, STCON, VOBS, VCALC, DVDSCALC, XOBS, XCALC, DXDSCALC, IFLAG_TMP, m, w, i, r,
                 cs.PCERR_IN, with_z);
    }
    const float L = normalising_length(w, g, i);
    for (int j = 1; j <= n; ++j) {
      w.SIG1(i, j, 1) = STCON(j);
      w.SIG1(i, j, 2) = normalised_tau(w.TIMES(i, j), STCON(j), L);
      w.SIG1(i, j, 3) = VCALC(j);
      w.SIG1(i, j, 4) = DVDSCALC(j);
      w.IFLAG(i, j, 1) = IFLAG_TMP(j);
      w.SIG2(i, j, 1) = w.SIG1(i, j, 1);
      w.SIG2(i, j, 2) = w.SIG1(i, j, 2);
      w.SIG2(i, j, 3) = XCALC(j);
      w.SIG2(i, j, 4) = DXDSCALC(j);
      w.IFLAG(i, j, 2) = w.IFLAG(i, j, 1);
    }
  }
  return 0;
}

}  // namespace varn::core
