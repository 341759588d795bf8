// Closed-form transient response of a rectangular loop on a homogeneous
// halfspace (vertical field at a surface receiver), and its conductivity
// derivative.
//
// The field of the loop is the signed sum of one term per corner and side,
// f(a, b), a being the receiver's offset across a side and b its offset along
// it to a corner:
//
//   S[f] = f(YS1,XS1) - f(YS1,XS2) + f(XS2,YS2) - f(XS2,YS1)
//        + f(YS2,XS2) - f(YS2,XS1) + f(XS1,YS1) - f(XS1,YS2)
//
// with f = F1 for dB/dt and f = G for B; theta = sqrt(mu0 sigma / (4 t)) sets
// the diffusion length 1/theta.  The two forms are tied by dG/dtheta =
// -2 F1 / theta^3, so d/dt of the B response is the dB/dt response.
//
// Evaluation order.  All arithmetic is double precision, operation by
// operation as the formulas read (a^2 theta^2 is (a*a)*(theta*theta), theta^4
// is t2*t2).  Every corner term needs exp(-s^2 theta^2) and erf(theta s) of
// its offsets and erf(theta r), exp(-theta^2 r^2) of its corner; the eight
// terms share four offsets and four corners, so these are computed once per
// delay time (CornerFrame) and handed to the terms.  A term evaluated alone
// (F1, G, ... below) builds the same values with the same operations, so the
// sums are bit for bit the sums of the stand-alone terms.
#include "core/model/hhs_analytic.hpp"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>

#include "core/base/constants.hpp"

namespace varn::core {
namespace hhs_detail {
namespace {

// erf and exp of one corner: r2 = a^2 + b^2 and r = sqrt(r2) as F1 forms
// them (the same value whichever offset is a); G forms its exponent from r*r.
struct Corner {
  double r2;
  double r;
  double erf_r;   // erf(theta r)
  double exp_r2;  // exp(-theta^2 r2)   (F1)
  double exp_rr;  // exp(-(r*r) theta^2) (G; B form only)
};

Corner make_corner(double a, double b, double theta, double t2, bool need_g) {
  Corner c;
  c.r2 = a * a + b * b;
  c.r = std::sqrt(c.r2);
  c.erf_r = std::erf(theta * c.r);
  c.exp_r2 = std::exp(-(t2 * c.r2));
  c.exp_rr = need_g ? std::exp(-((c.r * c.r) * t2)) : 0.0;
  return c;
}

// exp(-s^2 theta^2) and erf(theta s) of one offset.
struct Offset {
  double e;
  double f;
};

Offset make_offset(double s, double theta, double t2) {
  return {std::exp(-((s * s) * t2)), std::erf(theta * s)};
}

double f1_small_beta(double a, double beta, double t2);

// ---------------------------------------------------------------------------
// F1: dB/dt corner term.
//
// |a| >= 1 m: the closed form.  |a| < 1 m: its first-order expansion in a,
// which avoids the cancellation of the closed form (terms of order 1/a^3
// cancelling to order a) near a side line; the switch is by |a| alone.  The
// first-order form carries a relative error of order (a theta)^2 while
// a theta is small; where a theta nears 1 it is far off (0.99 against 0.52 at
// a = 1-, b = 3, theta = 1) and at earlier times it grows like a theta^4.
double f1_kernel(double a, double b, double theta, double t2, const Offset& oa, const Offset& ob,
                 const Corner& c) {
  if (std::fabs(a) >= kF1RegimeLimit) {
    const double a3 = a * a * a;
    return ((a * a / c.r2 + 2.0) / a3) * (b / c.r) * c.erf_r -
           (2.0 * (a * a * t2 + 1.0) / a3) * oa.e * ob.f -
           (2.0 * theta * b / (a3 * kSqrtPi)) * (a * a / c.r2) * c.exp_r2;
  }
  // The first-order form divides 0 by 0 at b = 0; the term is odd in b and
  // has the factor a, and tends to 0 as b -> 0, so its value there is 0.
  if (b == 0.0) return 0.0;
  // For small |b| theta the bracket is a difference of terms of order
  // 1/(b theta)^3 that cancel to order b theta: it loses about
  // log10(1/(b theta)^4) digits, and for |b| below the 1 mm floor the floor
  // breaks the cancellation altogether (values off by many orders within a
  // millimetre of a corner line).  There the same first-order term is summed
  // from its Taylor series, F1 = -(a theta^4 / (2 sqrt(pi))) beta
  // sum_j (2j+3) q_j beta^(2j), beta = b theta, q_j the series of c_2 below
  // (F1 = -(theta^3/2) dG/dtheta of G's first-order term); 10 terms reach
  // 1e-17 relative for |beta| < 0.3, where the bracket still keeps 13 digits.
  const double beta = b * theta;
  if (std::fabs(beta) < kF1SmallBeta) return f1_small_beta(a, beta, t2);
  const double bp = std::max(kF1Guard, std::fabs(b));
  const double b2 = b * b;
  return (a / 4.0) * (4.0 * (t2 * t2) * ob.f +
                      (-3.0 * b * std::erf(theta * bp) / (bp * b2) +
                       2.0 * theta * b * (3.0 / b2 + 2.0 * t2) * ob.e / kSqrtPi) /
                          b2);
}

// ---------------------------------------------------------------------------
// G: B corner term.  G(a, b, theta) = theta Gamma(alpha, beta) with alpha =
// a theta, beta = b theta.  Its closed form is a numerator of order alpha^4
// (terms of order 1 cancelling) over alpha^3, so near a side line or at late
// times it loses about log10(1/alpha^4) digits; three regimes:
//  - a = 0: the term is odd in a, so 0 (the closed form would divide 0 by 0);
//  - |b| theta + r theta + a^2 theta^2 < 0.01: the late-time series
//    -16 a b theta^3 / (15 sqrt(pi)), which drops relative terms
//    (3/7) alpha^2 + (1/7) beta^2, at most 5e-5 at the threshold;
//  - alpha < 0.08: the expansion Gamma = sum_k c_k(beta) alpha^(2k-3),
//    k = 2..5, truncation error below 1e-11 relative (the closed form's
//    rounding error is about 4e-16 / alpha^4, 1e-11 at alpha = 0.08);
//  - otherwise the closed form.
// The late-time test uses |b|: with b of either sign the series needs both
// |b| theta and r theta small.

// Taylor coefficients of c_k(beta) sqrt(pi) / beta in powers of beta^2
// (rational numbers derived by series expansion of the closed form).
constexpr double kGammaTaylor[4][17] = {
    {-1.0666666666666667, 0.15238095238095239, -0.025396825396825397, 0.0038480038480038481,
     -0.00051800051800051804, 6.216006216006216e-05, -6.7035361153008213e-06,
     6.5523285337526826e-07, -5.8502933337077522e-08, 4.8045887281657871e-09,
     -3.6514874334059982e-10, 2.5818598013981804e-11, -1.7064015928781078e-12,
     1.0585617821824489e-13, -6.186400025741585e-15, 3.4172495380286848e-16,
     -1.7894381026839397e-17},
    {0.45714285714285713, -0.084656084656084651, 0.016161616161616162, -0.002664002664002664,
     0.00037986704653371318, -4.7534165181224008e-05, 5.2922653541848586e-06,
     -5.3042659558950291e-07, 4.8328510148020561e-08, -4.0358545316592606e-09,
     3.1105263321606649e-10, -2.2257412081018798e-11, 1.4862207421841583e-12,
     -9.3025126313003084e-14, 5.4793828799425463e-15, -3.0478171555390976e-16,
     1.6059059895881511e-17},
    {-0.12698412698412698, 0.026936026936026935, -0.0055944055944055944, 0.0009768009768009768,
     -0.00014524328249818446, 1.8763486255746317e-05, -2.1421074052652999e-06,
     2.1908924600435987e-07, -2.0297974262168634e-08, 1.7189750782993148e-09,
     -1.3407441086899419e-10, 9.6927439707662497e-12, -6.5303638671728171e-13,
     4.119684165290137e-14, -2.4435085815960005e-15, 1.367610262100877e-16,
     -7.2461611725319009e-18},
    {0.026936026936026935, -0.006216006216006216, 0.0013675213675213675,
     -0.00024898848428260193, 3.8221916446890644e-05, -5.0631629578998e-06,
     5.8985566231943047e-07, -6.1344988881220766e-08, 5.7636223213565262e-09,
     -4.9395835583313645e-10, 3.892482896196605e-11, -2.8392886379012247e-12,
     1.928012189355784e-13, -1.2247709680592299e-14, 7.3096410560564116e-16,
     -4.1139495689213376e-17, 2.1906998893701095e-18},
};

// Gamma(alpha, beta) / alpha to order alpha^6.  For |beta| < 1 the c_k come
// from their Taylor series (the closed forms cancel like beta^(2k) there);
// the number of terms keeps the truncation below 1e-17 relative.  erf_b =
// erf(beta), exp_b = exp(-beta^2).
double gamma_over_alpha(double alpha2, double beta, double erf_b, double exp_b) {
  double c[4];
  const double ab = std::fabs(beta);
  if (ab < 1.0) {
    const int n = ab < 0.1 ? 7 : (ab < 0.4 ? 10 : 17);
    const double z = beta * beta;
    double p[4] = {0.0, 0.0, 0.0, 0.0};
    for (int j = n - 1; j >= 0; --j) {
      for (int k = 0; k < 4; ++k) p[k] = p[k] * z + kGammaTaylor[k][j];
    }
    for (int k = 0; k < 4; ++k) c[k] = beta * p[k] / kSqrtPi;
  } else {
    const double E = erf_b;
    const double X = exp_b / kSqrtPi;
    const double i1 = 1.0 / beta;
    const double i2 = i1 * i1;
    const double i3 = i2 * i1, i4 = i2 * i2, i5 = i4 * i1, i6 = i4 * i2, i7 = i6 * i1;
    const double i8 = i4 * i4, i9 = i8 * i1, i10 = i8 * i2;
    c[0] = -E - X * i1 + E * i2 + 1.5 * X * i3 - 0.75 * E * i4;
    c[1] = E / 3.0 + X * i1 / 3.0 - X * i3 / 6.0 - 0.75 * E * i4 - 2.5 * X * i5 + 1.25 * E * i6;
    c[2] = -E / 12.0 - X * i1 / 12.0 + X * i3 / 24.0 + 15.0 / 16.0 * X * i5 + 0.625 * E * i6 +
           105.0 / 32.0 * X * i7 - 105.0 / 64.0 * E * i8;
    c[3] = E / 60.0 + X * i1 / 60.0 - X * i3 / 120.0 - 77.0 / 240.0 * X * i5 -
           49.0 / 32.0 * X * i7 - 35.0 / 64.0 * E * i8 - 63.0 / 16.0 * X * i9 +
           63.0 / 32.0 * E * i10;
  }
  return c[0] + alpha2 * (c[1] + alpha2 * (c[2] + alpha2 * c[3]));
}

double f1_small_beta(double a, double beta, double t2) {
  const double z = beta * beta;
  double p = 0.0;
  for (int j = 9; j >= 0; --j) p = p * z + (2 * j + 3) * kGammaTaylor[0][j];
  return -(a * (t2 * t2) * beta / (2.0 * kSqrtPi)) * p;
}

double g_kernel(double a, double b, double theta, double t2, const Offset& oa, const Offset& ob,
                const Corner& c) {
  if (a == 0.0) return 0.0;
  // With a != 0, r > 0: the zero-r guard of this term can no longer trigger.
  const double r = c.r;
  if (std::fabs(b) * theta + r * theta + a * a * t2 < kGSmallArgument) {
    return -16.0 * a * b * (t2 * theta) / kFifteenSqrtPi;
  }
  const double alpha = a * theta;
  if (std::fabs(alpha) < kGSmallAlpha) {
    return theta * alpha * gamma_over_alpha(alpha * alpha, b * theta, ob.f, ob.e);
  }
  const double rr = r * r;
  return ((2.0 - 2.0 * (a * a) * t2 + a * a / rr) * (b / r) * c.erf_r / t2 -
          (2.0 / t2) * oa.e * ob.f - (2.0 * b / kSqrtPi) * (a * a / rr) * c.exp_rr / theta) /
         (a * a * a);
}

double dfdsig_kernel(double a, double t2, double T, const Offset& oa, const Offset& ob) {
  return t2 * kMu0 * a * oa.e * ob.f / (2.0 * T);
}

double dgdsig_from_f1(double f1, double t2) { return f1 * kMu0 / (-4.0 * t2); }

// The four offsets and four corners of one receiver at one theta.
struct CornerFrame {
  double XS1, YS1, XS2, YS2;
  double theta, t2;
  Offset x1, y1, x2, y2;
  Corner c11, c21, c22, c12;  // corners (XS1,YS1), (XS2,YS1), (XS2,YS2), (XS1,YS2)
};

CornerFrame make_frame(double XS1, double YS1, double XS2, double YS2, double theta,
                       bool need_g) {
  CornerFrame f;
  f.XS1 = XS1;
  f.YS1 = YS1;
  f.XS2 = XS2;
  f.YS2 = YS2;
  f.theta = theta;
  f.t2 = theta * theta;
  f.x1 = make_offset(XS1, theta, f.t2);
  f.y1 = make_offset(YS1, theta, f.t2);
  f.x2 = make_offset(XS2, theta, f.t2);
  f.y2 = make_offset(YS2, theta, f.t2);
  f.c11 = make_corner(XS1, YS1, theta, f.t2, need_g);
  f.c21 = make_corner(XS2, YS1, theta, f.t2, need_g);
  f.c22 = make_corner(XS2, YS2, theta, f.t2, need_g);
  f.c12 = make_corner(XS1, YS2, theta, f.t2, need_g);
  return f;
}

// S[term] in the fixed order; term(a, b, offset a, offset b, corner).
template <class Term>
double corner_sum(const CornerFrame& f, Term term) {
  double s = term(f.YS1, f.XS1, f.y1, f.x1, f.c11);
  s = s - term(f.YS1, f.XS2, f.y1, f.x2, f.c21);
  s = s + term(f.XS2, f.YS2, f.x2, f.y2, f.c22);
  s = s - term(f.XS2, f.YS1, f.x2, f.y1, f.c21);
  s = s + term(f.YS2, f.XS2, f.y2, f.x2, f.c22);
  s = s - term(f.YS2, f.XS1, f.y2, f.x1, f.c12);
  s = s + term(f.XS1, f.YS1, f.x1, f.y1, f.c11);
  s = s - term(f.XS1, f.YS2, f.x1, f.y2, f.c12);
  return s;
}

bool is_dbdt(int IDAT) { return IDAT == 1 || IDAT == -1; }

double mutind_sum(const CornerFrame& f, double SCALE, double SIGMA, bool dbdt) {
  const double theta = f.theta, t2 = f.t2;
  if (dbdt) {
    const double s = corner_sum(f, [&](double a, double b, const Offset& oa, const Offset& ob,
                                       const Corner& c) {
      return f1_kernel(a, b, theta, t2, oa, ob, c);
    });
    return SCALE / (kTwoPi * SIGMA) * s;
  }
  const double s = corner_sum(f, [&](double a, double b, const Offset& oa, const Offset& ob,
                                     const Corner& c) {
    return g_kernel(a, b, theta, t2, oa, ob, c);
  });
  return kBScale * s;
}

double dzdsig_sum(const CornerFrame& f, double SCALE, double SIGMA, double T, bool dbdt) {
  const double theta = f.theta, t2 = f.t2;
  if (dbdt) {
    const double s = corner_sum(f, [&](double a, double, const Offset& oa, const Offset& ob,
                                       const Corner&) {
      return dfdsig_kernel(a, t2, T, oa, ob);
    });
    return SCALE / (kTwoPi * SIGMA) * s;
  }
  const double s = corner_sum(f, [&](double a, double b, const Offset& oa, const Offset& ob,
                                     const Corner& c) {
    return dgdsig_from_f1(f1_kernel(a, b, theta, t2, oa, ob, c), t2);
  });
  return 1.0e6 / (kTwoPi * SIGMA) * s;
}

// Static corner term: the theta -> infinity limit of G for a != 0; a
// receiver on the line of a side gets 0 from that side, as G gives it at
// every finite time.
double g_static(double a, double b) {
  if (a == 0.0) return 0.0;
  const double r = std::sqrt(b * b + a * a);
  return -2.0 * b / (a * r);
}

}  // namespace

double F1(double A, double B, double THETA) {
  const double t2 = THETA * THETA;
  return f1_kernel(A, B, THETA, t2, make_offset(A, THETA, t2), make_offset(B, THETA, t2),
                   make_corner(A, B, THETA, t2, false));
}

double G(double A, double B, double THETA) {
  const double t2 = THETA * THETA;
  return g_kernel(A, B, THETA, t2, make_offset(A, THETA, t2), make_offset(B, THETA, t2),
                  make_corner(A, B, THETA, t2, true));
}

double DFDSIG(double A, double B, double THETA, double T) {
  const double t2 = THETA * THETA;
  return dfdsig_kernel(A, t2, T, make_offset(A, THETA, t2), make_offset(B, THETA, t2));
}

double DGDSIG(double A, double B, double THETA) {
  return dgdsig_from_f1(F1(A, B, THETA), THETA * THETA);
}

double MUTIND(double XS1, double YS1, double XS2, double YS2, double THETA, double SCALE,
              double SIGMA, int IDAT) {
  const bool dbdt = is_dbdt(IDAT);
  return mutind_sum(make_frame(XS1, YS1, XS2, YS2, THETA, !dbdt), SCALE, SIGMA, dbdt);
}

double DZDSIG(double XS1, double YS1, double XS2, double YS2, double THETA, double SCALE,
              double SIGMA, double T, int IDAT) {
  const bool dbdt = is_dbdt(IDAT);
  return dzdsig_sum(make_frame(XS1, YS1, XS2, YS2, THETA, !dbdt), SCALE, SIGMA, T, dbdt);
}

double MUTIND_STATIC(double XS1, double YS1, double XS2, double YS2) {
  double s = g_static(YS1, XS1);
  s = s - g_static(YS1, XS2);
  s = s + g_static(XS2, YS2);
  s = s - g_static(XS2, YS1);
  s = s + g_static(YS2, XS2);
  s = s - g_static(YS2, XS1);
  s = s + g_static(XS1, YS1);
  s = s - g_static(XS1, YS2);
  return kBScale * s;
}

int ramp_point_count(double E, double RAMP) {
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
void add_evaluation(Accumulator& acc, double w, double t, double theta0, double XS1, double YS1,
                    double XS2, double YS2, double SCALE, double SIGMA, bool dbdt) {
  const double theta = theta0 / std::sqrt(t);
  const CornerFrame f = make_frame(XS1, YS1, XS2, YS2, theta, !dbdt);
  acc.K = acc.K - w * mutind_sum(f, SCALE, SIGMA, dbdt);
  acc.D = acc.D + w * dzdsig_sum(f, SCALE, SIGMA, t, dbdt);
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
                                double XS1, double YS1, double XS2, double YS2, double SCALE,
                                double SIGMA, bool dbdt) {
  const double Tend = E + ramp;
  const double h_static = MUTIND_STATIC(XS1, YS1, XS2, YS2);
  if (!(Tend > 0.0)) {
    // Current on over the whole window (or an abrupt switch-off at t <= 0).
    if (!dbdt) acc.K = -h_static;
    return;
  }
  const double p_on = -E / ramp;  // share of the window before switch-off
  const CornerFrame f_end = make_frame(XS1, YS1, XS2, YS2, theta0 / std::sqrt(Tend), true);
  const double h_end = mutind_sum(f_end, 1.0, SIGMA, false);
  if (dbdt) {
    const double K = SCALE * 1.0e-6 * (h_end - h_static) / ramp;
    const double dK = SCALE * 1.0e-6 * dzdsig_sum(f_end, 1.0, SIGMA, Tend, false) / ramp;
    // Stored so that the final dB/dt step (K = -K, D = D - K/SIGMA) gives K, dK.
    acc.K = -K;
    acc.D = dK + K / SIGMA;
    return;
  }
  const int M = kClippedRampPoints;
  double I = 0.0;
  for (int j = 1; j <= M; ++j) {
    const double u = (j - 0.5) / M;
    const CornerFrame f = make_frame(XS1, YS1, XS2, YS2, theta0 / std::sqrt(Tend * u * u), true);
    I = I + (2.0 * Tend * u / M) * mutind_sum(f, 1.0, SIGMA, false);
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

}  // namespace

void HHS_ANALYTIC_SUB2(float XC, float YC, float SX, float SY, float SIGMA, float XR, float YR,
                       float SCALE, float TIME, float& RESP, float& DRESP, int /*IDUM*/,
                       int IDAT, float RAMP) {
  RESP = 0.0f;
  DRESP = 0.0f;
  // No halfspace to model: leave the zero response, which callers read as
  // "no fit".  (sqrt of a negative conductivity, 1/sigma of a zero one.)
  if (!all_finite({XC, YC, SX, SY, SIGMA, XR, YR, SCALE, TIME, RAMP}) || !(SIGMA > 0.0f)) {
    return;
  }
  const bool dbdt = is_dbdt(IDAT);
  const double sigma = SIGMA;
  const double scale = SCALE;

  const double XS1 = static_cast<double>(XR) - XC + static_cast<double>(SX) / 2.0;
  const double YS1 = static_cast<double>(YR) - YC + static_cast<double>(SY) / 2.0;
  const double XS2 = static_cast<double>(XR) - XC - static_cast<double>(SX) / 2.0;
  const double YS2 = static_cast<double>(YR) - YC - static_cast<double>(SY) / 2.0;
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
      add_evaluation(acc, 1.0, t, theta0, XS1, YS1, XS2, YS2, scale, sigma, dbdt);
    } else {
      // Trapezoid rule on N points over [E, E + ramp]: weights 1/(N-1)
      // inside, 1/(2(N-1)) at the ends, summing to 1 (the window mean).
      const double h = ramp / (N - 1);
      const double w_inner = 1.0 / (N - 1);
      const double w_end = 1.0 / (2 * (N - 1));
      for (int i = 1; i <= N; ++i) {
        const double ti = E + (i - 1) * h;
        const double w = (i == 1 || i == N) ? w_end : w_inner;
        add_evaluation(acc, w, ti, theta0, XS1, YS1, XS2, YS2, scale, sigma, dbdt);
      }
    }
  } else {
    add_window_from_switch_off(acc, E, ramp, theta0, XS1, YS1, XS2, YS2, scale, sigma, dbdt);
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
