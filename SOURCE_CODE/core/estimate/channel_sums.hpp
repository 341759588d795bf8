// Modelled values of one channel as the quasi-B and in-line estimators form
// them: the point response summed over the gate samples of each pulse, and
// the pulse sums added with their signs.
#pragma once

#include "base/fortran_view.hpp"
#include "core/estimate/apc_inv2.hpp"
#include "core/model/hhs_analytic.hpp"
#include "core/model/station_model.hpp"

namespace varn::core {

// What the response of a channel needs besides its conductivity.
struct ChannelModel {
  ForwardGeometry geo;
  FitControls c;  // NOPULS, OFFTIM, IDAT (the modelled data type), RAMP, SCALE, IDUM
  GateRule gate;
  FortranView2<const float> CHW, TIMES;
  int i = 1;  // station
  HhsGeometry hg;  // geo as the response takes it (channel_model builds it)
};

// The model of station i's channels with the geometry geo.
ChannelModel channel_model(const ForwardGeometry& geo, const FitControls& c,
                           const GateRule& gate, FortranView2<const float> CHW,
                           FortranView2<const float> TIMES, int i);

// Value and conductivity derivative of the analytic Z response of channel k
// at sigma (RESP and DRESP of HHS_ANALYTIC_SUB2, no sign correction).
struct ValueAndDerivative {
  float value = 0.0f, derivative = 0.0f;
};
ValueAndDerivative z_channel_sum(const ChannelModel& m, int k, float sigma);

// Modelled quasi-B of channel j at sigma (QB_THTL): the sum over channels
// k = j..N, in increasing k, of TIMES(i,k) x 0.001 x the Z channel sum of k,
// and the same sum of the derivatives.  Every call evaluates its channels
// afresh.  The result is added to QB and DQB.
void QB_THTL(const ChannelModel& m, int N, int j, float sigma, float& QB, float& DQB);

}  // namespace varn::core
