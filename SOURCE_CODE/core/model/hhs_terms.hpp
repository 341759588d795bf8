// The step-off response of a horizontal rectangular loop on a homogeneous
// halfspace at a surface receiver, as a signed sum of corner terms: the
// vertical field B (corner term G) or its time derivative (corner term F1) at
// one delay after an abrupt switch-off, and the conductivity derivative of
// either, in double precision.  HHS_ANALYTIC_SUB2 (hhs_analytic.hpp) turns
// these sums into the response of a ramped switch-off.
#pragma once

namespace varn::core {

namespace hhs_detail {

// Offset of the receiver from one loop side line: s, s^2 and s^3 (m, m^2,
// m^3), and whether the dB/dt term with s across its side takes its closed
// form (|s| >= 1 m).
struct OffsetGeometry {
  double s = 0.0, ss = 0.0, s3 = 0.0;
  bool f1_closed_form = false;
};

// One corner of the loop seen from the receiver: r2 = x^2 + y^2 of its
// offsets, r = sqrt(r2), and rr = r*r (which the B term uses; it may differ
// from r2 in the last bit).
struct CornerGeometry {
  double r2 = 0.0, r = 0.0, rr = 0.0;
};

// One term f(a, b) of the corner sum: which offsets are a and b and which
// corner they meet at, and every factor of the terms that depends on a and b
// alone, formed with the operations the term's formula applies to them.
struct TermGeometry {
  int ia = 0, ib = 0, ic = 0;  // offsets a, b and corner (indices below)
  double a = 0.0, b = 0.0, r = 0.0;
  double aa = 0.0, a3 = 0.0;   // a*a, a*a*a
  bool f1_closed_form = false;  // |a| >= 1 m
  // F1, closed form: ((a^2/r2 + 2)/a^3)(b/r), a^3 sqrt(pi), a^2/r2.
  double f1_q = 0.0, a3_sqrt_pi = 0.0, aa_over_r2 = 0.0;
  // F1, first-order form: a/4, -3b, b' = max(0.001, |b|), b'b^2, b^2, 3/b^2.
  double a_quarter = 0.0, m3b = 0.0, bp = 0.0, bp_b2 = 0.0, b2 = 0.0, three_over_b2 = 0.0;
  // G: |b|, 2a^2, a^2/rr, b/r, (2b/sqrt(pi))(a^2/rr), -16ab.
  double abs_b = 0.0, two_aa = 0.0, aa_over_rr = 0.0, b_over_r = 0.0, g3 = 0.0, m16ab = 0.0;
};

}  // namespace hhs_detail

// What the response of one receiver to one loop needs that depends on neither
// the conductivity nor the time: the receiver's offsets from the four side
// lines (XS1 = XR - XC + SX/2, YS1 = YR - YC + SY/2, XS2 = XR - XC - SX/2,
// YS2 = YR - YC - SY/2, in double precision), the four corners and the eight
// terms of the corner sum.  A fit evaluates the response thousands of times
// for one station; it builds this once for the station.
struct HhsGeometry {
  bool finite = false;  // every coordinate finite (else the response is 0)
  double XS1 = 0.0, YS1 = 0.0, XS2 = 0.0, YS2 = 0.0;
  hhs_detail::OffsetGeometry off[4];     // XS1, YS1, XS2, YS2
  hhs_detail::CornerGeometry corner[4];  // (XS1,YS1), (XS2,YS1), (XS2,YS2), (XS1,YS2)
  hhs_detail::TermGeometry term[8];      // in the order of the corner sum
};

// The corner terms and sums, in double precision.  A, B are the receiver's
// offsets from a loop side (A across it, B along it), THETA = sqrt(mu0 SIGMA /
// (4 T)) (1/m), T the delay (s).
namespace hhs_detail {

inline constexpr double kSqrtPi = 1.7724538509055159;
inline constexpr double kTwoPi = 6.283185307179586;
inline constexpr double kFifteenSqrtPi = 26.586807763582737;
inline constexpr double kBScale = 0.05;        // 1e6 mu0 / (8 pi): B-form corner sum to uT/A
inline constexpr double kF1Guard = 0.001;      // m, floor of |B| in the small-|A| form of F1
inline constexpr double kF1RegimeLimit = 1.0;  // m, F1 switches form at |A| = 1
inline constexpr double kGSmallArgument = 0.01;
// Below this |B| THETA, the small-|A| form of F1 is summed from its series.
inline constexpr double kF1SmallBeta = 0.3;
// Below this |A| THETA, G uses its expansion in A THETA (see hhs_terms.cpp).
inline constexpr double kGSmallAlpha = 0.08;

// The geometry of a receiver with these offsets from the four side lines;
// finite says whether all four are finite.
HhsGeometry geometry_of_offsets(double XS1, double YS1, double XS2, double YS2);

// dB/dt corner term.
double F1(double A, double B, double THETA);
// B corner term; 0 for A = 0 (its limit: the term is odd in A).
double G(double A, double B, double THETA);
// Conductivity derivatives of the corner terms (see DZDSIG for the scaling).
double DFDSIG(double A, double B, double THETA, double T);
double DGDSIG(double A, double B, double THETA);

// Signed corner sums; the data type selects the form (is_dbdt, any 32-bit
// IDAT): |IDAT| = 1 the dB/dt form, any other value the B form.
// MUTIND: SCALE/(2 pi SIGMA) S[F1] for |IDAT| = 1, else 0.05 S[G].  DZDSIG: SCALE/(2 pi SIGMA) S[DFDSIG] for |IDAT| = 1 (the
// derivative of MUTIND without its 1/SIGMA factor), else 1e6/(2 pi SIGMA)
// S[DGDSIG] (the derivative of MUTIND).
double MUTIND(double XS1, double YS1, double XS2, double YS2, double THETA, double SCALE,
              double SIGMA, int IDAT);
double DZDSIG(double XS1, double YS1, double XS2, double YS2, double THETA, double SCALE,
              double SIGMA, double T, int IDAT);

// B-form MUTIND while the current is on (the limit THETA -> infinity): the
// static field of the loop, corner terms -2B/(A r), 0 for A = 0.
double MUTIND_STATIC(double XS1, double YS1, double XS2, double YS2);

// MUTIND and DZDSIG of a geometry at the delay T (s), THETA = sqrt(mu0 SIGMA
// / (4 T)), in the dB/dt form (dbdt) or the B form: the same values as the
// two functions above with the geometry's offsets, sharing the time's erf and
// exp values between the two sums.
struct Sums {
  double mutind, dzdsig;
};
Sums step_off_sums(const HhsGeometry& geo, double THETA, double T, double SCALE, double SIGMA,
                   bool dbdt);
// MUTIND alone.
double step_off_mutind(const HhsGeometry& geo, double THETA, double T, double SCALE,
                       double SIGMA, bool dbdt);

}  // namespace hhs_detail
}  // namespace varn::core
