#include "core/estimate/apc_inv2.hpp"

#include <algorithm>
#include <cmath>

#include "base/internal_error.hpp"
#include "core/estimate/estimator_common.hpp"
#include "core/estimate/fit_step.hpp"
#include "core/estimate/gate_sum.hpp"
#include "core/model/hhs_analytic.hpp"

namespace varn::core {

GateRule gate_rule(int INST) {
  GateRule g;
  if (INST == 0) {
    g.NSUB = 0;
    g.RSUB = 1.0f;
    g.WT[0] = 1.0f;
    g.defined = true;
  } else if (INST == 1) {
    g.NSUB = 2;
    g.RSUB = 2.0f;
    g.WT[0] = 0.5f / g.RSUB;
    g.WT[1] = 1.0f / g.RSUB;
    g.WT[2] = 0.5f / g.RSUB;
    g.defined = true;
  }
  return g;
}

namespace {

// Modelled value and derivative of channel k: the response summed over the
// pulse train and across the gate, each weighted sample added with its pulse
// sign.
void model_channel(int k, float sigma, const HhsGeometry& hg, const FitControls& c,
                   const GateRule& gate, FortranView2<const float> CHW,
                   FortranView2<const float> TIMES, int i, float& esum, float& desum) {
  esum = 0.0f;
  desum = 0.0f;
  for_each_gate_sample(
      gate, c.NOPULS, c.OFFTIM, c.every_pulse_flips, TIMES(i, k), CHW(i, k),
      [&](float t, float wt, float s) {
        float RESP = 0.0f, DRESP = 0.0f;
        HHS_ANALYTIC_SUB2(hg, sigma, c.SCALE, t, RESP, DRESP, c.IDAT, c.RAMP);
        esum = esum + s * (wt * RESP);
        desum = desum + s * (wt * DRESP);
      },
      [](float) {});
}

}  // namespace

void APC_INV2(int N, FortranView1<float> SIGMA, FortranView1<const float> V,
              FortranView1<float> ESUM, FortranView1<float> DESUM, FortranView1<int> IFLAG,
              const ForwardGeometry& geo, const FitControls& c, const GateRule& gate,
              FortranView2<const float> CHW, FortranView2<const float> TIMES, int i) {
  VARN_EXPECTS(N >= 0 && N <= MAX_CHANNELS && i >= 1 && i <= MAX_STATIONS);
  if (N < 1) return;
  // Data error: PCERR percent of the observed value, at least half the noise
  // level.
  std::array<float, MAX_CHANNELS> SD{};
  for (int k = 1; k <= N; ++k) {
    SD[static_cast<std::size_t>(k - 1)] = data_error(V(k), c.PCERR, c.CUTOFF);
  }
  // The B-form derivative is that of -RESP; (3 - 2|IDAT|) turns it into the
  // derivative of the modelled value and leaves dB/dt unchanged.
  const float derivative_factor = derivative_sign_factor(c.IDAT);
  const HhsGeometry hg = make_hhs_geometry(geo.XC, geo.YC, geo.SX, geo.SY, geo.XR, geo.YR);

  const auto evaluate = [&](int k) {
    model_channel(k, SIGMA(k), hg, c, gate, CHW, TIMES, i, ESUM(k), DESUM(k));
    DESUM(k) = DESUM(k) * derivative_factor;
  };
  const auto settle = [&](int k) {
    // Every channel, not only the open ones: a model value or derivative of
    // zero (or not a finite number) gives no step.
    if (unusable(ESUM(k), DESUM(k))) {
      IFLAG(k) = kFlagNoModel;
      return;
    }
    if (IFLAG(k) != kFlagOpen) return;
    // A data error of 0 asks for an exact match (and is never divided by).
    const float SDk = SD[static_cast<std::size_t>(k - 1)];
    const float r = V(k) - ESUM(k);
    const bool within_error = SDk > 0.0f ? (r / SDk) * (r / SDk) <= 1.0f : r == 0.0f;
    if (within_error) {
      IFLAG(k) = kFlagFitted;
      return;
    }
    // Half the Gauss-Newton step, limited to PERT of the conductivity.  A
    // step that is not a number (an observed value that is not one) is taken
    // as it is: the conductivity is then no number, and the next pass finds
    // no model for it.
    float d = (V(k) - ESUM(k)) / (2.0f * DESUM(k));
    if (std::fabs(d) / SIGMA(k) < c.TOL) {
      IFLAG(k) = kFlagStalled;
      return;
    }
    if (std::fabs(d) > c.PERT * SIGMA(k)) d = std::copysign(c.PERT * SIGMA(k), d);
    SIGMA(k) = SIGMA(k) + d;
  };
  run_fit_passes(N, c.ITMAX, IFLAG, evaluate, settle);
}

}  // namespace varn::core
