// Closed-form step-off response of a rectangular loop on a homogeneous
// halfspace (vertical field at a surface receiver), and its conductivity
// derivative, as corner sums.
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
// is t2*t2).  The work splits by what it depends on:
//  - geometry (HhsGeometry, once per loop and receiver): the offsets, their
//    squares and cubes, the corner distances, and every factor of a term
//    formed from a and b alone before theta enters (((a^2/r2 + 2)/a^3)(b/r)
//    is one such factor, 2(a^2 theta^2 + 1)/a^3 is not);
//  - time (TimeFrame, once per delay): exp(-s^2 theta^2) and erf(theta s) of
//    the four offsets, erf(theta r) and exp(-theta^2 r^2) of the four corners,
//    shared by the eight terms;
//  - the terms themselves, which combine the two.
// Every expression keeps its operation order, so a term is bit for bit the
// value of its formula evaluated in one piece, and a term evaluated alone
// (F1, G, ... below) builds the same values with the same operations.
#include "core/model/hhs_terms.hpp"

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
namespace {

// exp(x) for the arguments -s^2 theta^2 <= 0 of the terms.  Below -746,
// exp(x) < 2^-1076, under half the smallest subnormal: the value is +0 and is
// returned without the library's underflow path (which sets errno).
inline constexpr double kExpZeroBelow = -746.0;
double exp_of_negative(double x) { return x < kExpZeroBelow ? 0.0 : std::exp(x); }

// erf(x).  From |x| = 6 on, 1 - erf(|x|) < 2.2e-17 is under half an ulp of 1:
// erf is +-1 exactly, returned without the call.
inline constexpr double kErfIsOneFrom = 6.0;
double erf_of(double x) {
  return std::fabs(x) >= kErfIsOneFrom ? std::copysign(1.0, x) : std::erf(x);
}

// Values of one offset s at one time: exp(-s^2 theta^2), erf(theta s), and
// the factors of the terms with s across their side that depend on s alone:
// f1_ae = (2 (s^2 theta^2 + 1) / s^3) exp(-s^2 theta^2) of the closed-form
// F1 (each offset is a in two of the eight terms), and dfd_ae = theta^2 mu0
// s exp(-s^2 theta^2) of DFDSIG.
struct Offset {
  double e;
  double f;
  double f1_ae;
  double dfd_ae;
};

Offset offset_at(const OffsetGeometry& o, double theta, double t2) {
  Offset v;
  v.e = exp_of_negative(-(o.ss * t2));
  v.f = erf_of(theta * o.s);
  v.f1_ae = o.f1_closed_form ? (2.0 * (o.ss * t2 + 1.0) / o.s3) * v.e : 0.0;
  v.dfd_ae = t2 * kMu0 * o.s * v.e;
  return v;
}

// erf and exp of one corner at one time: erf(theta r), exp(-theta^2 r2) (F1)
// and exp(-(r*r) theta^2) (G; B form only).
struct Corner {
  double erf_r;
  double exp_r2;
  double exp_rr;
};

Corner corner_at(const CornerGeometry& c, double theta, double t2, bool need_g) {
  Corner v;
  v.erf_r = erf_of(theta * c.r);
  v.exp_r2 = exp_of_negative(-(t2 * c.r2));
  v.exp_rr = need_g ? exp_of_negative(-((c.rr) * t2)) : 0.0;
  return v;
}

OffsetGeometry offset_geometry(double s) {
  return {s, s * s, s * s * s, std::fabs(s) >= kF1RegimeLimit};
}

CornerGeometry corner_geometry(double x, double y) {
  CornerGeometry c;
  c.r2 = x * x + y * y;
  c.r = std::sqrt(c.r2);
  c.rr = c.r * c.r;
  return c;
}

TermGeometry term_geometry(double a, double b, const CornerGeometry& c) {
  TermGeometry g;
  g.a = a;
  g.b = b;
  g.r = c.r;
  g.aa = a * a;
  g.a3 = a * a * a;
  g.f1_closed_form = std::fabs(a) >= kF1RegimeLimit;
  g.f1_q = ((g.aa / c.r2 + 2.0) / g.a3) * (b / c.r);
  g.a3_sqrt_pi = g.a3 * kSqrtPi;
  g.aa_over_r2 = g.aa / c.r2;
  g.a_quarter = a / 4.0;
  g.m3b = -3.0 * b;
  g.bp = std::max(kF1Guard, std::fabs(b));
  g.b2 = b * b;
  g.bp_b2 = g.bp * g.b2;
  g.three_over_b2 = 3.0 / g.b2;
  g.abs_b = std::fabs(b);
  g.two_aa = 2.0 * g.aa;
  g.aa_over_rr = g.aa / c.rr;
  g.b_over_r = b / c.r;
  g.g3 = (2.0 * b / kSqrtPi) * g.aa_over_rr;
  g.m16ab = -16.0 * a * b;
  return g;
}

// Offsets (0 XS1, 1 YS1, 2 XS2, 3 YS2) and corner (0 (XS1,YS1), 1 (XS2,YS1),
// 2 (XS2,YS2), 3 (XS1,YS2)) of the eight terms of
//   S[f] = f(YS1,XS1) - f(YS1,XS2) + f(XS2,YS2) - f(XS2,YS1)
//        + f(YS2,XS2) - f(YS2,XS1) + f(XS1,YS1) - f(XS1,YS2).
struct TermIndex {
  int ia, ib, ic;
};
constexpr TermIndex kTerms[8] = {{1, 0, 0}, {1, 2, 1}, {2, 3, 2}, {2, 1, 1},
                                 {3, 2, 2}, {3, 0, 3}, {0, 1, 0}, {0, 3, 3}};

}  // namespace

HhsGeometry geometry_of_offsets(double XS1, double YS1, double XS2, double YS2) {
  HhsGeometry geo;
  geo.finite = std::isfinite(XS1) && std::isfinite(YS1) && std::isfinite(XS2) &&
               std::isfinite(YS2);
  geo.XS1 = XS1;
  geo.YS1 = YS1;
  geo.XS2 = XS2;
  geo.YS2 = YS2;
  const double s[4] = {XS1, YS1, XS2, YS2};
  for (int k = 0; k < 4; ++k) geo.off[k] = offset_geometry(s[k]);
  geo.corner[0] = corner_geometry(XS1, YS1);
  geo.corner[1] = corner_geometry(XS2, YS1);
  geo.corner[2] = corner_geometry(XS2, YS2);
  geo.corner[3] = corner_geometry(XS1, YS2);
  for (int n = 0; n < 8; ++n) {
    const TermIndex t = kTerms[n];
    geo.term[n] = term_geometry(s[t.ia], s[t.ib], geo.corner[t.ic]);
    geo.term[n].ia = t.ia;
    geo.term[n].ib = t.ib;
    geo.term[n].ic = t.ic;
  }
  return geo;
}

namespace {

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
// The kernels are inlined into the corner sums: the eight terms of a sum are
// independent, and inlined the processor overlaps their divisions.
#define VARN_HHS_INLINE [[gnu::always_inline]] inline
#define VARN_HHS_LAMBDA_INLINE __attribute__((always_inline))

VARN_HHS_INLINE double f1_kernel(const TermGeometry& g, double theta, double t2, const Offset& oa,
                                 const Offset& ob, const Corner& c) {
  if (g.f1_closed_form) {
    return g.f1_q * c.erf_r - oa.f1_ae * ob.f -
           (2.0 * theta * g.b / g.a3_sqrt_pi) * g.aa_over_r2 * c.exp_r2;
  }
  // The first-order form divides 0 by 0 at b = 0; the term is odd in b and
  // has the factor a, and tends to 0 as b -> 0, so its value there is 0.
  if (g.b == 0.0) return 0.0;
  // For small |b| theta the bracket is a difference of terms of order
  // 1/(b theta)^3 that cancel to order b theta: it loses about
  // log10(1/(b theta)^4) digits, and for |b| below the 1 mm floor the floor
  // breaks the cancellation altogether (values off by many orders within a
  // millimetre of a corner line).  There the same first-order term is summed
  // from its Taylor series, F1 = -(a theta^4 / (2 sqrt(pi))) beta
  // sum_j (2j+3) q_j beta^(2j), beta = b theta, q_j the series of c_2 below
  // (F1 = -(theta^3/2) dG/dtheta of G's first-order term); 10 terms reach
  // 1e-17 relative for |beta| < 0.3, where the bracket still keeps 13 digits.
  const double beta = g.b * theta;
  if (std::fabs(beta) < kF1SmallBeta) return f1_small_beta(g.a, beta, t2);
  return g.a_quarter * (4.0 * (t2 * t2) * ob.f +
                        (g.m3b * erf_of(theta * g.bp) / g.bp_b2 +
                         2.0 * theta * g.b * (g.three_over_b2 + 2.0 * t2) * ob.e / kSqrtPi) /
                            g.b2);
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

VARN_HHS_INLINE double g_kernel(const TermGeometry& g, double theta, double t2, const Offset& oa,
                                const Offset& ob, const Corner& c) {
  if (g.a == 0.0) return 0.0;
  // With a != 0, r > 0: the zero-r guard of this term can no longer trigger.
  if (g.abs_b * theta + g.r * theta + g.aa * t2 < kGSmallArgument) {
    return g.m16ab * (t2 * theta) / kFifteenSqrtPi;
  }
  const double alpha = g.a * theta;
  if (std::fabs(alpha) < kGSmallAlpha) {
    return theta * alpha * gamma_over_alpha(alpha * alpha, g.b * theta, ob.f, ob.e);
  }
  return ((2.0 - g.two_aa * t2 + g.aa_over_rr) * g.b_over_r * c.erf_r / t2 -
          (2.0 / t2) * oa.e * ob.f - g.g3 * c.exp_rr / theta) /
         g.a3;
}

// The values of one delay that every term reads: theta, theta^2, the
// factors 2T and -4 theta^2 of the derivative terms, and the
// erf and exp of the four offsets and four corners.
struct TimeFrame {
  double theta, t2;
  double two_T, m4t2;
  Offset off[4];
  Corner corner[4];
};

VARN_HHS_INLINE TimeFrame time_frame(const HhsGeometry& geo, double theta, double T,
                                     bool need_g) {
  TimeFrame f;
  f.theta = theta;
  f.t2 = theta * theta;
  f.two_T = 2.0 * T;
  f.m4t2 = -4.0 * f.t2;
  for (int k = 0; k < 4; ++k) f.off[k] = offset_at(geo.off[k], theta, f.t2);
  for (int k = 0; k < 4; ++k) f.corner[k] = corner_at(geo.corner[k], theta, f.t2, need_g);
  return f;
}

// dB/dt conductivity-derivative term theta^2 mu0 a exp(-a^2 theta^2)
// erf(b theta) / (2T).
VARN_HHS_INLINE double dfdsig_kernel(const TimeFrame& f, const Offset& oa, const Offset& ob) {
  return oa.dfd_ae * ob.f / f.two_T;
}

// B conductivity-derivative term F1 mu0 / (-4 theta^2).
VARN_HHS_INLINE double dgdsig_from_f1(double f1, const TimeFrame& f) { return f1 * kMu0 / f.m4t2; }

// S[term] in the fixed order and signs; term(geometry, offset a, offset b,
// corner).
template <class Term>
VARN_HHS_INLINE double corner_sum(const HhsGeometry& geo, const TimeFrame& f, Term term) {
  const auto at = [&](int n) VARN_HHS_LAMBDA_INLINE {
    const TermGeometry& g = geo.term[n];
    return term(g, f.off[g.ia], f.off[g.ib], f.corner[g.ic]);
  };
  double s = at(0);
  s = s - at(1);
  s = s + at(2);
  s = s - at(3);
  s = s + at(4);
  s = s - at(5);
  s = s + at(6);
  s = s - at(7);
  return s;
}

double mutind_sum(const HhsGeometry& geo, const TimeFrame& f, double SCALE, double SIGMA,
                  bool dbdt) {
  const double theta = f.theta, t2 = f.t2;
  if (dbdt) {
    const double s = corner_sum(geo, f, [&](const TermGeometry& g, const Offset& oa,
                                            const Offset& ob, const Corner& c) VARN_HHS_LAMBDA_INLINE {
      return f1_kernel(g, theta, t2, oa, ob, c);
    });
    return SCALE / (kTwoPi * SIGMA) * s;
  }
  const double s = corner_sum(geo, f, [&](const TermGeometry& g, const Offset& oa,
                                          const Offset& ob, const Corner& c) VARN_HHS_LAMBDA_INLINE {
    return g_kernel(g, theta, t2, oa, ob, c);
  });
  return kBScale * s;
}

double dzdsig_sum(const HhsGeometry& geo, const TimeFrame& f, double SCALE, double SIGMA,
                  bool dbdt) {
  const double theta = f.theta, t2 = f.t2;
  if (dbdt) {
    const double s = corner_sum(geo, f, [&](const TermGeometry&, const Offset& oa,
                                            const Offset& ob, const Corner&) VARN_HHS_LAMBDA_INLINE {
      return dfdsig_kernel(f, oa, ob);
    });
    return SCALE / (kTwoPi * SIGMA) * s;
  }
  const double s = corner_sum(geo, f, [&](const TermGeometry& g, const Offset& oa,
                                          const Offset& ob, const Corner& c) VARN_HHS_LAMBDA_INLINE {
    return dgdsig_from_f1(f1_kernel(g, theta, t2, oa, ob, c), f);
  });
  return 1.0e6 / (kTwoPi * SIGMA) * s;
}

// MUTIND and DZDSIG of one delay together (Sums).  Their two corner sums run
// side by side, term by term, each in its own fixed order: the same values as
// two separate sums, with the independent work of both in flight at once.
template <class TermM, class TermD>
VARN_HHS_INLINE Sums corner_sums(const HhsGeometry& geo, const TimeFrame& f, TermM term_m,
                                 TermD term_d) {
  double sm = 0.0, sd = 0.0;
  for (int n = 0; n < 8; ++n) {
    const TermGeometry& g = geo.term[n];
    const Offset& oa = f.off[g.ia];
    const Offset& ob = f.off[g.ib];
    const Corner& c = f.corner[g.ic];
    const double m = term_m(g, oa, ob, c);
    const double d = term_d(g, oa, ob, c);
    if (n == 0) {
      sm = m;
      sd = d;
    } else if (n % 2 == 1) {
      sm = sm - m;
      sd = sd - d;
    } else {
      sm = sm + m;
      sd = sd + d;
    }
  }
  return {sm, sd};
}

VARN_HHS_INLINE Sums both_sums(const HhsGeometry& geo, const TimeFrame& f, double SCALE,
                               double SIGMA, bool dbdt) {
  const double theta = f.theta, t2 = f.t2;
  if (dbdt) {
    const Sums s = corner_sums(
        geo, f,
        [&](const TermGeometry& g, const Offset& oa, const Offset& ob,
            const Corner& c) VARN_HHS_LAMBDA_INLINE { return f1_kernel(g, theta, t2, oa, ob, c); },
        [&](const TermGeometry&, const Offset& oa, const Offset& ob,
            const Corner&) VARN_HHS_LAMBDA_INLINE { return dfdsig_kernel(f, oa, ob); });
    const double k = SCALE / (kTwoPi * SIGMA);
    return {k * s.mutind, k * s.dzdsig};
  }
  const Sums s = corner_sums(
      geo, f,
      [&](const TermGeometry& g, const Offset& oa, const Offset& ob,
          const Corner& c) VARN_HHS_LAMBDA_INLINE { return g_kernel(g, theta, t2, oa, ob, c); },
      [&](const TermGeometry& g, const Offset& oa, const Offset& ob,
          const Corner& c) VARN_HHS_LAMBDA_INLINE {
        return dgdsig_from_f1(f1_kernel(g, theta, t2, oa, ob, c), f);
      });
  return {kBScale * s.mutind, 1.0e6 / (kTwoPi * SIGMA) * s.dzdsig};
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

namespace {

// A single term f(A, B) at THETA with everything built for it alone (the
// corner of A and B, the two offsets), and the frame values it reads.
struct SingleTerm {
  CornerGeometry corner;
  TermGeometry g;
  Offset oa, ob;
  Corner c;
  TimeFrame f;
};

SingleTerm single_term(double A, double B, double THETA, double T, bool need_g) {
  SingleTerm s;
  s.corner = corner_geometry(A, B);
  s.g = term_geometry(A, B, s.corner);
  const double t2 = THETA * THETA;
  s.oa = offset_at(offset_geometry(A), THETA, t2);
  s.ob = offset_at(offset_geometry(B), THETA, t2);
  s.c = corner_at(s.corner, THETA, t2, need_g);
  s.f.theta = THETA;
  s.f.t2 = t2;
  s.f.two_T = 2.0 * T;
  s.f.m4t2 = -4.0 * t2;
  return s;
}

}  // namespace

double F1(double A, double B, double THETA) {
  const SingleTerm s = single_term(A, B, THETA, 0.0, false);
  return f1_kernel(s.g, THETA, s.f.t2, s.oa, s.ob, s.c);
}

double G(double A, double B, double THETA) {
  const SingleTerm s = single_term(A, B, THETA, 0.0, true);
  return g_kernel(s.g, THETA, s.f.t2, s.oa, s.ob, s.c);
}

double DFDSIG(double A, double B, double THETA, double T) {
  const SingleTerm s = single_term(A, B, THETA, T, false);
  return dfdsig_kernel(s.f, s.oa, s.ob);
}

double DGDSIG(double A, double B, double THETA) {
  const SingleTerm s = single_term(A, B, THETA, 0.0, false);
  return dgdsig_from_f1(F1(A, B, THETA), s.f);
}

double MUTIND(double XS1, double YS1, double XS2, double YS2, double THETA, double SCALE,
              double SIGMA, int IDAT) {
  const bool dbdt = is_dbdt(IDAT);
  const HhsGeometry geo = geometry_of_offsets(XS1, YS1, XS2, YS2);
  return mutind_sum(geo, time_frame(geo, THETA, 0.0, !dbdt), SCALE, SIGMA, dbdt);
}

double DZDSIG(double XS1, double YS1, double XS2, double YS2, double THETA, double SCALE,
              double SIGMA, double T, int IDAT) {
  const bool dbdt = is_dbdt(IDAT);
  const HhsGeometry geo = geometry_of_offsets(XS1, YS1, XS2, YS2);
  return dzdsig_sum(geo, time_frame(geo, THETA, T, !dbdt), SCALE, SIGMA, dbdt);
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

Sums step_off_sums(const HhsGeometry& geo, double THETA, double T, double SCALE, double SIGMA,
                   bool dbdt) {
  return both_sums(geo, time_frame(geo, THETA, T, !dbdt), SCALE, SIGMA, dbdt);
}

double step_off_mutind(const HhsGeometry& geo, double THETA, double T, double SCALE,
                       double SIGMA, bool dbdt) {
  return mutind_sum(geo, time_frame(geo, THETA, T, !dbdt), SCALE, SIGMA, dbdt);
}

}  // namespace hhs_detail
}  // namespace varn::core

#undef VARN_HHS_INLINE
#undef VARN_HHS_LAMBDA_INLINE
