// HHS_ANALYTIC_SUB2: the response of a switch-off from the step-off corner
// sums (hhs_terms.cpp).
//
// An abrupt switch-off, or a ramp shorter than a tenth of the delay, takes
// one step-off evaluation at the delay.  A ramp is the superposition of small
// step-offs spread over its length, so its response is the mean of the
// step-off response over the window [t - ramp/2, t + ramp/2]: a trapezoid
// rule where the window lies after switch-off, and, where it starts at or
// before switch-off, the static field of the current still on plus the
// integral of the step-off response after it.  The results come back in
// single precision, scaled to uV/A and pT/A.
#include "core/model/hhs_analytic.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>

#include "base/constants.hpp"
#include "base/vocabulary.hpp"

namespace varn::core {
namespace hhs_detail {

int ramp_point_count(double E, double RAMP) {
  // RAMP 0 with E > 0 (never below 1e-48 s from a single-precision TIME):
  // RAMP < E/10 holds without forming E/10.
  if (RAMP == 0.0) return 1;
  if (RAMP < E / 10.0) return 1;
  if (RAMP < E / 3.0) return 3;
  // nint(RAMP/E) + 3 exceeds the largest rule from RAMP/E = 998.5 on; the
  // test is made in floating point, before any conversion to int.
  const double q = RAMP / E;
  if (!(q < kMaxRampPoints - 2.5)) return kMaxRampPoints;
  return static_cast<int>(std::round(q)) + 3;
}

}  // namespace hhs_detail

namespace {

using namespace hhs_detail;

// Accumulators of one call: K collects -MUTIND, D collects DZDSIG, each
// weighted.
struct Accumulator {
  double K = 0.0;
  double D = 0.0;
};

// One step-off evaluation at delay t > 0 with weight w.
void add_evaluation(Accumulator& acc, double w, double t, double theta0, const HhsGeometry& geo,
                    double SCALE, double SIGMA, bool dbdt) {
  const Sums s = step_off_sums(geo, theta0 / std::sqrt(t), t, SCALE, SIGMA, dbdt);
  acc.K = acc.K - w * s.mutind;
  acc.D = acc.D + w * s.dzdsig;
}

// Window [E, E + ramp] with E <= 0: it starts at or before switch-off.  A
// linear ramp is the superposition of small step-offs spread over its length;
// the part of the window at delays <= 0 is current not yet switched off,
// which contributes its static field to B and nothing to dB/dt.  With H(t)
// the B-form MUTIND of the step-off, H(0+) its static value and Tend = E +
// ramp, and p_on = -E/ramp the share of the window before switch-off, the
// window means are
//   B:     MUTIND = p_on H(0+) + I / ramp,  I = integral of H over (0, Tend],
//   dB/dt: MUTIND = SCALE 1e-6 (H(Tend) - H(0+)) / ramp,
// the second because the dB/dt form is 1e-6 dH/dt per unit area.  H depends
// on sigma and t only through sigma/t, so dI/dsigma = (I - Tend H(Tend)) /
// sigma.  Neither needs the step-off response at delays near 0, where the
// first-order F1 of receivers within a metre of a side grows without bound.
// I is the midpoint rule in u, t = Tend u^2, which smooths the sqrt(t)
// approach of B to its static value near a wire and places no node at t = 0.
void add_window_from_switch_off(Accumulator& acc, double E, double ramp, double theta0,
                                const HhsGeometry& geo, double SCALE, double SIGMA, bool dbdt) {
  const double Tend = E + ramp;
  const double h_static = MUTIND_STATIC(geo.XS1, geo.YS1, geo.XS2, geo.YS2);
  if (!(Tend > 0.0)) {
    // Current on over the whole window (or an abrupt switch-off at t <= 0).
    if (!dbdt) acc.K = -h_static;
    return;
  }
  const double p_on = -E / ramp;  // share of the window before switch-off
  // The B form's sums at the end of the window (the dB/dt form is taken from
  // them).
  const Sums end = step_off_sums(geo, theta0 / std::sqrt(Tend), Tend, 1.0, SIGMA, false);
  const double h_end = end.mutind;
  if (dbdt) {
    const double K = SCALE * 1.0e-6 * (h_end - h_static) / ramp;
    const double dK = SCALE * 1.0e-6 * end.dzdsig / ramp;
    // Stored so that the final dB/dt step (K = -K, D = D - K/SIGMA) gives K, dK.
    acc.K = -K;
    acc.D = dK + K / SIGMA;
    return;
  }
  const int M = kClippedRampPoints;
  double I = 0.0;
  for (int j = 1; j <= M; ++j) {
    const double u = (j - 0.5) / M;
    const double t = Tend * u * u;
    const double h = step_off_mutind(geo, theta0 / std::sqrt(t), t, 1.0, SIGMA, false);
    I = I + (2.0 * Tend * u / M) * h;
  }
  acc.K = -(p_on * h_static + I / ramp);
  acc.D = (I - Tend * h_end) / (SIGMA * ramp);
}

// single(x) * 1e6f, saturated at the largest float: a double beyond the
// float range has no float value (converting it is undefined), and a result
// that large only comes from extreme arguments (a conductivity near 0 at the
// earliest times).
float to_output(double x) {
  constexpr double kMax = std::numeric_limits<float>::max();
  if (std::fabs(x) > kMax) x = std::copysign(kMax, x);
  const float y = static_cast<float>(x) * 1.0e6f;
  return std::isinf(y) ? std::copysign(std::numeric_limits<float>::max(), y) : y;
}

bool all_finite(std::initializer_list<float> values) {
  for (float v : values) {
    if (!std::isfinite(v)) return false;
  }
  return true;
}

// The geometry of the last call on this thread, reused while the loop and
// receiver stay the same (the curves and the critical times of a station
// evaluate hundreds of times with one geometry).  Keyed by the bit patterns of
// the six coordinates.
struct GeometryCache {
  std::array<std::uint32_t, 6> key{};
  bool valid = false;
  HhsGeometry geo;

  const HhsGeometry& get(float XC, float YC, float SX, float SY, float XR, float YR) {
    const std::array<std::uint32_t, 6> k = {
        std::bit_cast<std::uint32_t>(XC), std::bit_cast<std::uint32_t>(YC),
        std::bit_cast<std::uint32_t>(SX), std::bit_cast<std::uint32_t>(SY),
        std::bit_cast<std::uint32_t>(XR), std::bit_cast<std::uint32_t>(YR)};
    if (!valid || k != key) {
      geo = make_hhs_geometry(XC, YC, SX, SY, XR, YR);
      key = k;
      valid = true;
    }
    return geo;
  }
};

}  // namespace

HhsGeometry make_hhs_geometry(float XC, float YC, float SX, float SY, float XR, float YR) {
  if (!all_finite({XC, YC, SX, SY, XR, YR})) return HhsGeometry{};  // finite = false
  return geometry_of_offsets(static_cast<double>(XR) - XC + static_cast<double>(SX) / 2.0,
                             static_cast<double>(YR) - YC + static_cast<double>(SY) / 2.0,
                             static_cast<double>(XR) - XC - static_cast<double>(SX) / 2.0,
                             static_cast<double>(YR) - YC - static_cast<double>(SY) / 2.0);
}

void HHS_ANALYTIC_SUB2(float XC, float YC, float SX, float SY, float SIGMA, float XR, float YR,
                       float SCALE, float TIME, float& RESP, float& DRESP, int /*IDUM*/,
                       int IDAT, float RAMP) {
  thread_local GeometryCache cache;
  HHS_ANALYTIC_SUB2(cache.get(XC, YC, SX, SY, XR, YR), SIGMA, SCALE, TIME, RESP, DRESP, IDAT,
                    RAMP);
}

void HHS_ANALYTIC_SUB2(const HhsGeometry& geo, float SIGMA, float SCALE, float TIME, float& RESP,
                       float& DRESP, int IDAT, float RAMP) {
  RESP = 0.0f;
  DRESP = 0.0f;
  // No halfspace to model: leave the zero response, which callers read as
  // "no fit".  (sqrt of a negative conductivity, 1/sigma of a zero one.)
  if (!geo.finite || !all_finite({SIGMA, SCALE, TIME, RAMP}) || !(SIGMA > 0.0f)) return;
  const bool dbdt = is_dbdt(IDAT);
  const double sigma = SIGMA;
  const double scale = SCALE;

  const double theta0 = 0.5 * std::sqrt(sigma * kMu0);
  const double t = static_cast<double>(TIME) * 0.001;
  // A negative ramp is an abrupt switch-off: for t > 0 that is what the
  // single-evaluation rule gives it anyway.
  const double ramp = std::max(static_cast<double>(RAMP), 0.0);
  const double E = t - ramp / 2.0;  // start of the window, s after switch-off

  Accumulator acc;
  if (E > 0.0) {
    const int N = ramp_point_count(E, ramp);
    if (N == 1) {
      // Short ramp (below a tenth of E): one evaluation at t.
      add_evaluation(acc, 1.0, t, theta0, geo, scale, sigma, dbdt);
    } else {
      // Trapezoid rule on N points over [E, E + ramp]: weights 1/(N-1)
      // inside, 1/(2(N-1)) at the ends, summing to 1 (the window mean).
      const double h = ramp / (N - 1);
      const double w_inner = 1.0 / (N - 1);
      const double w_end = 1.0 / (2 * (N - 1));
      for (int i = 1; i <= N; ++i) {
        const double ti = E + (i - 1) * h;
        const double w = (i == 1 || i == N) ? w_end : w_inner;
        add_evaluation(acc, w, ti, theta0, geo, scale, sigma, dbdt);
      }
    }
  } else {
    add_window_from_switch_off(acc, E, ramp, theta0, geo, scale, sigma, dbdt);
  }

  double K = acc.K;
  double D = acc.D;
  if (dbdt) {
    K = -K;
    D = D - K / sigma;
  }
  RESP = to_output(K);
  DRESP = to_output(D);
}

}  // namespace varn::core
