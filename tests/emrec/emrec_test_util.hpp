// Shared set-up of the halfspace-module tests: the module state at process
// start with one loop, receiver and halfspace loaded.
#pragma once

#include <algorithm>
#include <cmath>

#include "base/constants.hpp"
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

// Vertical static field (T/A) of the loop at a point of its plane, by
// Biot-Savart summed over 20000 elements per side (midpoint rule; the
// points below keep 10 m from the wire, where this is good to 1e-8).
inline double biot_savart_bz(double a, double b, double x, double y) {
  const double vx[5] = {-a, a, a, -a, -a};
  const double vy[5] = {-b, -b, b, b, -b};
  const int n = 20000;
  double bz = 0.0;
  for (int k = 0; k < 4; ++k) {
    const double dx = (vx[k + 1] - vx[k]) / n, dy = (vy[k + 1] - vy[k]) / n;
    for (int i = 0; i < n; ++i) {
      const double px = vx[k] + (i + 0.5) * dx, py = vy[k] + (i + 0.5) * dy;
      const double rx = x - px, ry = y - py;
      const double r = std::hypot(rx, ry);
      bz += (dx * ry - dy * rx) / (r * r * r);
    }
  }
  return 1e-7 * bz;
}

inline double rel_diff(double a, double b) {
  const double s = std::max(std::fabs(a), std::fabs(b));
  return s == 0.0 ? 0.0 : std::fabs(a - b) / s;
}

}  // namespace varn::emrec::test
