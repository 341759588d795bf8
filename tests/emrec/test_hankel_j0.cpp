// The order-0 Hankel filter: properties of the published weights re-derived
// from closed-form transforms.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "emrec/hankel_j0.hpp"

namespace varn::emrec {
namespace {

// integral_0^inf f(lambda) J0(lambda P) dlambda by the filter.
template <class Fn>
double transform(Fn f, double P) {
  double s = 0.0;
  for (int j = 1; j <= N_WJ0; ++j) {
    const double lambda = kWJ0Base * std::exp(kWJ0Spacing * (j - kWJ0Centre)) / P;
    s += f(lambda) * WJ0_WEIGHTS[static_cast<std::size_t>(j - 1)];
  }
  return s / P;
}

TEST(HankelJ0, WeightsSumToOne) {
  // The transform of f = 1 is 1 / P for every P: the weights sum to 1.
  const double sum = std::accumulate(WJ0_WEIGHTS.begin(), WJ0_WEIGHTS.end(), 0.0);
  EXPECT_NEAR(sum, 1.0, 4e-8);
}

// integral_0^inf lambda exp(-lambda^2 a^2) J0(lambda r) dlambda =
// exp(-r^2 / (4 a^2)) / (2 a^2).  With eight-digit weights the filter holds
// this to 1e-6 of the peak value 1/(2 a^2) up to r = 1.4 a, to 1.5e-6 up to
// r = 2.2 a, and on the Gaussian's flank, r from 2.2 a to 10 a, to 1.3e-5 of
// the peak (the published filter's own accuracy there).
TEST(HankelJ0, ReproducesTheGaussianTransformPair) {
  for (double a : {0.1, 1.0, 30.0}) {
    const double peak = 1.0 / (2.0 * a * a);
    for (int k = -200; k <= 100; ++k) {
      const double r = a * std::pow(10.0, k / 100.0);
      const double got =
          transform([a](double l) { return l * std::exp(-l * l * a * a); }, r);
      const double want = std::exp(-r * r / (4.0 * a * a)) * peak;
      const double tol = r <= 1.4 * a ? 1e-6 : (r <= 2.2 * a ? 1.5e-6 : 1.3e-5);
      EXPECT_NEAR(got, want, tol * peak) << "a " << a << " r " << r;
    }
  }
}

// A second pair with a slower kernel: integral_0^inf exp(-lambda a) J0(lambda
// r) dlambda = 1 / sqrt(a^2 + r^2).
TEST(HankelJ0, ReproducesTheExponentialTransformPair) {
  for (double r : {0.2, 1.0, 5.0}) {
    const double got = transform([](double l) { return std::exp(-l); }, r);
    EXPECT_NEAR(got, 1.0 / std::sqrt(1.0 + r * r), 1e-6) << r;
  }
}

TEST(HankelJ0, Blockdata2LoadsTheWeights) {
  EmrecState& st = emrec_state();
  st.WJ0.fill(0.0);
  BLOCKDATA2();
  EXPECT_EQ(st.WJ0, WJ0_WEIGHTS);
  EXPECT_EQ(st.WJ0[0], 2.1969101e-11);
  EXPECT_EQ(st.WJ0[282], -1.7064873e-13);
}

}  // namespace
}  // namespace varn::emrec
