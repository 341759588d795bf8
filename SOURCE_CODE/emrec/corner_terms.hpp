// Vertical field of a rectangular loop on a halfspace: the closed-form corner
// terms of the halfspace model (s_halfspace.hpp) and their signed sum.
//
// The loop has half sides a, b and its corners at (+-a, +-b); the receiver
// sits at (x0, y0) from the loop centre.  With theta = sqrt(mu0 sigma / (4 t))
// the vertical field at delay t after switch-off is the signed sum over the
// corners of terms g(p, q), p the receiver's offset across a loop side and q
// its offset along it to the corner:
//
//   S[g] = g(Y+,X+) - g(Y+,X-) + g(X-,Y-) - g(X-,Y+) + g(Y-,X-) - g(Y-,X+)
//        + g(X+,Y+) - g(X+,Y-),   X+- = x0 +- a, Y+- = y0 +- b.
//
// The horizontal components are line integrals along the sides instead
// (integrand.hpp).
#pragma once

namespace varn::emrec {

// Corner terms of the vertical field (p across a loop side, q along it to a
// corner, m; theta in 1/m; t in s).  F: vertical B per unit current, up to
// the sign of the corner sum; DF: its counterpart of dB/dt (times 2 pi
// sigma); FDS, DFDS: conductivity derivatives (FDS times 2 pi sigma).
namespace halfspace_detail {

inline constexpr double kPi = 3.141592653589793;
inline constexpr double kSqrtPi = 1.7724538509055159;
// Corner terms switch to their first-order form in p within 1 m of a side
// line, where the closed form cancels; below 1 mm along the side the
// first-order form is 0 (its limit, odd in q).
inline constexpr double kFirstOrderLimit = 1.0;  // m
inline constexpr double kAlongSideGuard = 0.001;  // m

// erf by its power series for |z| < 3.5 (to 1e-15 relative) and its
// asymptotic series (13 terms) beyond.
double erf_series(double z);
// erf_series of n <= 8 arguments at once (out[i] = erf_series(z[i])).
void erf_series_batch(const double* z, int n, double* out);

double F(double p, double q, double theta);
double DF(double p, double q, double theta);
double FDS(double p, double q, double theta);
double DFDS(double p, double q, double theta, double t);
// The limit of F as theta -> infinity: the loop's static field, -mu0 q / (4
// pi p sqrt(p^2 + q^2)), 0 for p = 0.
double F_static(double p, double q);

// The vertical components at delay t (theta that of t, sigma the
// conductivity), in T/A (B) and T/s/A (minus dB/dt), and their conductivity
// derivatives: B and its derivative when want_b, dB/dt and its derivative
// when want_dt; components not wanted are 0.  The exponentials and error
// functions of the four offsets and four corners are shared by the eight
// terms.
struct VerticalField {
  double bz = 0.0, bzdc = 0.0, bzdt = 0.0, bzdtdc = 0.0;
};
VerticalField vertical_field(double t, double theta, double x0, double y0, double a, double b,
                             double sigma, bool want_b, bool want_dt);

// Bz of the loop's static field (current on) at (x0, y0): -S[F_static].
double static_bz(double x0, double y0, double a, double b);

}  // namespace halfspace_detail
}  // namespace varn::emrec
