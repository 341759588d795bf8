// Per-channel halfspace conductivity fit of one station and one branch.
//
// A damped one-parameter Gauss-Newton iteration: for each open channel the
// modelled value sums the analytic halfspace response over the transmitter
// pulse train and across the gate, and the conductivity moves by half the
// Newton step, limited to a fraction PERT of itself, until the misfit is
// within the data error.
#pragma once

#include <array>

#include "base/constants.hpp"
#include "base/fortran_view.hpp"
#include "core/model/station_model.hpp"

namespace varn::core {

// Fit status of a channel.
inline constexpr int kFlagOpen = 0;        // not (yet) fitted
inline constexpr int kFlagFitted = 1;      // misfit within the data error
inline constexpr int kFlagStalled = 2;     // relative step below TOL
inline constexpr int kFlagNoModel = 3;     // zero (or unusable) model value or derivative
inline constexpr int kFlagNotTried = -9;   // not attempted in this branch

// How a gate is integrated: NSUB sub-intervals (NSUB + 1 samples with the
// weights WT), RSUB the same number as a divisor of the gate width.
struct GateRule {
  int NSUB = 0;
  float RSUB = 1.0f;
  std::array<float, N_WT> WT{};
  bool defined = false;
};

// INST 0: every gate evaluated once at its time.  INST 1: trapezoid average
// over the gate (samples at the start, middle and end with weights 1/4, 1/2,
// 1/4).  Any other INST has no rule (defined = false).
GateRule gate_rule(int INST);

struct FitControls {
  int ITMAX = 1;
  float PERT = 0.5f, PCERR = 1.0f, TOL = 1.0e-4f, CUTOFF = 0.0f;
  int NOPULS = 1;
  float OFFTIM = 0.0f;  // ms between pulses
  int IDAT = -1;
  bool every_pulse_flips = false;  // UTEM pulse signs (FitOptions)
  float RAMP = 0.0f;    // s
  float SCALE = 1.0f;   // response scale (RXAREA)
  int IDUM = 1;         // handed to the response, not read
};

// Fits channels 1..N of station i whose IFLAG is 0.
//   SIGMA  on entry the start conductivities, on exit the last iterates;
//   V      observed values;
//   ESUM, DESUM  on exit the modelled value of the last evaluation and its
//          conductivity derivative (sign-corrected for B data);
//   IFLAG  on exit the fit status of each channel.
void APC_INV2(int N, FortranView1<float> SIGMA, FortranView1<const float> V,
              FortranView1<float> ESUM, FortranView1<float> DESUM, FortranView1<int> IFLAG,
              const ForwardGeometry& geo, const FitControls& c, const GateRule& gate,
              FortranView2<const float> CHW, FortranView2<const float> TIMES, int i);

}  // namespace varn::core
