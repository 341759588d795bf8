// How far a fitted conductivity of a synthetic halfspace line may lie from
// the halfspace: a fit ends once its model is within PCERR percent of the
// datum, so the tolerance follows from the datum's sensitivity to the
// conductivity at the truth.
#pragma once

#include <cmath>
#include <cstddef>

#include "support/synthetic_line.hpp"

namespace varn::test_support {

// Loop centre and receiver of one station in the frame its synthetic data
// were made in (fill_fixed_loop_line: the loop's first vertex at the origin;
// fill_moving_loop_line: the loop centre at the origin).
struct StationFrame {
  float xc, yc, xr, yr;
};

// The channel value of gate k at conductivity sigma (S/m), as the fits model it.
inline float modelled_gate(const HalfspaceLine& line, const Gates& g, std::size_t k, double sigma,
                           const StationFrame& f) {
  HalfspaceLine h = line;
  h.sigma = sigma;
  return model_value(h, f.xc, f.yc, f.xr, f.yr, g.t[k], g.w[k]);
}

// Relative tolerance of the conductivity of gate k: within PCERR percent of
// the datum leaves the conductivity within (1 - PCERR/100)^(-1/|S|) - 1 of
// the truth, S = d ln V / d ln sigma the datum's sensitivity at the truth;
// 10 % on top for the curvature of ln V.
inline double gate_tolerance(const HalfspaceLine& line, const Gates& g, std::size_t k,
                             const StationFrame& f) {
  const double h = 0.01;
  const double up = modelled_gate(line, g, k, line.sigma * (1.0 + h), f);
  const double down = modelled_gate(line, g, k, line.sigma * (1.0 - h), f);
  const double S = std::log(up / down) / std::log((1.0 + h) / (1.0 - h));
  return 1.1 * (std::pow(1.0 - line.PCERR / 100.0, -1.0 / std::fabs(S)) - 1.0);
}

// The gate (0-based) whose time is t ms, to a part in 1e5 (the B editor hands
// on times through their logarithm); g.t.size() when t lies between gates.
inline std::size_t gate_at(const Gates& g, float t) {
  std::size_t gate = g.t.size();
  for (std::size_t q = 0; q < g.t.size(); ++q) {
    if (std::fabs(t / g.t[q] - 1.0f) < 1.0e-5f) gate = q;
  }
  return gate;
}

}  // namespace varn::test_support
