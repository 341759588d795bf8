/*
 * Models one channel of a station from a halfspace conductivity. channel_model must come first: it
 * packs the station's geometry, controls, gate rule and time tables into a ChannelModel and builds
 * hg from geo. z_channel_sum then sums the point response over each pulse's gate samples and adds
 * the pulse sums with their signs. QB_THTL adds those Z sums over later channels, each weighted by
 * its time.
 */
#include "core/estimate/channel_sums.hpp"

#include "core/estimate/gate_sum.hpp"
#include "core/model/hhs_analytic.hpp"

namespace varn::core {

ChannelModel channel_model(const ForwardGeometry& geo, const FitControls& c,
                           const GateRule& gate, FortranView2<const float> CHW,
                           FortranView2<const float> TIMES, int i) {
  return ChannelModel{.geo = geo, .c = c, .gate = gate, .CHW = CHW, .TIMES = TIMES, .i = i,
                      .hg = make_hhs_geometry(geo.XC, geo.YC, geo.SX, geo.SY, geo.XR, geo.YR)};
}

ValueAndDerivative z_channel_sum(const ChannelModel& m, int k, float sigma) {
  ValueAndDerivative sum;
  // Reset in end_pulse, so each pulse's weighted sum takes its sign as a whole; with false passed,
  // signs always alternate in pairs, whatever c.every_pulse_flips holds.
  float pulse_value = 0.0f, pulse_derivative = 0.0f;
  for_each_gate_sample(
      m.gate, m.c.NOPULS, m.c.OFFTIM, /*every_pulse_flips=*/false, m.TIMES(m.i, k),
      m.CHW(m.i, k),
      [&](float t, float wt, float) {
        float RESP = 0.0f, DRESP = 0.0f;
        HHS_ANALYTIC_SUB2(m.hg, sigma, m.c.SCALE, t, RESP, DRESP, m.c.IDAT, m.c.RAMP);
        pulse_value = pulse_value + wt * RESP;
        pulse_derivative = pulse_derivative + wt * DRESP;
      },
      [&](float s) {
        // With NOPULS 3 the sum is P1 - P2 - P3.
        sum.value = sum.value + s * pulse_value;
        sum.derivative = sum.derivative + s * pulse_derivative;
        pulse_value = 0.0f;
        pulse_derivative = 0.0f;
      });
  return sum;
}

void QB_THTL(const ChannelModel& m, int N, int j, float sigma, float& QB, float& DQB) {
  // Weighted by each channel's time in seconds, as the observed quasi-B is.
  for (int k = j; k <= N; ++k) {
    const ValueAndDerivative z = z_channel_sum(m, k, sigma);
    // TIMES is in ms, so 2.5 becomes 0.0025 s.
    const float t_s = m.TIMES(m.i, k) * 0.001f;
    // Adds to QB and DQB, so the caller must zero them first.
    QB = QB + t_s * z.value;
    DQB = DQB + t_s * z.derivative;
  }
}

}  // namespace varn::core
