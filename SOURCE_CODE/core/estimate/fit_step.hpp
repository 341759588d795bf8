// The pieces of a one-parameter Gauss-Newton fit that the estimators share:
// the data error of an observed value, and the misfit measure and step of one
// or two weighted residuals.
#pragma once

#include <algorithm>
#include <cmath>

#include "base/constants.hpp"
#include "core/model/station_model.hpp"

namespace varn::core {

// Data error of an observed value: PCERR percent of it, and at least half the
// noise level CUTOFF.
inline float data_error(float v, float PCERR, float CUTOFF) {
  return std::max(std::fabs(v) * PCERR / 100.0f, CUTOFF / 2.0f);
}

// The factor 3 - 2|IDAT| that turns the response's conductivity derivative
// into that of the modelled value: 1 for dB/dt (|IDAT| 1), -1 for the B
// field (|IDAT| 2, whose response form is -B).  Formed in floating point, so
// that every 32-bit IDAT gives a defined value (|INT_MIN| is no 32-bit
// integer); for |IDAT| up to 3 it equals the integer formula exactly.
inline float derivative_sign_factor(int IDAT) {
  return 3.0f - 2.0f * std::fabs(static_cast<float>(IDAT));
}

// Normalised time at which the first branch starts a channel of a station
// outside the loop: that of the start conductivity SIG_ST, moved beyond the
// second critical tau C2 (the sign change of the response) when the sign of
// the observed value VOBS puts the channel on the other side of it: a negative
// value starts 0.7 before C2, a positive one halfway from C2 to C3.
inline float branch1_start_tau(float T, float VOBS, float SIG_ST, float off, float C2, float C3) {
  float tau = normalised_tau(T, SIG_ST, off);
  if (VOBS < 0.0f && tau > C2) {
    tau = C2 - kBranchStartBeyond;
  } else if (VOBS > 0.0f && tau < C2) {
    tau = C2 + kBranchStartMidway * (C3 - C2);
  }
  return tau;
}

// One residual of a channel: observed minus modelled value (r), the
// conductivity derivative of the modelled value (g), and the data error (sd).
struct WeightedResidual {
  float r = 0.0f, g = 0.0f, sd = 1.0f;
};

struct StepProposal {
  bool within_error = false;  // the misfit measure is at most 1
  float d = 0.0f;             // the full Gauss-Newton step in conductivity
};

// Misfit measure M and step d of n (1 or 2) residuals, R_k = r_k / sd_k:
//   M = sum R_k^2 (halved when `halve_measure`),
//   d = sum (R_k g_k / sd_k) / sum (g_k / sd_k)^2,
// in single precision.  A data error of 0 (an observed value of 0 with no
// noise floor, or PCERR 0 with CUTOFF 0) asks for that datum to be matched
// exactly: it takes infinite weight, so the measure is within the error only
// when every such residual is exactly 0 (and the others are within their
// errors), and the step is the Gauss-Newton step of those residuals alone,
// sum r g / sum g^2 -- the limits of the weighted forms, which would divide 0
// by 0 there.  Weighted sums that overflow single precision (data errors
// below about 1e-19) are formed again in double precision.
inline StepProposal gauss_newton_step(const WeightedResidual* res, int n, bool halve_measure) {
  StepProposal p;
  bool exact_only = false;
  for (int k = 0; k < n; ++k) exact_only = exact_only || !(res[k].sd > 0.0f);
  if (exact_only) {
    bool matched = true;
    float M = 0.0f, num = 0.0f, den = 0.0f;
    for (int k = 0; k < n; ++k) {
      if (res[k].sd > 0.0f) {
        const float R = res[k].r / res[k].sd;
        M = M + R * R;
      } else {
        matched = matched && res[k].r == 0.0f;
        num = num + res[k].r * res[k].g;
        den = den + res[k].g * res[k].g;
      }
    }
    if (halve_measure) M = 0.5f * M;
    p.within_error = matched && M <= 1.0f;
    p.d = den > 0.0f ? num / den : 0.0f;
    return p;
  }
  float M = 0.0f, u = 0.0f, D = 0.0f;
  for (int k = 0; k < n; ++k) {
    const float R = res[k].r / res[k].sd;
    const float a = res[k].g / res[k].sd;
    M = M + R * R;
    u = u + R * res[k].g / res[k].sd;
    D = D + a * a;
  }
  if (halve_measure) M = 0.5f * M;
  p.within_error = M <= 1.0f;
  p.d = u / D;
  if (!std::isfinite(p.d)) {
    double ud = 0.0, Dd = 0.0;
    for (int k = 0; k < n; ++k) {
      const double sd = res[k].sd;
      ud += (static_cast<double>(res[k].r) / sd) * res[k].g / sd;
      Dd += (res[k].g / sd) * (res[k].g / sd);
    }
    p.d = static_cast<float>(ud / Dd);
  }
  return p;
}

}  // namespace varn::core
