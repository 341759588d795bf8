// Shared set-up of the halfspace-module tests: the module state at process
// start with one loop, receiver and halfspace loaded.
#pragma once

#include <cmath>

#include "core/base/constants.hpp"
#include "emrec/emrec_state.hpp"

namespace varn::emrec::test {

struct Model {
  double a = 100.0, b = 100.0;    // half loop sides, m
  double x0 = 0.0, y0 = 0.0;      // receiver offset from the loop centre, m
  double sigma = 0.01;            // S/m
  double ramp = 0.0;              // s
  double resp_norm = 1.0;         // m^2
};

// Resets the module to its process-start state and loads the model.
inline EmrecState& load(const Model& m) {
  EmrecState& st = emrec_state();
  st = EmrecState{};
  st.HALF_X = m.a;
  st.HALF_Y = m.b;
  st.RX_DX = m.x0;
  st.RX_DY = m.y0;
  st.SIG_HS = m.sigma;
  st.RAMP_LEN = m.ramp;
  st.RESP_NORM = m.resp_norm;
  return st;
}

// theta = sqrt(mu0 sigma / (4 t)) and its inverse in t.
inline double theta_of(double sigma, double t) { return std::sqrt(kMu0 * sigma / (4.0 * t)); }
inline double time_of(double sigma, double theta) { return kMu0 * sigma / (4.0 * theta * theta); }

inline double rel_diff(double a, double b) {
  const double s = std::max(std::fabs(a), std::fabs(b));
  return s == 0.0 ? 0.0 : std::fabs(a - b) / s;
}

}  // namespace varn::emrec::test
