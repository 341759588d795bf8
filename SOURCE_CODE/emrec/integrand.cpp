#include "emrec/integrand.hpp"

#include <cmath>
#include <string>

#include "base/constants.hpp"
#include "base/internal_error.hpp"

namespace varn::emrec {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kSqrt2Pi = 2.5066282746310002;  // sqrt(2 pi)
constexpr double kE = 2.718281828459045;         // e, base of the asymptotic branch's e^x

// Distance used for a receiver exactly on a loop side, m: the field of a wire
// at its own position is not defined; 7.5 cm is the radius of a thick cable.
constexpr double kOnWireDistance = 0.075;

// Branch limits of the scaled Bessel functions (see the header).
constexpr double kSeriesLimit = 18.0;
constexpr double kPolynomialFrom = 700.0;
constexpr int kMaxSeriesTerms = 50;
constexpr double kSeriesTolerance = 1.0e-15;

// Abramowitz and Stegun 9.8.2 and 9.8.4: sqrt(x) e^(-x) I0(x) and
// sqrt(x) e^(-x) I1(x) as polynomials in 3.75 / x, for x >= 3.75.
constexpr double kP0[9] = {0.39894228,  0.01328592, 0.00225319, -0.00157565, 0.00916281,
                           -0.02057706, 0.02635537, -0.01647633, 0.00392377};
constexpr double kP1[9] = {0.39894228,  -0.03988024, -0.00362018, 0.00163801, -0.01031555,
                           0.02282967, -0.02895312, 0.01787654,  -0.00420059};

// Coefficients of the asymptotic expansion (A and S 9.7.1) of I0 and I1:
// (-1)^k prod_{j=1..k} (4 nu^2 - (2j-1)^2) / (k! 8^k), 14 significant digits.
constexpr double kA[12] = {1.2500000000000e-01, 7.0312500000000e-02, 7.3242187500000e-02,
                           1.1215209960938e-01, 2.2710800170898e-01, 5.7250142097473e-01,
                           1.7277275025845e+00, 6.0740420012735e+00, 2.4380529699556e+01,
                           1.1001714026925e+02, 5.5133589612202e+02, 3.0380905109224e+03};
constexpr double kB[12] = {-3.7500000000000e-01, -1.1718750000000e-01, -1.0253906250000e-01,
                           -1.4419555664062e-01, -2.7757644653320e-01, -6.7659258842468e-01,
                           -1.9935317337513e+00, -6.8839142681099e+00, -2.7248827311269e+01,
                           -1.2159789187654e+02, -6.0384407670507e+02, -3.3022722944809e+03};

double polynomial(const double (&c)[9], double y) {
  double p = c[8];
  for (int k = 7; k >= 0; --k) p = p * y + c[k];
  return p;
}

// Romberg controls.
constexpr int kMaxRefinements = 10;
constexpr int kExtrapolationPoints = 5;
constexpr double kRombergTolerance = 0.01;  // relative
constexpr const char* kPolintMessage =
    "ERROR: Polynomial Interpolation for Romberg integration failed.";

double side_distance(double s, int side, const IntegrandContext& c) {
  double d;
  switch (side) {
    case 1: d = std::sqrt((c.b - c.y0) * (c.b - c.y0) + (s - c.x0) * (s - c.x0)); break;
    case 2: d = std::sqrt((c.a - c.x0) * (c.a - c.x0) + (s - c.y0) * (s - c.y0)); break;
    case 3: d = std::sqrt((s - c.x0) * (s - c.x0) + (c.b + c.y0) * (c.b + c.y0)); break;
    case 4: d = std::sqrt((s - c.y0) * (s - c.y0) + (c.a + c.x0) * (c.a + c.x0)); break;
    default: d = 0.0; break;
  }
  return d == 0.0 ? kOnWireDistance : d;
}

// The Bessel values of one point of a side, shared by every kind.
struct KernelPoint {
  double c;    // distance, m
  double x;    // (theta c)^2 / 2
  double I0s;  // e^(-x) I0(x)
  double I1s;  // e^(-x) I1(x)
};

// Distance and Bessel argument of a point; the Bessel values are left to
// the caller.
KernelPoint kernel_point_distance(double s, int side, const IntegrandContext& ctx) {
  KernelPoint p;
  p.c = side_distance(s, side, ctx);
  const double tc = ctx.theta * p.c;
  p.x = tc * tc / 2.0;
  p.I0s = 0.0;
  p.I1s = 0.0;
  return p;
}

KernelPoint kernel_point(double s, int side, const IntegrandContext& ctx) {
  KernelPoint p = kernel_point_distance(s, side, ctx);
  scaled_bessel_i0_i1(p.x, p.I0s, p.I1s);
  return p;
}

double kernel(const KernelPoint& p, int kind, double t, double sigma) {
  const double c2 = p.c * p.c;
  switch (kind) {
    case KIND_B:
      return p.I1s / (2.0 * kPi * c2);
    case KIND_DBDT:
      return (p.x * p.I0s - (p.x + 1.0) * p.I1s) / (2.0 * kPi * t * c2);
    case KIND_B_DSIG:
      // At x = 0 (no diffusion at all) the limit mu0 / (32 pi t).
      if (p.x == 0.0) return kMu0 / (32.0 * kPi * t);
      return ((p.I0s - p.I1s) * kMu0 - 8.0 * t * p.I1s / (sigma * c2)) / (16.0 * kPi * t);
    case KIND_DBDT_DSIG:
      // At x = 0 the limit -mu0 / (32 pi t^2).
      if (p.x == 0.0) return -kMu0 / (32.0 * kPi * t * t);
      return (2.0 * p.x * (p.I0s - p.I1s) - (1.0 / p.x + 1.0) * p.I1s) * kMu0 /
             (16.0 * kPi * t * t);
    default:
      return 0.0;
  }
}

// Neville's algorithm: the value at h = 0 of the polynomial through the
// points (xa(i), ya(i)), i = 1..5, started from the point whose h is closest
// to 0; dy is the last correction added.
void extrapolate_to_zero(const double* xa, const double* ya, double& y, double& dy,
                         EmrecState& st) {
  constexpr int n = kExtrapolationPoints;
  double c[n + 1], d[n + 1];
  int ns = 1;
  double dif = std::fabs(xa[1]);
  for (int i = 1; i <= n; ++i) {
    const double dift = std::fabs(xa[i]);
    if (dift < dif) {
      ns = i;
      dif = dift;
    }
    c[i] = ya[i];
    d[i] = ya[i];
  }
  y = ya[ns--];
  dy = 0.0;
  for (int m = 1; m < n; ++m) {
    for (int i = 1; i <= n - m; ++i) {
      const double ho = xa[i];
      const double hp = xa[i + m];
      const double w = c[i + 1] - d[i];
      if (static_cast<float>(ho - hp) == 0.0f) {
        // Two equal steps: the tableau has no entry here.  Steps of 4^-k
        // never meet this; the entry is left at 0 rather than divided by 0.
        st.QROMB_MSG = std::string(kPolintMessage);
        st.QROMB_MSG.resize(QROMB_MSG_LEN, ' ');
        c[i] = 0.0;
        d[i] = 0.0;
        continue;
      }
      const double den = w / (ho - hp);
      d[i] = hp * den;
      c[i] = ho * den;
    }
    dy = (2 * ns < (n - m)) ? c[ns + 1] : d[ns--];
    y += dy;
  }
}

}  // namespace

namespace {

// The power series (0 < x <= 18) of up to kBatch arguments at once: I0 =
// sum r_k, r_k = r_(k-1) m / k^2, and I1 = (x/2) sum s_k, s_k = s_(k-1) m /
// (k (k+1)), m = x^2 / 4, each stopping after its first term below 1e-15 of
// its sum.  The recurrences of different arguments (and of I0 and I1) are
// independent, so advancing them together lets their divisions overlap;
// every one keeps its own arithmetic and its own stopping point.
constexpr int kBatch = 8;

// |term / sum| < kSeriesTolerance, deciding by a product where the quotient
// is clearly on one side (its rounding error is far below the 0.1 % margins)
// and dividing only in between: the same decision as the quotient test,
// without a division per term.
bool below_tolerance(double term, double sum) {
  const double a = std::fabs(term), b = std::fabs(sum);
  if (a > 1.001 * kSeriesTolerance * b) return false;
  if (a < 0.999 * kSeriesTolerance * b) return true;
  return std::fabs(term / sum) < kSeriesTolerance;
}

void series_batch(const double* x, int n, double* I0s, double* I1s) {
  double m[kBatch], r[kBatch], sum0[kBatch], s[kBatch], sum1[kBatch];
  bool done0[kBatch], done1[kBatch];
  for (int i = 0; i < n; ++i) {
    m[i] = x[i] * x[i] / 4.0;
    r[i] = sum0[i] = s[i] = sum1[i] = 1.0;
    done0[i] = done1[i] = false;
  }
  int active = 2 * n;
  for (int k = 1; k <= kMaxSeriesTerms && active > 0; ++k) {
    const double kk = static_cast<double>(k) * k;
    const double kk1 = static_cast<double>(k) * (k + 1);
    for (int i = 0; i < n; ++i) {
      if (!done0[i]) {
        r[i] = r[i] * m[i] / kk;
        sum0[i] += r[i];
        if (below_tolerance(r[i], sum0[i])) {
          done0[i] = true;
          --active;
        }
      }
      if (!done1[i]) {
        s[i] = s[i] * m[i] / kk1;
        sum1[i] += s[i];
        if (below_tolerance(s[i], sum1[i])) {
          done1[i] = true;
          --active;
        }
      }
    }
  }
  for (int i = 0; i < n; ++i) {
    const double e = std::exp(-x[i]);
    I0s[i] = sum0[i] * e;
    I1s[i] = (x[i] / 2.0) * sum1[i] * e;
  }
}

// The branches other than the power series.
void other_branch(double x, double& I0s, double& I1s) {
  if (x > kPolynomialFrom) {
    const double y = 3.75 / x;
    const double sx = std::sqrt(x);
    I0s = polynomial(kP0, y) / sx;
    I1s = polynomial(kP1, y) / sx;
    return;
  }
  if (x > kSeriesLimit) {
    const int K = x < 35.0 ? 12 : (x < 50.0 ? 9 : 7);
    const double h = std::pow(kE, x) / (std::sqrt(x) * kSqrt2Pi);
    double xk = 1.0, s0 = 0.0, s1 = 0.0;
    for (int k = 0; k < K; ++k) {
      xk = xk / x;
      s0 += kA[k] * xk;
      s1 += kB[k] * xk;
    }
    const double e = std::exp(-x);
    I0s = h * (1.0 + s0) * e;
    I1s = h * (1.0 + s1) * e;
    return;
  }
  // x = 0, and a NaN argument.
  I0s = 0.0;
  I1s = 0.0;
}

bool in_series_range(double x) { return x > 0.0 && x <= kSeriesLimit; }

// Scaled Bessel values of n <= kBatch arguments.
void scaled_bessel_batch(const double* x, int n, double* I0s, double* I1s) {
  double xs[kBatch];
  int lane[kBatch];
  int ns = 0;
  for (int i = 0; i < n; ++i) {
    if (in_series_range(x[i])) {
      lane[ns] = i;
      xs[ns++] = x[i];
    } else {
      other_branch(x[i], I0s[i], I1s[i]);
    }
  }
  double a0[kBatch], a1[kBatch];
  series_batch(xs, ns, a0, a1);
  for (int j = 0; j < ns; ++j) {
    I0s[lane[j]] = a0[j];
    I1s[lane[j]] = a1[j];
  }
}

}  // namespace

void scaled_bessel_i0_i1(double x, double& I0s, double& I1s) {
  if (in_series_range(x)) {
    series_batch(&x, 1, &I0s, &I1s);
  } else {
    other_branch(x, I0s, I1s);
  }
}

double INTEGRAND(double s, double t, Switch SWITCH, const IntegrandContext& ctx) {
  return kernel(kernel_point(s, SWITCH.side, ctx), SWITCH.kind, t, ctx.sigma);
}

double QROMB(double s1, double s2, double t, Switch SWITCH, const IntegrandContext& ctx,
             EmrecState& st) {
  double r = 0.0;
  QROMB_KINDS(s1, s2, t, SWITCH.side, &SWITCH.kind, 1, ctx, st, &r);
  return r;
}

void QROMB_KINDS(double s1, double s2, double t, int side, const int* kinds, int nkinds,
                 const IntegrandContext& ctx, EmrecState& st, double* result) {
  constexpr int kMaxKinds = 4;
  VARN_EXPECTS(nkinds >= 1 && nkinds <= kMaxKinds);
  // Per kind: the trapezoid sums S(j) and steps h(j) (1-based, one spare).
  double S[kMaxKinds][kMaxRefinements + 2];
  double h[kMaxRefinements + 2];
  bool done[kMaxKinds] = {false, false, false, false};
  double ss[kMaxKinds] = {0.0, 0.0, 0.0, 0.0};
  int active = nkinds;
  const double span = s2 - s1;

  h[1] = 1.0;
  for (int j = 1; j <= kMaxRefinements && active > 0; ++j) {
    if (j == 1) {
      const KernelPoint pa = kernel_point(s1, side, ctx);
      const KernelPoint pb = kernel_point(s2, side, ctx);
      for (int k = 0; k < nkinds; ++k) {
        S[k][1] = span * (kernel(pa, kinds[k], t, ctx.sigma) + kernel(pb, kinds[k], t, ctx.sigma)) /
                  2.0;
      }
    } else {
      // 2^(j-2) new points, midway between the points of the last refinement.
      const int n = 1 << (j - 2);
      const double del = span / n;
      double sum[kMaxKinds] = {0.0, 0.0, 0.0, 0.0};
      double s = s1 + 0.5 * del;
      for (int p0 = 1; p0 <= n; p0 += kBatch) {
        const int nb = n - p0 + 1 < kBatch ? n - p0 + 1 : kBatch;
        KernelPoint kp[kBatch];
        double x[kBatch], I0s[kBatch], I1s[kBatch];
        for (int b = 0; b < nb; ++b, s += del) {
          kp[b] = kernel_point_distance(s, side, ctx);
          x[b] = kp[b].x;
        }
        scaled_bessel_batch(x, nb, I0s, I1s);
        for (int b = 0; b < nb; ++b) {
          kp[b].I0s = I0s[b];
          kp[b].I1s = I1s[b];
          for (int k = 0; k < nkinds; ++k) {
            if (!done[k]) sum[k] += kernel(kp[b], kinds[k], t, ctx.sigma);
          }
        }
      }
      for (int k = 0; k < nkinds; ++k) {
        if (!done[k]) S[k][j] = (S[k][j] + span * sum[k] / n) / 2.0;
      }
    }
    if (j >= kExtrapolationPoints) {
      for (int k = 0; k < nkinds; ++k) {
        if (done[k]) continue;
        double dss = 0.0;
        extrapolate_to_zero(&h[j - kExtrapolationPoints], &S[k][j - kExtrapolationPoints], ss[k],
                            dss, st);
        if (std::fabs(dss) <= kRombergTolerance * std::fabs(ss[k])) {
          done[k] = true;
          --active;
        }
      }
    }
    // The next refinement starts from this one; the step of the
    // extrapolation falls by 4 per halving of the trapezoid spacing.
    for (int k = 0; k < nkinds; ++k) {
      if (!done[k]) S[k][j + 1] = S[k][j];
    }
    h[j + 1] = h[j] / 4.0;
  }
  if (active > 0) st.QROMB_IERR = QROMB_NOT_CONVERGED;
  for (int k = 0; k < nkinds; ++k) result[k] = ss[k];
}

}  // namespace varn::emrec
