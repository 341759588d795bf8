// The vertical-field kernel's own pieces: its error function against the
// standard library's, and the static field of the corner sum against the
// Biot-Savart field at the centre of a square loop.  The time-dependent
// vertical field is checked through the model (test_s_halfspace.cpp).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/constants.hpp"
#include "emrec/corner_terms.hpp"

namespace varn::emrec {
namespace {

using namespace halfspace_detail;

// Below |z| = 3.5 the power series stops at a term under 1e-15 of its sum;
// with the rounding of the sum and of exp, 2e-15 relative.  From 3.5 on the
// asymptotic series of erfc, cut after 13 terms, is off by at most its next
// term, about 3e-12 at 3.5 and falling fast with |z|.
TEST(ErfSeries, AgreesWithTheLibraryErfInBothRegimes) {
  for (double z = 0.0; z < 3.5; z += 0.0137) {
    for (double s : {z, -z}) {
      EXPECT_NEAR(erf_series(s), std::erf(s), 2e-15 * std::fabs(std::erf(s))) << s;
    }
  }
  for (double z = 3.5; z < 9.0; z += 0.0213) {
    for (double s : {z, -z}) EXPECT_NEAR(erf_series(s), std::erf(s), 1e-11) << s;
  }
  // The smallest arguments: erf(z) = 2z/sqrt(pi), also below the normal range.
  EXPECT_EQ(erf_series(0.0), 0.0);
  EXPECT_DOUBLE_EQ(erf_series(1e-300), std::erf(1e-300));
  EXPECT_TRUE(std::isnan(erf_series(std::numeric_limits<double>::quiet_NaN())));
}

// The batch advances up to eight series side by side: each value is the
// single evaluation's, bit for bit, whatever its neighbours are.
TEST(ErfSeries, BatchIsEachArgumentAlone) {
  const double z[8] = {0.3, -3.4999, 3.5, -7.0, 1e-5, 2.2, std::numeric_limits<double>::quiet_NaN(),
                       -0.9};
  for (int n = 1; n <= 8; ++n) {
    double out[8];
    erf_series_batch(z, n, out);
    for (int i = 0; i < n; ++i) {
      if (std::isnan(z[i])) {
        EXPECT_TRUE(std::isnan(out[i]));
      } else {
        EXPECT_EQ(out[i], erf_series(z[i])) << n << " " << i;
      }
    }
  }
}

// At the centre of a square loop of side 2a the Biot-Savart field is
// 2 sqrt(2) mu0 / (pi 2a) per ampere; the corner sum of the static terms
// gives it (positive: the sign convention of the module's B).
TEST(StaticField, SquareLoopCentreIsTheBiotSavartField) {
  for (double a : {0.5, 100.0, 2500.0}) {
    const double expected = std::sqrt(2.0) * kMu0 / (3.141592653589793 * a);
    EXPECT_NEAR(static_bz(0.0, 0.0, a, a), expected, 1e-14 * expected) << a;
  }
}

}  // namespace
}  // namespace varn::emrec
