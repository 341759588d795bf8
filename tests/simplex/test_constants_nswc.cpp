// The machine constants against the platform's own description of IEEE 754
// arithmetic.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "simplex/constants_nswc.hpp"

namespace varn::simplex {
namespace {

TEST(MachineConstants, ExtremesAreThoseOfIeeeArithmetic) {
  using F = std::numeric_limits<float>;
  using D = std::numeric_limits<double>;
  EXPECT_EQ(SPMPAR(1), F::epsilon());
  EXPECT_EQ(SPMPAR(2), F::min());
  EXPECT_EQ(SPMPAR(3), F::max());
  EXPECT_EQ(DPMPAR(1), D::epsilon());
  EXPECT_EQ(DPMPAR(2), D::min());
  EXPECT_EQ(DPMPAR(3), D::max());
  EXPECT_EQ(DPMPAR(1), std::ldexp(1.0, -52));
  for (int other : {0, 4, -1}) {
    EXPECT_EQ(SPMPAR(other), 0.0f) << other;
    EXPECT_EQ(DPMPAR(other), 0.0) << other;
  }
}

// The logarithms, to the rounding of the precision they are given in.
TEST(MachineConstants, LogarithmsOfTheExtremes) {
  using F = std::numeric_limits<float>;
  using D = std::numeric_limits<double>;
  const double f_ulp = 1.0e-5;   // a few units in the last place of a float near 100
  const double d_ulp = 1.0e-12;  // the double values carry 15 to 16 digits
  EXPECT_NEAR(EPSLN(), std::log(static_cast<double>(F::epsilon())), f_ulp);
  EXPECT_NEAR(EXPARG(0), std::log(static_cast<double>(F::max())), f_ulp);
  EXPECT_NEAR(EXPARG(1), std::log(static_cast<double>(F::min())), f_ulp);
  EXPECT_EQ(EXPARG(-7), EXPARG(1));
  EXPECT_NEAR(DEPSLN(), std::log(D::epsilon()), d_ulp);
  EXPECT_NEAR(DXPARG(0), std::log(D::max()), d_ulp);
  EXPECT_NEAR(DXPARG(1), std::log(D::min()), d_ulp);
  EXPECT_EQ(DXPARG(3), DXPARG(1));
}

}  // namespace
}  // namespace varn::simplex
