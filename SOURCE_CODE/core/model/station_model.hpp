// What the halfspace model of one station needs: its normalising length and
// the loop/receiver geometry handed to the analytic response.
#pragma once

#include <cmath>

#include "base/vocabulary.hpp"
#include "core/core_work.hpp"
#include "core/processing_request.hpp"

namespace varn::core {

// Length L(i) of the normalised time tau = t / (mu0 sigma L^2): the receiver's
// distance scale OFF(i) outside the loop; inside it the loop side across the
// dominant offset direction (YLEN for IDIR 1, XLEN for IDIR 2).
inline float normalising_length(int inloop, float off, int IDIR, float XLEN, float YLEN) {
  if (inloop == 0) return off;
  return IDIR == 1 ? YLEN : XLEN;
}

inline float normalising_length(const CoreWorkArrays& w, const LineGeometry& g, int i) {
  return normalising_length(w.INLOOP(i), w.OFF(i), g.IDIR, g.XLEN, g.YLEN);
}

// log10 of the normalised time of a channel at time t_ms (ms) on a halfspace
// of conductivity sigma (S/m), in single precision with mu0 = 1.2566371e-6.
inline float normalised_tau(float t_ms, float sigma, float L) {
  return std::log10(t_ms * 0.001f / (sigma * kMu0Single * (L * L)));
}

// The inverse: the conductivity (S/m) at which a channel of time t_ms has the
// normalised time 10^tau for the length L.
inline float sigma_for_tau(float t_ms, float tau, float L) {
  return t_ms * 0.001f / (std::pow(10.0f, tau) * kMu0Single * (L * L));
}

// Loop and receiver as the analytic response sees them.  A fixed loop
// (ISURV 1) uses the loop centre and each station's receiver; a moving loop
// (ISURV 2, 3, 5) has the same geometry relative to its loop at every
// station: centre (0, 0) and station 1's receiver offset.
struct ForwardGeometry {
  float XC = 0.0f, YC = 0.0f, SX = 0.0f, SY = 0.0f, XR = 0.0f, YR = 0.0f;
  bool defined = false;  // false for survey types without a model geometry
};

inline ForwardGeometry forward_geometry(int ISURV, const LineGeometry& g,
                                        const CoreWorkArrays& w, int i) {
  ForwardGeometry f;
  f.SX = g.XLEN;
  f.SY = g.YLEN;
  if (is_fixed_loop(ISURV)) {
    f.XC = g.XCEN;
    f.YC = g.YCEN;
    f.XR = w.COORD(i, 1);
    f.YR = w.COORD(i, 2);
    f.defined = true;
  } else if (keeps_receiver_offset(ISURV)) {
    f.XR = g.DXOFF;
    f.YR = g.DYOFF;
    f.defined = true;
  }
  return f;
}

// Sign of a value as +1 or -1, or 0 when it has none (zero or not a
// number).  Decided in floating point: v / |v| is never formed as an integer.
inline int sign_of(float v) {
  if (v > 0.0f) return 1;
  if (v < 0.0f) return -1;
  return 0;
}

}  // namespace varn::core
