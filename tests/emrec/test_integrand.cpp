// The horizontal-field kernel and its Romberg integration: the scaled Bessel
// functions against the standard library's modified Bessel functions, the
// four kinds of kernel against derivatives of each other, and the integrator
// against exact integrals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "emrec/integrand.hpp"
#include "emrec_test_util.hpp"

namespace varn::emrec {
namespace {

using test::rel_diff;

// e^(-x) I_nu(x) from the standard library where it does not overflow; for
// large x its asymptotic series, exact to double precision there.
double scaled_i(int nu, double x) {
  if (x < 600.0) return std::exp(-x) * std::cyl_bessel_i(static_cast<double>(nu), x);
  const double mu = 4.0 * nu * nu;
  double term = 1.0, sum = 1.0;
  for (int k = 1; k <= 6; ++k) {
    term *= -(mu - (2.0 * k - 1.0) * (2.0 * k - 1.0)) / (k * 8.0 * x);
    sum += term;
  }
  return sum / std::sqrt(2.0 * 3.141592653589793 * x);
}

TEST(ScaledBessel, AgreesWithTheStandardLibraryOnEveryBranch) {
  struct Case {
    double x;
    double tol;  // relative
    const char* why;
  };
  const Case cases[] = {
      {1e-8, 1e-14, "power series"},
      {0.3, 1e-14, "power series"},
      {5.0, 1e-13, "power series"},
      {17.999, 1e-12, "power series at its limit"},
      {18.001, 1e-11, "asymptotic, 12 terms: first term left out is 3e-12"},
      {34.9, 1e-13, "asymptotic, 12 terms"},
      {35.1, 1e-12, "asymptotic, 9 terms"},
      {49.9, 1e-13, "asymptotic, 9 terms"},
      {50.1, 1e-11, "asymptotic, 7 terms"},
      {699.9, 1e-13, "asymptotic, 7 terms"},
      {700.1, 3e-7, "polynomial of Abramowitz and Stegun, error below 2.2e-7"},
      {1.0e5, 3e-7, "polynomial"},
  };
  for (const Case& c : cases) {
    double I0s = 0.0, I1s = 0.0;
    scaled_bessel_i0_i1(c.x, I0s, I1s);
    EXPECT_LT(rel_diff(I0s, scaled_i(0, c.x)), c.tol) << "I0 at " << c.x << ": " << c.why;
    EXPECT_LT(rel_diff(I1s, scaled_i(1, c.x)), c.tol) << "I1 at " << c.x << ": " << c.why;
  }
}

TEST(ScaledBessel, NeighbouringBranchesMeetAtTheirLimits) {
  // Just below and just above each switch, to single-precision accuracy.
  for (double limit : {18.0, 35.0, 50.0, 700.0}) {
    double a0, a1, b0, b1;
    scaled_bessel_i0_i1(std::nextafter(limit, 0.0), a0, a1);
    scaled_bessel_i0_i1(std::nextafter(limit, 1e9), b0, b1);
    EXPECT_LT(rel_diff(a0, b0), 3e-7) << limit;
    EXPECT_LT(rel_diff(a1, b1), 3e-7) << limit;
  }
}

TEST(ScaledBessel, ZeroAndNaNGiveZero) {
  double i0 = 1.0, i1 = 1.0;
  scaled_bessel_i0_i1(0.0, i0, i1);
  EXPECT_EQ(i0, 0.0);
  EXPECT_EQ(i1, 0.0);
  scaled_bessel_i0_i1(std::nan(""), i0, i1);
  EXPECT_EQ(i0, 0.0);
  EXPECT_EQ(i1, 0.0);
}

IntegrandContext context(double sigma, double t, double x0, double y0) {
  return {test::theta_of(sigma, t), x0, y0, 100.0, 75.0, sigma};
}

// Each kind is the derivative of another: -2 = -d(-1)/dt, -3 = d(-1)/dsigma,
// -4 = -d(-2)/dsigma.  Central differences with a relative step of 1e-4
// carry an error of order 1e-8.  (Above x = 700 the Bessel polynomials hold
// only 2e-7, and kinds -2 to -4 take differences of the two scaled functions
// that are x times smaller than the functions: there the kinds carry a
// relative error of order 4e-7 x, and this identity is not sharp.)
TEST(Integrand, KindsAreDerivativesOfEachOther) {
  struct Case {
    int side;
    double s, sigma, t, x0, y0;
  };
  const Case cases[] = {
      {1, 20.0, 0.01, 1e-3, 10.0, -30.0},    // x = 0.03..: power series
      {2, -50.0, 0.1, 1e-5, 60.0, 0.0},      // x of tens: asymptotic series
      {3, 0.0, 1.0, 1e-5, -20.0, 10.0},      // x near 150: asymptotic series
      {4, 75.0, 0.001, 0.02, 300.0, 300.0},  // receiver outside, late time
  };
  const auto kernel = [](const Case& c, int kind, double sigma, double t) {
    return INTEGRAND(c.s, t, {c.side, kind}, context(sigma, t, c.x0, c.y0));
  };
  for (const Case& c : cases) {
    const double ht = 1e-4 * c.t, hs = 1e-4 * c.sigma;
    const double dk1_dt =
        (kernel(c, KIND_B, c.sigma, c.t + ht) - kernel(c, KIND_B, c.sigma, c.t - ht)) / (2 * ht);
    const double dk1_ds =
        (kernel(c, KIND_B, c.sigma + hs, c.t) - kernel(c, KIND_B, c.sigma - hs, c.t)) / (2 * hs);
    const double dk2_ds = (kernel(c, KIND_DBDT, c.sigma + hs, c.t) -
                           kernel(c, KIND_DBDT, c.sigma - hs, c.t)) /
                          (2 * hs);
    EXPECT_LT(rel_diff(kernel(c, KIND_DBDT, c.sigma, c.t), -dk1_dt), 1e-6) << c.side;
    EXPECT_LT(rel_diff(kernel(c, KIND_B_DSIG, c.sigma, c.t), dk1_ds), 1e-6) << c.side;
    EXPECT_LT(rel_diff(kernel(c, KIND_DBDT_DSIG, c.sigma, c.t), -dk2_ds), 1e-6) << c.side;
  }
}

TEST(Integrand, KindBIsTheBesselKernelAtTheSideDistance) {
  // Side 2 lies at x = +a: the point s of it is (a, s).  Receiver (10, -30),
  // s = 20: c = hypot(90, 50).
  const IntegrandContext ctx = context(0.01, 1e-3, 10.0, -30.0);
  const double c = std::hypot(90.0, 50.0);
  const double x = (ctx.theta * c) * (ctx.theta * c) / 2.0;
  const double expected = scaled_i(1, x) / (2.0 * 3.141592653589793 * c * c);
  EXPECT_LT(rel_diff(INTEGRAND(20.0, 1e-3, {2, KIND_B}, ctx), expected), 1e-13);
}

TEST(Integrand, DegenerateDistancesAndKinds) {
  const IntegrandContext ctx = context(0.01, 1e-4, 0.0, 0.0);
  // Receiver on side 2 (x0 = a) at s = y0: distance 0 is evaluated at 7.5 cm,
  // as is a side number outside 1..4.
  IntegrandContext on_side = ctx;
  on_side.x0 = ctx.a;
  on_side.y0 = 5.0;
  const double at_wire = INTEGRAND(5.0, 1e-4, {2, KIND_B}, on_side);
  EXPECT_TRUE(std::isfinite(at_wire));
  EXPECT_EQ(at_wire, INTEGRAND(0.0, 1e-4, {7, KIND_B}, ctx));
  EXPECT_EQ(INTEGRAND(3.0, 1e-4, {0, KIND_B}, ctx), INTEGRAND(3.0, 1e-4, {5, KIND_B}, ctx));
  // A kind outside -1..-4 is 0; without conductivity kind -1 is 0.
  EXPECT_EQ(INTEGRAND(3.0, 1e-4, {1, 0}, ctx), 0.0);
  EXPECT_EQ(INTEGRAND(3.0, 1e-4, {1, -5}, ctx), 0.0);
  EXPECT_EQ(INTEGRAND(3.0, 1e-4, {1, KIND_B}, context(0.0, 1e-4, 0.0, 0.0)), 0.0);
}

// A fine midpoint rule as the reference integral.
double midpoint_integral(double s1, double s2, double t, Switch sw, const IntegrandContext& ctx) {
  const int n = 200000;
  const double h = (s2 - s1) / n;
  double sum = 0.0;
  for (int i = 0; i < n; ++i) sum += INTEGRAND(s1 + (i + 0.5) * h, t, sw, ctx);
  return sum * h;
}

TEST(Qromb, ReachesTheRequestedAccuracyOnSmoothKernels) {
  EmrecState st;
  struct Case {
    Switch sw;
    double sigma, t, x0, y0;
  };
  for (const Case& c : {Case{{2, KIND_B}, 0.01, 1e-3, 30.0, 20.0},
                        Case{{4, KIND_DBDT}, 0.1, 1e-4, -30.0, 40.0},
                        Case{{1, KIND_B_DSIG}, 0.01, 1e-3, 250.0, 0.0},
                        Case{{3, KIND_DBDT_DSIG}, 0.001, 1e-3, 0.0, -90.0}}) {
    const IntegrandContext ctx = context(c.sigma, c.t, c.x0, c.y0);
    const double half = (c.sw.side == 2 || c.sw.side == 4) ? ctx.b : ctx.a;
    const double q = QROMB(-half, half, c.t, c.sw, ctx, st);
    EXPECT_LT(rel_diff(q, midpoint_integral(-half, half, c.t, c.sw, ctx)), 0.01)
        << c.sw.side << " " << c.sw.kind;
  }
  EXPECT_EQ(st.QROMB_IERR, -1);
}

TEST(Qromb, ConstantKernelIsExactAfterFiveRefinements) {
  // Without diffusion (x = 0) the conductivity kernel is the constant
  // mu0 / (32 pi t): every trapezoid sum is exact and the extrapolation
  // error is 0 at the first extrapolation.
  EmrecState st;
  const double t = 2e-3;
  const IntegrandContext ctx = context(0.0, t, 0.0, 0.0);
  const double q = QROMB(-40.0, 60.0, t, {1, KIND_B_DSIG}, ctx, st);
  EXPECT_NEAR(q, 100.0 * kMu0 / (32.0 * 3.141592653589793 * t), 1e-15 * std::fabs(q));
  EXPECT_EQ(st.QROMB_IERR, -1);
}

TEST(Qromb, WithoutConvergenceTheLastExtrapolationIsReturnedAndRecorded) {
  // The kernels are bounded and smooth along a side (near the wire the
  // B kernel levels off at theta^2 / (8 pi)), so every physical integral
  // settles; a kernel that is not a number never does.
  EmrecState st;
  const double t = 1e-4;
  const IntegrandContext ctx = context(std::nan(""), t, 0.0, 0.0);
  const double q = QROMB(-75.0, 75.0, t, {2, KIND_B_DSIG}, ctx, st);
  EXPECT_EQ(st.QROMB_IERR, QROMB_NOT_CONVERGED);
  EXPECT_TRUE(std::isnan(q));
  // A later integral that converges leaves the record as it is.
  QROMB(-75.0, 75.0, t, {2, KIND_B}, context(0.01, t, 0.0, 0.0), st);
  EXPECT_EQ(st.QROMB_IERR, QROMB_NOT_CONVERGED);
}

TEST(Qromb, KindsTogetherEqualEachKindAlone) {
  // Sharing the Bessel values between kinds changes no result.
  const int kinds[4] = {KIND_B, KIND_B_DSIG, KIND_DBDT, KIND_DBDT_DSIG};
  for (double x0 : {0.0, 37.0, 180.0}) {
    for (int side = 1; side <= 4; ++side) {
      const IntegrandContext ctx = context(0.03, 3e-4, x0, -12.0);
      EmrecState together, alone;
      double r[4];
      QROMB_KINDS(-75.0, 75.0, 3e-4, side, kinds, 4, ctx, together, r);
      for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(r[k], QROMB(-75.0, 75.0, 3e-4, {side, kinds[k]}, ctx, alone))
            << side << " " << kinds[k];
      }
      EXPECT_EQ(together.QROMB_IERR, alone.QROMB_IERR);
    }
  }
}

}  // namespace
}  // namespace varn::emrec
