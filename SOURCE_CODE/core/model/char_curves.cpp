#include "core/model/char_curves.hpp"

#include <cmath>

#include "base/constants.hpp"
#include "base/vocabulary.hpp"
#include "core/model/hhs_analytic.hpp"
#include "core/model/station_model.hpp"

namespace varn::core {

namespace {

constexpr float kTauFirst = -5.0f;  // log10 of the earliest normalised time
constexpr float kTauStep = 0.05f;   // grid step in log10 tau

// Time (ms) at which a halfspace of conductivity sigma reaches the normalised
// time 10^tau for the length L.
float time_for(float tau, float L, float sigma) {
  return std::pow(10.0f, tau) * kMu0MsSingle * (L * L) * sigma;
}

// A conductivity whose time for this normalised time lies between 0.01 and
// 100 ms, searched in decades from 0.1 S/m and held within 1e-4..1000 S/m.
// The accepted sigma and the time computed with it belong together; at the
// limits the time may lie outside (0.01, 100).
void find_sigma(float tau, float L, float& sigma, float& t) {
  sigma = 0.1f;
  for (;;) {
    t = time_for(tau, L, sigma);
    if (t >= 100.0f) {
      sigma = sigma / 10.0f;
      if (sigma < 1.0e-5f) {
        sigma = sigma * 10.0f;
        break;
      }
    } else if (t > 0.01f) {
      return;
    } else {
      sigma = sigma * 10.0f;
      if (sigma > 1000.0f) {
        sigma = sigma / 10.0f;
        break;
      }
    }
  }
  t = time_for(tau, L, sigma);
}

}  // namespace

void fill_tau_grid(CoreWorkArrays& w) {
  for (int j = 1; j <= N_TAU; ++j) w.TAU(j) = kTauFirst + kTauStep * static_cast<float>(j - 1);
}

float compress_asinh(float w) {
  if (w == 0.0f) return 0.0f;
  return std::log(std::sqrt(w * w + 1.0f) + std::fabs(w)) * (w / std::fabs(w));
}

bool curves_carry_sign(const ProcessingRequest& r) {
  return is_dbdt(r.IDAT) || !is_in_loop(r.ISURV);
}

void CALC_CHAR2(const ProcessingRequest& r, CoreWorkArrays& w, const LineGeometry& g) {
  w.IXREF.fill(0);
  w.INLOOP.fill(0);
  const bool dbdt = is_dbdt(r.IDAT);
  for (int i = 1; i <= r.NSTN; ++i) {
    // Receiver class and length scale.
    if (is_fixed_loop(r.ISURV)) {
      const float dx = w.COORD(i, 1) - g.XCEN;
      const float dy = w.COORD(i, 2) - g.YCEN;
      w.OFF(i) = std::sqrt(dx * dx + dy * dy);
      w.INLOOP(i) = (std::fabs(dx) <= g.XLEN * 0.5f && std::fabs(dy) <= g.YLEN * 0.5f) ? 1 : 0;
    } else if (g.IDIR == 1) {
      w.OFF(i) = g.DXOFF;
      w.INLOOP(i) = std::fabs(w.OFF(i)) <= g.XLEN * 0.5f ? 1 : 0;
    } else {
      w.OFF(i) = g.DYOFF;
      w.INLOOP(i) = std::fabs(w.OFF(i)) <= g.YLEN * 0.5f ? 1 : 0;
    }

    // A moving loop has station 1's geometry relative to its loop at every
    // station: the others reuse station 1's curves.
    if (i != 1 && is_moving_loop(r.ISURV)) {
      w.IXREF(i) = 1;
      continue;
    }
    const ForwardGeometry f = forward_geometry(r.ISURV, g, w, i);
    if (!f.defined) continue;  // no model geometry: the curves stay zero

    const float L = normalising_length(w, g, i);
    const float abs_off = std::fabs(w.OFF(i));
    const bool inside = w.INLOOP(i) == 1;
    for (int j = 1; j <= N_TAU; ++j) {
      float sigma = 0.0f, t = 0.0f;
      find_sigma(w.TAU(j), L, sigma, t);
      float RESP = 0.0f, DRESP = 0.0f;
      HHS_ANALYTIC_SUB2(f.XC, f.YC, f.SX, f.SY, sigma, f.XR, f.YR, r.RXAREA, t, RESP, DRESP,
                        g.IDIR, r.IDAT, 0.0f);
      // Scaled to be dimensionless.
      float w1, w2;
      if (dbdt && inside) {
        w1 = RESP * L * sigma;
        w2 = DRESP * L * (sigma * sigma);
      } else if (dbdt) {
        w1 = RESP * sigma * abs_off;
        w2 = abs_off * DRESP * (sigma * sigma);
      } else {
        w1 = RESP;
        w2 = sigma * DRESP;
      }
      if (!curves_carry_sign(r)) {
        w.CHARS(i, j, 1) = std::log10(std::fabs(w1));
        w.CHARS(i, j, 2) = std::log10(std::fabs(w2));
      } else {
        w.CHARS(i, j, 1) = compress_asinh(w1);
        w.CHARS(i, j, 2) = compress_asinh(w2);
      }
    }
  }
}

namespace {

// Step in ln t of the difference that confirms the sign of the B field's
// conductivity derivative.  The field is a smooth function of ln t on the
// scale of a tenth and more (the curves' features), so the central
// difference is off by about h^2/6 = 2e-7 of the derivative's own scale.
// The field's corner terms switch to series where their closed forms would
// cancel: their rounding stays below 1e-11 of the field, which the
// difference amplifies by 1/(2h) to 5e-9, and the truncation of the
// late-time series (at most 5e-5 of the field, smooth in t) passes into the
// difference at about its own size.  All are far below the size of any
// point that is not within a hair of a true sign change.
constexpr double kSignCheckLogStep = 1.0e-3;

}  // namespace

int b_field_derivative_sign(const ProcessingRequest& r, const CoreWorkArrays& w,
                            const LineGeometry& g, int i, int j) {
  const ForwardGeometry f = forward_geometry(r.ISURV, g, w, i);
  if (!f.defined) return 0;
  const float L = normalising_length(w, g, i);
  float sigma = 0.0f, t = 0.0f;
  find_sigma(w.TAU(j), L, sigma, t);
  const HhsGeometry geo = make_hhs_geometry(f.XC, f.YC, f.SX, f.SY, f.XR, f.YR);
  if (!geo.finite || !(sigma > 0.0f) || !(t > 0.0f)) return 0;

  // The vertical field of the step-off at delay T (s); the B form's corner
  // sum is -B.
  const double s = sigma;
  const double theta0 = 0.5 * std::sqrt(s * kMu0);
  const auto field = [&](double T) {
    return -hhs_detail::step_off_mutind(geo, theta0 / std::sqrt(T), T, 1.0, s, false);
  };
  // B depends on sigma and t only through sigma / t, so with u = ln t the
  // curve sigma (-dB/dsigma) is dB/du.
  const double T = static_cast<double>(t) * 0.001;
  const double dB =
      field(T * std::exp(kSignCheckLogStep)) - field(T * std::exp(-kSignCheckLogStep));
  if (dB > 0.0) return 1;
  if (dB < 0.0) return -1;
  return 0;
}

}  // namespace varn::core
