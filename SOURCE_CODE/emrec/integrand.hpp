// Horizontal field of a rectangular loop on a halfspace: the kernel of the
// line integrals along the loop sides, and the Romberg integrator that
// integrates it along one side.
//
// A current element at distance c from a receiver on the surface of a
// halfspace of conductivity sigma contributes, at delay t after switch-off,
// a horizontal field whose kernel is e^(-x) I1(x) / (2 pi c^2), with
// x = (theta c)^2 / 2 and theta = sqrt(mu0 sigma / (4 t)); its time and
// conductivity derivatives follow from d/dx[e^(-x) I1(x)] = e^(-x)(I0 - I1 -
// I1/x).  The horizontal components of the halfspace model (s_halfspace.hpp)
// are sums of four such integrals.
#pragma once

#include "emrec/emrec_state.hpp"

namespace varn::emrec {

// What the kernel reads from the evaluation that integrates it.
struct IntegrandContext {
  double theta = 0.0;  // diffusion parameter of the delay being evaluated, 1/m
  double x0 = 0.0;     // receiver offset from the loop centre in the current pass, m
  double y0 = 0.0;
  double a = 0.0;      // half loop sides, m
  double b = 0.0;
  double sigma = 0.0;  // conductivity, S/m
};

// Sides of the loop: 1 at y = +b, 2 at x = +a, 3 at y = -b, 4 at x = -a.
// Kinds of kernel:
inline constexpr int KIND_B = -1;        // B field
inline constexpr int KIND_DBDT = -2;     // minus the time derivative of KIND_B
inline constexpr int KIND_B_DSIG = -3;   // conductivity derivative of KIND_B
inline constexpr int KIND_DBDT_DSIG = -4;  // minus the conductivity derivative of KIND_DBDT

struct Switch {
  int side = 0;
  int kind = 0;
};

// Exponentially scaled modified Bessel functions e^(-x) I0(x), e^(-x) I1(x)
// for x >= 0, by branches:
//   x > 700        Abramowitz and Stegun 9.8.2 / 9.8.4 (|error| < 2.2e-7
//                  relative; there the asymptotic series below is exact to
//                  double precision, so the switch costs single precision);
//   x = 0          both 0;
//   0 < x <= 18    power series to 1e-15 relative;
//   18 < x <= 700  asymptotic series (A and S 9.7.1), 12 terms below 35,
//                  9 below 50, 7 beyond.
// A NaN argument gives 0 for both.
void scaled_bessel_i0_i1(double x, double& I0s, double& I1s);

// INTEGRAND: the kernel of kind SWITCH.kind at position s (m) along side
// SWITCH.side, delay t (s).  A receiver exactly on the side (distance 0) and a
// side outside 1..4 are evaluated at a distance of 0.075 m.  A kind outside
// -1..-4 gives 0.  Kinds -3 and -4 need sigma > 0 and x > 0.
double INTEGRAND(double s, double t, Switch SWITCH, const IntegrandContext& ctx);

// QROMB: the integral of INTEGRAND over s from s1 to s2, by Romberg's method
// on trapezoid refinements with polynomial extrapolation to zero step (five
// points, from the fifth refinement on), to 1 % relative.  After ten
// refinements without convergence the last extrapolation is returned and
// st.QROMB_IERR is set to QROMB_NOT_CONVERGED.
double QROMB(double s1, double s2, double t, Switch SWITCH, const IntegrandContext& ctx,
             EmrecState& st);

// The same integrals for up to four kinds along one side at once: the kinds
// share the Bessel values at every node, and each kind stops at the
// refinement where its own QROMB would stop, so result[k] equals
// QROMB(s1, s2, t, {side, kinds[k]}, ctx, st) exactly.
void QROMB_KINDS(double s1, double s2, double t, int side, const int* kinds, int nkinds,
                 const IntegrandContext& ctx, EmrecState& st, double* result);

}  // namespace varn::emrec
