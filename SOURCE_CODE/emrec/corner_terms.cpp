/*
 * Evaluates the closed-form corner terms of a rectangular loop's vertical field on a halfspace and
 * sums them into Bz, dBz/dt and their conductivity derivatives. Each term needs erf and exp of
 * theta times one of four side offsets and four corner distances. frame_terms forms these once per
 * receiver and theta, batching the eight error functions through erf_series_batch. vertical_field
 * passes the shared values to f_term, df_term and dfds_term across the eight signed terms of S[g].
 * F, DF, FDS and DFDS form the same quantities for a single (p, q) pair.
 */
#include "emrec/corner_terms.hpp"

#include <cmath>

#include "base/constants.hpp"
#include "base/internal_error.hpp"

namespace varn::emrec {

namespace halfspace_detail {

namespace {

// erf switches from its power series to its asymptotic series here.
constexpr double kErfSeriesLimit = 3.5;
// A lane still above the tolerance after 50 terms keeps its 50-term sum.
constexpr int kErfSeriesTerms = 50;
constexpr double kErfSeriesTolerance = 1.0e-15;
constexpr int kErfAsymptoticTerms = 12;

}  // namespace

void erf_series_batch(const double* z, int n, double* out) {
  // The power series of the arguments below 3.5 advance together: their
  // recurrences are independent, so their divisions overlap; each keeps its
  // own arithmetic and stopping point.
  constexpr int kMax = 8;
  // The local lane arrays hold eight arguments, the count that frame_terms passes.
  VARN_EXPECTS(n <= kMax);
  double z2[kMax], r[kMax], sum[kMax];
  int lane[kMax];
  bool done[kMax];
  int ns = 0;
  for (int i = 0; i < n; ++i) {
    const double az = std::fabs(z[i]);
    const double zz = z[i] * z[i];
    // Series arguments are compacted into lanes, and lane[ns] remembers each one's output slot, so
    // the loop below touches only them.
    if (az < kErfSeriesLimit) {
      lane[ns] = i;
      z2[ns] = zz;
      r[ns] = 1.0;
      sum[ns] = 1.0;
      done[ns] = false;
      ++ns;
    } else if (az >= kErfSeriesLimit) {
      // erfc(|z|) = e^(-z^2) / (|z| sqrt(pi)) sum_k (-1)^k (1/2)(3/2)...(k-1/2)
      // / z^(2k); at |z| = 3.5 the smallest term, near k = 12, is below 1e-11
      // of erf.
      double rr = 1.0, ss = 1.0;
      for (int k = 1; k <= kErfAsymptoticTerms; ++k) {
        // Each term is the previous one times -(k - 1/2)/z^2; at z = 4 the first is -0.5/16 =
        // -0.03125.
        rr = -rr * (k - 0.5) / zz;
        ss += rr;
      }
      const double v = 1.0 - std::exp(-zz) / (az * kSqrtPi) * ss;
      // erf is odd, so the value computed for |z| takes the sign of z; z = -4 yields minus the
      // value at 4.
      out[i] = z[i] > 0.0 ? v : -v;
    } else {
      // Reached only when both comparisons fail, which for a double means z is NaN; it passes
      // through unchanged.
      out[i] = z[i];  // NaN
    }
  }
  // erf(z) = (2/sqrt(pi)) z e^(-z^2) sum_k (z^2)^k / ((3/2)(5/2)...(k+1/2)),
  // to 1e-15 relative.
  int active = ns;
  // Lanes drop out one by one, and the loop ends once every lane has converged or after 50 terms.
  for (int k = 1; k <= kErfSeriesTerms && active > 0; ++k) {
    for (int j = 0; j < ns; ++j) {
      if (done[j]) continue;
      r[j] = r[j] * z2[j] / (k + 0.5);
      sum[j] += r[j];
      // At z = 0 the first term is already 0, so that lane stops at k = 1 and its result is 0.
      if (std::fabs(r[j]) <= kErfSeriesTolerance * std::fabs(sum[j])) {
        done[j] = true;
        --active;
      }
    }
  }
  for (int j = 0; j < ns; ++j) {
    const double zj = z[lane[j]];
    // The factor 2 z e^(-z^2)/sqrt(pi) is applied once, after summing; the odd sign comes from zj.
    out[lane[j]] = (2.0 / kSqrtPi) * zj * std::exp(-z2[j]) * sum[j];
  }
}

// This single-lane call runs the same per-lane arithmetic as the batch, so both give equal values.
double erf_series(double z) {
  double v = 0.0;
  erf_series_batch(&z, 1, &v);
  return v;
}

namespace {

// exp(-(theta s)^2) and erf(theta s) of one offset s.
struct OffsetTerms {
  double s = 0.0;
  double e = 0.0;
  double f = 0.0;
};

OffsetTerms offset_terms(double s, double theta) {
  const double w = theta * s;
  return {s, std::exp(-(w * w)), erf_series(w)};
}

// R^2 = p^2 + q^2, R, erf(theta R) and exp(-(theta R)^2) of one corner (the
// same whichever offset is p).
struct CornerTerms {
  double R2 = 0.0;
  double R = 0.0;
  double erf_u = 0.0;
  double exp_u = 0.0;
};

// R is symmetric in p and q, so one CornerTerms serves both terms that meet at a corner.
CornerTerms corner_terms(double p, double q, double theta) {
  CornerTerms c;
  c.R2 = p * p + q * q;
  c.R = std::sqrt(c.R2);
  const double u = theta * c.R;
  c.erf_u = erf_series(u);
  c.exp_u = std::exp(-(u * u));
  return c;
}

// The four offsets X+-, Y+- and four corners of one receiver at one theta,
// exactly as offset_terms and corner_terms form them, with their eight error
// functions evaluated together.
void frame_terms(double x0, double y0, double a, double b, double theta, OffsetTerms& Xp,
                 OffsetTerms& Xm, OffsetTerms& Yp, OffsetTerms& Ym, CornerTerms& pp,
                 CornerTerms& mp, CornerTerms& mm, CornerTerms& pm) {
  OffsetTerms* o[4] = {&Xp, &Xm, &Yp, &Ym};
  const double os[4] = {x0 + a, x0 - a, y0 + b, y0 - b};
  CornerTerms* c[4] = {&pp, &mp, &mm, &pm};
  // Corners pair the offsets as pp=(X+,Y+), mp=(X-,Y+), mm=(X-,Y-), pm=(X+,Y-); z holds the four
  // offset arguments, then the four corner arguments.
  const double cp[4] = {os[0], os[1], os[1], os[0]};
  const double cq[4] = {os[2], os[2], os[3], os[3]};
  double z[8], e[8];
  for (int k = 0; k < 4; ++k) {
    o[k]->s = os[k];
    z[k] = theta * os[k];
    c[k]->R2 = cp[k] * cp[k] + cq[k] * cq[k];
    c[k]->R = std::sqrt(c[k]->R2);
    z[4 + k] = theta * c[k]->R;
  }
  // One batch call covers all eight error functions; the exponentials are then taken from the same
  // z.
  erf_series_batch(z, 8, e);
  for (int k = 0; k < 4; ++k) {
    o[k]->e = std::exp(-(z[k] * z[k]));
    o[k]->f = e[k];
    c[k]->exp_u = std::exp(-(z[4 + k] * z[4 + k]));
    c[k]->erf_u = e[4 + k];
  }
}

double f_term(const OffsetTerms& P, const OffsetTerms& Q, const CornerTerms& C, double theta) {
  const double p = P.s, q = Q.s;
  const double t2 = theta * theta;
  // Beyond 1 m from the side line the closed form is used; for p = 2, q = 3, R2 = 13 and p2R2 =
  // 4/13.
  if (std::fabs(p) >= kFirstOrderLimit) {
    const double w = theta * p;
    const double p2R2 = p * p / C.R2;
    return kMu0 / (8.0 * kPi * (p * p * p)) *
           ((q / (C.R * t2)) * C.erf_u * (2.0 - 2.0 * (w * w) + p2R2) -
            (q / theta) * (2.0 / kSqrtPi) * C.exp_u * p2R2 - (2.0 / t2) * P.e * Q.f);
  }
  // Below 1 mm along the side the first-order form would divide by q, so its limit 0 is returned;
  // p = 0.5, q = 0.0005 gives 0.
  if (std::fabs(q) > kAlongSideGuard) {
    const double v = theta * q;
    const double q2 = q * q;
    return p * kMu0 / (32.0 * kPi) *
           ((3.0 / q2 - 2.0 * t2) * (2.0 / kSqrtPi) * Q.e / v +
            ((4.0 - 3.0 / (q2 * t2)) / q2 - 4.0 * t2) * Q.f);
  }
  return 0.0;
}

// This is the DF counterpart of f_term, with the same two branches and the same 1 m and 1 mm
// limits.
double df_term(const OffsetTerms& P, const OffsetTerms& Q, const CornerTerms& C, double theta) {
  const double p = P.s, q = Q.s;
  const double t2 = theta * theta;
  if (std::fabs(p) >= kFirstOrderLimit) {
    const double c = p * p / C.R2;
    return ((c + 2.0) * (q / C.R) * C.erf_u - c * (2.0 * q * theta / kSqrtPi) * C.exp_u -
            2.0 * (t2 * (p * p) + 1.0) * P.e * Q.f) /
           (p * p * p);
  }
  if (std::fabs(q) > kAlongSideGuard) {
    const double q2 = q * q;
    return 0.25 * p *
           ((Q.e * (3.0 / q2 + 2.0 * t2) * (2.0 * theta * q / kSqrtPi) - 3.0 * Q.f / q2) / q2 +
            4.0 * (t2 * t2) * Q.f);
  }
  return 0.0;
}

// With theta^2 = mu0 sigma/(4t), this equals -DF t/sigma.
double fds_from_df(double df, double theta) { return -kMu0 * df / (4.0 * (theta * theta)); }

// It needs no corner values and has no near-side branch.
double dfds_term(const OffsetTerms& P, const OffsetTerms& Q, double theta, double t) {
  return kMu0 * (theta * theta) * P.s * P.e * Q.f / (2.0 * t);
}

}  // namespace

double F(double p, double q, double theta) {
  return f_term(offset_terms(p, theta), offset_terms(q, theta), corner_terms(p, q, theta), theta);
}

double DF(double p, double q, double theta) {
  return df_term(offset_terms(p, theta), offset_terms(q, theta), corner_terms(p, q, theta), theta);
}

double FDS(double p, double q, double theta) { return fds_from_df(DF(p, q, theta), theta); }

double DFDS(double p, double q, double theta, double t) {
  return dfds_term(offset_terms(p, theta), offset_terms(q, theta), theta, t);
}

double F_static(double p, double q) {
  // On a side line (p = 0) the term is taken as 0 rather than divided by 0.
  if (p == 0.0) return 0.0;
  return -kMu0 * q / (4.0 * kPi * p * std::sqrt(p * p + q * q));
}

VerticalField vertical_field(double t, double theta, double x0, double y0, double a, double b,
                             double sigma, bool want_b, bool want_dt) {
  VerticalField c;
  OffsetTerms Xp, Xm, Yp, Ym;
  CornerTerms pp, mp, mm, pm;
  frame_terms(x0, y0, a, b, theta, Xp, Xm, Yp, Ym, pp, mp, mm, pm);
  struct Term {
    const OffsetTerms& P;
    const OffsetTerms& Q;
    const CornerTerms& C;
    double sign;
  };
  // Each row is one signed term of S[g]: the across offset, the along offset and the corner they
  // meet at; each corner appears in two rows.
  const Term terms[8] = {{Yp, Xp, pp, 1.0},  {Yp, Xm, mp, -1.0}, {Xm, Ym, mm, 1.0},
                         {Xm, Yp, mp, -1.0}, {Ym, Xm, mm, 1.0},  {Ym, Xp, pm, -1.0},
                         {Xp, Yp, pp, 1.0},  {Xp, Ym, pm, -1.0}};
  double sF = 0.0, sFDS = 0.0, sDF = 0.0, sDFDS = 0.0;
  for (const Term& k : terms) {
    if (want_b) sF += k.sign * f_term(k.P, k.Q, k.C, theta);
    // df is computed once per term and serves both the FDS sum and the DF sum.
    const double df = (want_b || want_dt) ? df_term(k.P, k.Q, k.C, theta) : 0.0;
    if (want_b) sFDS += k.sign * fds_from_df(df, theta);
    if (want_dt) {
      sDF += k.sign * df;
      sDFDS += k.sign * dfds_term(k.P, k.Q, theta, t);
    }
  }
  const double two_pi_sigma = 2.0 * kPi * sigma;
  if (want_b) {
    c.bz = -sF;
    c.bzdc = -sFDS / two_pi_sigma;
  }
  if (want_dt) {
    c.bzdt = sDF / two_pi_sigma;
    // Since bzdt carries 1/sigma, differentiating that factor adds -bzdt/sigma.
    c.bzdtdc = sDFDS / two_pi_sigma - c.bzdt / sigma;
  }
  return c;
}

// The eight F_static calls follow the order and signs of the terms table in vertical_field.
double static_bz(double x0, double y0, double a, double b) {
  return -(F_static(y0 + b, x0 + a) - F_static(y0 + b, x0 - a) + F_static(x0 - a, y0 - b) -
           F_static(x0 - a, y0 + b) + F_static(y0 - b, x0 - a) - F_static(y0 - b, x0 + a) +
           F_static(x0 + a, y0 + b) - F_static(x0 + a, y0 - b));
}

}  // namespace halfspace_detail
}  // namespace varn::emrec
