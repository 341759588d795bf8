// Sampling of one channel over the transmitter pulse train and across its
// gate: the rule every estimator uses to turn a point response into the
// modelled value of a channel.
#pragma once

#include <cstddef>

#include "core/estimate/apc_inv2.hpp"

namespace varn::core {

// Calls sample(t, wt, s) for every sample of the channel whose gate centre is
// `time` (ms) and width `width` (ms): pulses p = 1..NOPULS at base times
// time + (p-1) OFFTIM, each sampled at time - width/2 + (q-1) width/RSUB for
// q = 1..NSUB+1 (once, at its time, when the width is exactly 0), with the
// gate weight wt = WT(q) and the pulse sign s.  After the samples of a pulse
// it calls end_pulse(s).
//
// Successive pulses alternate in pairs, + - - + + - - ..., as a bipolar
// transmitter with on and off times gives (the sign flips after every odd
// pulse); UTEM's continuous waveform (every_pulse_flips) alternates every
// pulse.  NOPULS < 1 gives no sample.
template <class Sample, class EndPulse>
void for_each_gate_sample(const GateRule& gate, int NOPULS, float OFFTIM, bool every_pulse_flips,
                          float time, float width, Sample&& sample, EndPulse&& end_pulse) {
  const float W = width / gate.RSUB;
  const int npt = width == 0.0f ? 1 : gate.NSUB + 1;
  float s = 1.0f;
  for (int p = 1; p <= NOPULS; ++p) {
    const float Tp = time + static_cast<float>(p - 1) * OFFTIM;
    for (int q = 1; q <= npt; ++q) {
      const float t = Tp - width / 2.0f + static_cast<float>(q - 1) * W;
      sample(t, gate.WT[static_cast<std::size_t>(q - 1)], s);
    }
    end_pulse(s);
    if (every_pulse_flips || p % 2 == 1) s = -s;
  }
}

}  // namespace varn::core
