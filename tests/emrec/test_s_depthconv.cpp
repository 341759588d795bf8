// Depth conversion of apparent conductivities: the depth curve and the ramp
// tables on hand-worked cases, the thresholds between them, and the
// electric-field depth search against its own scaling law.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "base/constants.hpp"
#include "base/depth_curve.hpp"
#include "fortio/numbered_output.hpp"
#include "emrec/emrec_state.hpp"
#include "emrec/hankel_j0.hpp"
#include "emrec/s_depthconv.hpp"
#include "support/frontend_support.hpp"

namespace varn::emrec {
namespace {

constexpr double kSqrtPiTen = 1.7724538509083954;  // sqrt(3.1415926536)
constexpr double kMu0Depth = 1.25663706144e-6;
const std::array<double, 4> kNoTmi{};

float depth_of(int MODE, float RAMP, double t, float sigma, int KCOMP = 0,
               const std::array<double, 4>& tmi = kNoTmi, float preset = -1.0f) {
  float d = preset;
  S_DEPTHCONV(MODE, 1, 1, RAMP, {&t, 1}, {&sigma, 1}, {&d, 1}, KCOMP, tmi);
  return d;
}

void square_loop(double half) {
  EmrecState& st = emrec_state();
  st.HALF_X = half;
  st.HALF_Y = half;
}

// A 100 m square loop: L = 100 m, 2500 / L^2 = 0.25, equivalent radius
// 100 / sqrt(pi).  At sigma = 0.01 S/m, tau = t_ms 0.25 / 0.01 = 25 t_ms.
// Choosing log10(tau) at a node of the curve gives depth = 10^y f r_eq.
TEST(SDepthconv, DepthCurveAtItsNodes) {
  square_loop(50.0);
  const double r_eq = 100.0 / kSqrtPiTen;
  for (int node : {1, 28, 38, 52, 69}) {
    const double x = DEPTH_TABLE_X[static_cast<std::size_t>(node - 1)];
    const double y = DEPTH_TABLE_Y[static_cast<std::size_t>(node - 1)];
    const double t = std::pow(10.0, x) / 25.0 / 1000.0;  // s
    struct Factor {
      int MODE;
      double f;
    };
    for (const Factor& f : {Factor{1, 1.0}, Factor{-1, 1.0}, Factor{2, 1.4f}, Factor{3, 1.2f}}) {
      EXPECT_NEAR(depth_of(f.MODE, 0.0f, t, 0.01f), std::pow(10.0, y) * f.f * r_eq,
                  2e-6 * std::pow(10.0, y) * r_eq)
          << "node " << node << " MODE " << f.MODE;
    }
  }
}

TEST(SDepthconv, DepthCurveExtrapolatesItsEnds) {
  // Beyond x = 6 the end cubic continues the curve's slope of 1/2.
  square_loop(50.0);
  const double t6 = 1e6 / 25.0 / 1000.0;
  const float d6 = depth_of(1, 0.0f, t6, 0.01f);
  const float d8 = depth_of(1, 0.0f, t6 * 100.0, 0.01f);
  EXPECT_NEAR(d8 / d6, 10.0, 0.05);
  const float dlow = depth_of(1, 0.0f, 1e-4 / 25.0 / 1000.0 / 100.0, 0.01f);
  EXPECT_GT(dlow, 0.0f);
  EXPECT_LT(dlow, depth_of(1, 0.0f, 1e-4 / 25.0 / 1000.0, 0.01f));
}

TEST(SDepthconv, GatesWithoutConductivityKeepTheirDepth) {
  square_loop(50.0);
  for (float sigma : {NULL_REAL, 0.0f, 1e-6f, -0.3f}) {
    EXPECT_EQ(depth_of(1, 0.0f, 1e-3, sigma, 0, kNoTmi, 123.0f), 123.0f) << sigma;
    EXPECT_EQ(depth_of(2, 0.002f, 1e-2, sigma, 0, kNoTmi, 123.0f), 123.0f) << sigma;
  }
  // No loop area: no depth either.
  square_loop(0.0);
  EXPECT_EQ(depth_of(1, 0.0f, 1e-3, 0.01f, 0, kNoTmi, 123.0f), 123.0f);
}

// Ramp tables of B-field data: at 0.1 S/m the table abscissa s is log10 of
// the diffusion depth d = sqrt((t - r/2) / (sigma mu0)).
TEST(SDepthconv, RampTablesOnHandWorkedDepths) {
  square_loop(50.0);
  struct Case {
    const char* name;
    float ramp;
    double d;      // diffusion depth, m
    double depth;  // expected, m
  };
  const Case cases[] = {
      // s = 3 above the tables' end (2.67609): the diffusion depth itself.
      {"beyond the table, B", 0.0008f, 1000.0, 1000.0},
      {"beyond the table, C", 0.002f, 1000.0, 1000.0},
      // s = log10 2 below the start (0.69702): the first correction.
      {"below the table, B", 0.0008f, 2.0, std::pow(10.0, std::log10(2.0) + 0.6633244f)},
      {"below the table, C", 0.002f, 2.0, std::pow(10.0, std::log10(2.0) + 0.69184f)},
      // s at node 29 (1.7232): the table value there.
      {"at a node, B", 0.0008f, std::pow(10.0, 1.7232f), std::pow(10.0, 1.7232f + 0.1138407f)},
      {"at a node, C", 0.002f, std::pow(10.0, 1.7232f), std::pow(10.0, 1.7232f + 0.16682f)},
  };
  for (const Case& c : cases) {
    const double t = c.d * c.d * 0.1 * kMu0Depth + c.ramp / 2.0;
    EXPECT_NEAR(depth_of(2, c.ramp, t, 0.1f), c.depth, 2e-6 * c.depth) << c.name;
  }
}

TEST(SDepthconv, RampThresholds) {
  square_loop(100.0);
  const double t = 0.004;
  const float curve = depth_of(2, 0.0f, t, 0.05f);
  // Up to 0.000399 s the depth curve; then table B up to 0.001 s; C beyond.
  EXPECT_EQ(depth_of(2, 0.000399f, t, 0.05f), curve);
  const float b_lo = depth_of(2, 0.0004f, t, 0.05f);
  const float b_hi = depth_of(2, 0.001f, t, 0.05f);
  const float c_lo = depth_of(2, 0.0011f, t, 0.05f);
  EXPECT_NE(b_lo, curve);
  // Within table B the depth follows the window start t - r/2 alone; table
  // C corrects more.
  const double d_hi = std::sqrt((t - 0.0005) / (0.05 * kMu0Depth));
  const double d_c = std::sqrt((t - 0.00055) / (0.05 * kMu0Depth));
  EXPECT_GT(b_hi / d_hi, 1.0);
  EXPECT_GT(c_lo / d_c, b_hi / d_hi);
  // Other data types never use the tables.
  EXPECT_EQ(depth_of(1, 0.002f, t, 0.05f), depth_of(1, 0.0f, t, 0.05f));
  EXPECT_EQ(depth_of(3, 0.002f, t, 0.05f), depth_of(3, 0.0f, t, 0.05f));
}

TEST(SDepthconv, AWindowFromSwitchOffIsConvertedAsAStepAtItsTime) {
  square_loop(100.0);
  // t = 0.5 ms with a 2 ms ramp: the window opens 0.5 ms before switch-off.
  EXPECT_EQ(depth_of(2, 0.002f, 0.0005, 0.05f), depth_of(2, 0.0f, 0.0005, 0.05f));
  BLOCKDATA2();
  const std::array<double, 4> tmi{50.0, 0.0, 200.0, 200.0};
  EXPECT_EQ(depth_of(1, 0.002f, 0.0005, 0.05f, 4, tmi), depth_of(1, 0.0f, 0.0005, 0.05f, 4, tmi));
  // No time after switch-off at all: no depth.
  EXPECT_EQ(depth_of(2, 0.002f, 0.0, 0.05f, 0, kNoTmi, 7.0f), 7.0f);
  EXPECT_EQ(depth_of(1, 0.002f, -1e-3, 0.05f, 4, tmi, 7.0f), 7.0f);
}

// The electric field depends on depth and offsets only through z / zeta and
// X / zeta, zeta = sqrt(t / (mu0 sigma)): scaling every length by k and the
// time by k^2 scales the depth found by k.  (Grids whose 100 steps would be
// under 1 m use 1 m steps and do not scale: the range is 0.78 zeta for
// dB/dt and 0.2 zeta for B, so the times here give ranges above 100 m at
// 10 mS/m.)
TEST(SDepthconvElectric, DepthScalesWithTheDiffusionLength) {
  BLOCKDATA2();
  for (int MODE : {1, 2}) {
    for (double t : MODE == 1 ? std::array<double, 2>{1e-3, 1e-2} : std::array<double, 2>{1e-2, 3e-2}) {
      const std::array<double, 4> tmi{50.0, 0.0, 200.0, 200.0};
      const std::array<double, 4> tmi2{100.0, 0.0, 400.0, 400.0};
      const float d1 = depth_of(MODE, 0.0f, t, 0.01f, 4, tmi);
      const float d2 = depth_of(MODE, 0.0f, 4.0 * t, 0.01f, 4, tmi2);
      EXPECT_GT(d1, 0.0f);
      EXPECT_NEAR(d2, 2.0f * d1, 1e-4f * d1) << MODE << " " << t;
    }
  }
}

TEST(SDepthconvElectric, OffsetsFromTheSecondPairWhenTheFirstIsZero) {
  BLOCKDATA2();
  const std::array<double, 4> along_x{50.0, 0.0, 200.0, 999.0};
  const std::array<double, 4> along_y{0.0, 50.0, 999.0, 200.0};
  for (int MODE : {1, 2}) {
    EXPECT_EQ(depth_of(MODE, 0.0f, 1e-3, 0.02f, 4, along_x),
              depth_of(MODE, 0.0f, 1e-3, 0.02f, 4, along_y));
  }
  // Both source points on the receiver and a loop of no extent: no field,
  // no depth.
  const std::array<double, 4> none{0.0, 0.0, 0.0, 0.0};
  EXPECT_EQ(depth_of(1, 0.0f, 1e-3, 0.02f, 4, none, 5.0f), 5.0f);
}

TEST(SDepthconvElectric, HankelFieldAgreesWithTheWholeFilterSum) {
  // The search stops summing once a term falls below 1e-4 of the sum; away
  // from the kernel's sign changes the rest of the filter changes little.
  BLOCKDATA2();
  const EmrecState& st = emrec_state();
  for (int MODE : {1, 2}) {
    for (double P : {0.3, 1.0, 3.0}) {
      for (double Z : {0.5, 1.0, 2.0}) {
        const double h = Z / 2.0;
        const double c0 = (MODE == 1 ? 1.0 : 4.0) * std::exp(-h * h) / kSqrtPiTen;
        double sum = 0.0;
        for (int j = 2; j <= N_WJ0; ++j) {
          const double l = kWJ0Base * std::exp(kWJ0Spacing * (j - kWJ0Centre)) / P;
          const double e = std::erfc(h + l);
          const double g =
              MODE == 1 ? ((e == 0.0 ? 0.0 : std::exp(Z * l) * l * e) - c0 * std::exp(-l * l)) * l *
                              1000.0
                        : ((e == 0.0 ? 0.0 : std::exp(Z * l) * e * (4 * l * l + 3 + 2 * Z * l)) -
                           c0 * l * std::exp(-l * l) - std::exp(-Z * l) * std::erfc(l - h)) *
                              l * 1e6;
          sum += g * st.WJ0[static_cast<std::size_t>(j - 1)];
        }
        const double full = sum / P;
        EXPECT_NEAR(depthconv_detail::hankel_field(MODE, P, Z), full, 5e-3 * std::fabs(full))
            << MODE << " " << P << " " << Z;
      }
    }
  }
}

TEST(SDepthconvElectric, SearchWithoutAMaximumIsReportedOnTheTraceOutput) {
  // Source points 2 km along the line at 0.1 ms: |E| still grows at the
  // deepest grid point.
  frontend::test_support::TempDir dir;
  fortio::close_all_units();  // the child must not inherit an open trace file
  const auto run = frontend::test_support::run_in_child(dir.path(), [] {
    BLOCKDATA2();
    square_loop(100.0);
    const std::array<double, 4> tmi{2000.0, 0.0, 200.0, 200.0};
    const float d = depth_of(1, 0.0f, 1e-4, 0.01f, 4, tmi);
    if (!(d > 0.0f)) throw 1;
    fortio::close_all_units();
  });
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.out, "");  // nothing on the console
  const std::string text = frontend::test_support::read_file(dir.file("fort.2"));
  std::vector<std::string> lines;
  for (std::size_t a = 0, b; a < text.size(); a = b + 1) {
    b = text.find('\n', a);
    if (b == std::string::npos) b = text.size();
    lines.push_back(text.substr(a, b - a));
  }
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines.back(), " ***** WARNING: maximum E-field not found");
  EXPECT_EQ(lines[lines.size() - 2].substr(0, 22), " channel=           1 ");
  for (std::size_t k = 0; k + 2 < lines.size(); ++k) {
    EXPECT_EQ(lines[k].substr(0, 3), " M=") << lines[k];
  }
  EXPECT_EQ(lines[0].substr(0, 15), " M=           1");
}

}  // namespace
}  // namespace varn::emrec
