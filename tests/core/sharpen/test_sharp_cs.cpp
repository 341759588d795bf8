// C-sharpening: the layer weights, the depths at which the layers are split,
// and the linear program's answer judged by its certificates (the misfit
// budget holds for the returned layers; their objective is the certified
// optimum) rather than by one particular profile.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "fortio/fortran_format.hpp"
#include "fortio/numbered_output.hpp"
#include "core/sharpen/profile_fixture.hpp"
#include "core/sharpen/sharp_cs.hpp"
#include "simplex/lp_certificate.hpp"

namespace varn::core {
namespace {

using testing::Profile;

constexpr double kFill = SHARP_FILL;

// The sensitivity share of depths z1..z2 in a sounding of depth R, from its
// closed form (independent of the code under test).
double share(double z1, double z2, double R) {
  const auto g = [R](double z) { return z >= R ? 1.0 : (z / R) * (2.0 - z / R); };
  return g(z2) - g(z1);
}

// Tolerance of the misfit of a point for the pass that solved the program.
double tolerance(double running_max, int pass) {
  const double pct = 0.5 + 0.5 * pass;
  return std::min(0.1, 0.1 * running_max) + pct * running_max / 100.0;
}

TEST(Fij, SharesOfLayersCoveringTheSoundingAddUpToOne) {
  const double R = 37.5;
  const double cuts[] = {0.0, 1.0, 4.5, 9.0, 20.0, 30.0, 37.5};
  double sum = 0.0;
  for (std::size_t i = 1; i < std::size(cuts); ++i) sum += FIJ(cuts[i - 1], cuts[i], R);
  EXPECT_NEAR(sum, 1.0, 1.0e-15);
  EXPECT_DOUBLE_EQ(FIJ(0.0, R, R), 1.0);
  EXPECT_DOUBLE_EQ(FIJ(0.0, R / 2, R), 0.75);  // (1/2)(2 - 1/2)
  EXPECT_DOUBLE_EQ(FIJ(R / 2, R, R), 0.25);
  EXPECT_EQ(FIJ(R, 2 * R, R), 0.0);  // below the sounding's depth: no share
  EXPECT_DOUBLE_EQ(FIJ(10.0, 50.0, R), 1.0 - share(0.0, 10.0, R));
}

struct Outcome {
  Profile p;
  int NOUT = -1;
  int NCSFAIL = 0;
  CSharpLayout layout{};  // what SHARP_CS returned
  bool fits = false;
};

Outcome sharpen(Profile p, int NUM_SPLIT, int NCSFAIL = 0) {
  Outcome o{std::move(p)};
  o.NCSFAIL = NCSFAIL;
  o.layout = SHARP_CS(o.p.z(), o.p.sig(), 1, o.p.NPTS, o.p.zd(), o.p.sigd(), o.NOUT, NUM_SPLIT, o.NCSFAIL);
  o.fits = o.layout.fits;
  return o;
}

// --- Depths of the layers -------------------------------------------------------

TEST(SharpCs, PointsLessThan14PercentDeeperAreDropped) {
  // Equal conductivities leave the depths as they are; 11 is not more than
  // 14 % deeper than 10 (1 <= 1.4), 12 is (2 > 1.4), 13 is not more than
  // 14 % deeper than 12 (1 <= 1.68), 20 is.
  const Outcome o = sharpen(Profile({10.0, 11.0, 12.0, 13.0, 20.0}, {10.0, 10.0, 10.0, 10.0, 10.0}), 0);
  ASSERT_EQ(o.NOUT, 5);
  EXPECT_DOUBLE_EQ(o.p.zd(1), 12.5);  // kept depths placed 25 % deeper
  EXPECT_EQ(o.p.zd(2), kFill);
  EXPECT_DOUBLE_EQ(o.p.zd(3), 15.0);
  EXPECT_EQ(o.p.zd(4), kFill);
  EXPECT_DOUBLE_EQ(o.p.zd(5), 25.0);
  EXPECT_EQ(o.p.sigd(2), kFill);
  EXPECT_EQ(o.p.sigd(4), kFill);
  EXPECT_EQ(o.p.sigd(6), 1.0);  // trailer: first point used
  EXPECT_EQ(o.p.zd(6), 1.0);    // solved in the first pass
  EXPECT_EQ(o.NCSFAIL, 0);
}

TEST(SharpCs, SublayersSplitTheTopLayerEqually) {
  auto o = sharpen(testing::geometric_profile(10, 8.0, 1.2, [](double z) { return 30.0 - 0.1 * z; }), 3);
  ASSERT_EQ(o.NOUT, 13);
  const double top = o.p.zd(4);  // the first input point's layer bottom
  EXPECT_DOUBLE_EQ(top, 1.25 * 8.0);
  EXPECT_DOUBLE_EQ(o.p.zd(1), top / 4);
  EXPECT_DOUBLE_EQ(o.p.zd(2), top / 2);
  EXPECT_DOUBLE_EQ(o.p.zd(3), 3 * top / 4);
  EXPECT_EQ(o.p.sigd(14), 1.0);  // the trailer follows the 13 entries
  EXPECT_GE(o.p.zd(14), 1.0);
  EXPECT_LE(o.p.zd(14), 19.0);
}

// Depths 10, 11, ..., 33: kept are the points more than 14 % deeper than the
// last kept one: 10, 12 (> 11.4), 15 (> 13.68), 18 (> 17.1), 21 (> 20.52),
// 24 (> 23.94), 28 (> 27.36), 33 (> 31.92).  The conductivity decreases with
// depth, so the depths are not rescaled.
const std::vector<double> kSplitDepths = {10, 11, 12, 13, 15, 16, 18, 20, 21, 24, 28, 30, 33};
const std::vector<int> kKeptPositions = {1, 3, 5, 7, 9, 10, 11, 13};

TEST(SharpCs, GradationalProfileIsSplitAtTheKeptDepths) {
  std::vector<double> sig;
  for (double z : kSplitDepths) sig.push_back(5.0 + 50.0 * std::exp(-z / 40.0));
  for (int s : {0, 2, 8}) {
    const Outcome o = sharpen(Profile(kSplitDepths, sig), s);
    ASSERT_EQ(o.NOUT, 13 + s) << s;
    const int passes = static_cast<int>(o.p.zd(o.NOUT + 1));
    ASSERT_LT(passes, kMaxCSharpPasses) << s;
    for (int l = 1; l <= s; ++l) EXPECT_DOUBLE_EQ(o.p.zd(l), l * 12.5 / (s + 1)) << s << " " << l;
    for (int k = 1; k <= 13; ++k) {
      const bool kept = std::find(kKeptPositions.begin(), kKeptPositions.end(), k) != kKeptPositions.end();
      if (kept) {
        EXPECT_DOUBLE_EQ(o.p.zd(s + k), 1.25 * kSplitDepths[static_cast<std::size_t>(k - 1)]) << s << " " << k;
        EXPECT_GT(o.p.sigd(s + k), 0.0) << s << " " << k;
      } else {
        EXPECT_EQ(o.p.zd(s + k), kFill) << s << " " << k;
        EXPECT_EQ(o.p.sigd(s + k), kFill) << s << " " << k;
      }
    }
  }
}

// Depths that first decrease: the shallowest point (4 m, the third) keeps its
// depth after the rescaling, the first point would rise above the surface and
// is dropped, and the trailer names the second point as the first used.
//   rescaling: 6 - 5 = 1 -> 6;  4 - 6 sqrt(1/100) = 3.4 -> 9.4;  then +8, +8
//   shift 9.4 - 4 = 5.4:  -0.4 (dropped), 0.6, 4, 12, 20
TEST(SharpCs, ProfileThatFirstRisesIsShiftedToItsShallowestPoint) {
  const Outcome o = sharpen(Profile({5.0, 6.0, 4.0, 12.0, 20.0}, {1.0, 1.0, 100.0, 100.0, 100.0}), 0);
  ASSERT_EQ(o.NOUT, 5);
  ASSERT_LT(o.p.zd(6), kMaxCSharpPasses) << "the program is solved";
  EXPECT_EQ(o.p.sigd(6), 2.0);
  EXPECT_EQ(o.p.zd(1), kFill);
  EXPECT_EQ(o.p.sigd(1), kFill);
  const double expected[] = {0.6, 4.0, 12.0, 20.0};
  for (int k = 2; k <= 5; ++k) EXPECT_NEAR(o.p.zd(k), 1.25 * expected[k - 2], 1.0e-12) << k;
}

// --- Degenerate profiles -------------------------------------------------------------

TEST(SharpCs, FewerThanTwoKeptPointsSolveNoProgram) {
  struct Case {
    const char* name;
    std::vector<double> z, sig;
    int NOUT;
  };
  const Case cases[] = {
      {"no points", {}, {}, 0},
      {"no non-negative depth", {-4.0, -2.0}, {10.0, 10.0}, 0},
      {"one point", {12.0}, {10.0}, 1},
      {"every later point within 14 %", {10.0, 10.5, 11.0, 11.3}, {10.0, 9.0, 8.0, 7.0}, 1},
  };
  for (const Case& c : cases) {
    const Outcome o = sharpen(Profile(c.z, c.sig), 8, 5);
    ASSERT_EQ(o.NOUT, c.NOUT) << c.name;
    EXPECT_EQ(o.NCSFAIL, 5) << c.name;
    for (int k = c.NOUT + 1; k <= Profile::kSize; ++k) {
      ASSERT_EQ(o.p.zd(k), kFill) << c.name << " " << k;
      ASSERT_EQ(o.p.sigd(k), kFill) << c.name << " " << k;
    }
    if (c.NOUT == 1) {
      EXPECT_EQ(o.p.zd(1), c.z[0]);  // the point as it came, not scaled
      EXPECT_EQ(o.p.sigd(1), c.sig[0]);
    }
  }
}

TEST(SharpCs, ConductivityAboveTheCeilingEntersAsTheCeiling) {
  std::vector<double> z = {5, 7, 10, 14, 20, 28, 40};
  std::vector<double> at_ceiling = {10000, 900, 800, 700, 600, 500, 400};
  std::vector<double> above = at_ceiling;
  above[0] = 25000.0;  // decreasing conductivities: no rescaling either way
  const Outcome a = sharpen(Profile(z, at_ceiling), 2);
  const Outcome b = sharpen(Profile(z, above), 2);
  EXPECT_EQ(a.p.ZD, b.p.ZD);
  EXPECT_EQ(a.p.SIGD, b.p.SIGD);
}

// 100 mS/m at 10 m over 1 mS/m from 12 m down (every point 20 % deeper, all
// kept; falling conductivities, no rescaling).  Without sublayers the model
// at 12 m gives the layer above it the share g(10/12) = 0.972, so the two
// points miss by at least |100 - x1| + (0.972 x1 - 1) >= 96 mS/m together,
// while even the 20th pass allows each point sqrt(2/pi) x (0.1 + 10.5 % of
// 100) = 8.5 mS/m.  Sublayers do not help: a top sublayer weighs in the
// model at 12 m with at least 10/12 of its weight at 10 m.  No pass solves
// the program.
TEST(SharpCs, ProgramWithoutSolutionIn20PassesFailsTheStation) {
  const auto steep_drop = [](double z) { return z < 11.0 ? 100.0 : 1.0; };
  for (const int s : {0, 4}) {
    auto o = sharpen(testing::geometric_profile(6, 10.0, 1.2, steep_drop), s, 2);
    ASSERT_TRUE(o.fits);
    ASSERT_EQ(o.NOUT, 6 + s);
    EXPECT_EQ(o.NCSFAIL, 3);
    for (int k = 1; k <= 7; ++k) {
      ASSERT_EQ(o.p.sigd(k), kFill) << k;
      ASSERT_EQ(o.p.zd(k), kFill) << k;
    }
    if (s > 0) {  // the trailer lies beyond the cleared entries
      EXPECT_EQ(o.p.zd(6 + s + 1), 20.0);
      EXPECT_EQ(o.p.sigd(6 + s + 1), 1.0);
    }
  }
  auto o = sharpen(testing::geometric_profile(6, 10.0, 1.2, steep_drop), 0, INT_MAX);
  EXPECT_EQ(o.NCSFAIL, INT_MAX);  // counted without overflow
}

// A long sounding: 70 points 15 % apart, all kept, make a program of 140
// rows and 348 columns.  Its pivots grow with its size; it is solved in the
// first pass and comes back at the halfspace less the misfit budget (the
// optimum of HalfspaceComesBackAtItsConductivityLessTheMisfitBudget).
TEST(SharpCs, LongSoundingIsSolvedInTheFirstPass) {
  const double c = 10.0;
  const auto o = sharpen(testing::geometric_profile(70, 2.0, 1.15, [c](double) { return c; }), 0, 2);
  ASSERT_TRUE(o.fits);
  ASSERT_EQ(o.NOUT, 70);
  EXPECT_EQ(o.p.zd(71), 1.0) << "passes";
  EXPECT_EQ(o.NCSFAIL, 2);
  const double w = static_cast<float>(1.0 / tolerance(c, 1));
  for (int k = 1; k <= 70; ++k) EXPECT_NEAR(o.p.sigd(k), c - 1.0 / (std::sqrt(std::numbers::pi / 2.0) * w), 1.0e-9 * c) << k;
}

// Each station's row holds the sublayers, its points and the trailer.  195
// points 1 % apart keep every fourteenth point (1.01^14 = 1.149 > 1.14 >
// 1.01^13): points 1, 15, ..., 183.  With 4 sublayers every point fits (195
// + 4 + 1 entries).  With more, the dropped points, which carry no layer,
// are left out: the 14 kept points follow the sublayers, each at its own
// depth, and the trailer follows them; up to 185 sublayers fit that way (185
// + 14 + 1 = 200).  Beyond, the kept points themselves do not fit and the
// profile is refused rather than cut short.
TEST(SharpCs, ProfileKeepsEveryKeptPointOrIsRefused) {
  const auto profile = [] { return testing::geometric_profile(195, 1.0, 1.01, [](double) { return 10.0; }); };
  std::vector<int> kept;
  for (int k = 1; k <= 183; k += 14) kept.push_back(k);
  struct Case {
    const char* name;
    int NUM_SPLIT;
    bool fits;
    int NOUT;
    bool compacted;
  };
  const Case cases[] = {
      {"all points fit", 4, true, 199, false},  // 195 + 4 + 1 = 200
      {"the dropped points are left out", 5, true, 19, true},
      {"the default split", 8, true, 22, true},
      {"the kept points just fit", 185, true, 199, true},  // 185 + 14 + 1 = 200
      {"the kept points do not fit", 186, false, 0, false},
      {"largest split of the run", MAX_NUM_SPLIT_FIT, false, 0, false},
      {"negative split", -1, false, 0, false},
  };
  for (const Case& c : cases) {
    const Profile input = profile();
    const Outcome o = sharpen(profile(), c.NUM_SPLIT, 7);
    ASSERT_EQ(o.fits, c.fits) << c.name;
    ASSERT_EQ(o.NOUT, c.NOUT) << c.name;
    EXPECT_EQ(o.NCSFAIL, 7) << c.name;
    if (!c.fits) {
      for (int k = 1; k <= Profile::kSize; ++k) ASSERT_EQ(o.p.sigd(k), kFill) << c.name;
      continue;
    }
    const int s = c.NUM_SPLIT;
    EXPECT_EQ(o.p.zd(o.NOUT + 1), 1.0) << c.name << ": passes";
    EXPECT_EQ(o.p.sigd(o.NOUT + 1), 1.0) << c.name << ": trailer index, the first kept point";
    int layers = 0;
    for (int k = 1; k <= o.NOUT; ++k) layers += o.p.sigd(k) != kFill;
    EXPECT_EQ(layers, s + 14) << c.name << ": the sublayers and every kept point";
    // Where each kept point lies, and that it keeps its depth (1.25 times
    // the input's: equal conductivities leave the depths as they are).
    const std::vector<int> place_of_point =
        c.compacted ? std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14} : kept;
    EXPECT_EQ(o.layout.kept_from, c.compacted ? kept : std::vector<int>{}) << c.name;
    for (std::size_t l = 0; l < kept.size(); ++l) {
      const int entry = s + place_of_point[l];
      EXPECT_NE(o.p.sigd(entry), kFill) << c.name << ": kept point " << l + 1;
      EXPECT_NEAR(o.p.zd(entry), 1.25 * input.Z[static_cast<std::size_t>(kept[l] - 1)], 1.0e-12)
          << c.name << ": kept point " << l + 1;
    }
    // The sublayers split the first layer, down to the first kept depth.
    EXPECT_NEAR(o.p.zd(s), 1.25 * s / (s + 1.0), 1.0e-12) << c.name;
  }
  // A profile of one kept point needs no room for sublayers.
  const Outcome one = sharpen(Profile({10.0, 10.5, 11.0}, {5.0, 5.0, 5.0}), MAX_NUM_SPLIT_FIT);
  EXPECT_TRUE(one.fits);
  EXPECT_EQ(one.NOUT, 1);
}

// --- The linear program's answer ---------------------------------------------------

// Layers and kept points read back from a solved profile.
struct Layers {
  std::vector<double> x;      // x_1 .. x_(s+n)
  std::vector<double> depth;  // z_1 .. z_n (scaled)
  std::vector<double> c;      // the conductivities of the kept points
};

Layers read_layers(const Outcome& o, const Profile& input, int s) {
  Layers L;
  for (int l = 1; l <= s; ++l) L.x.push_back(o.p.sigd(l));
  for (int k = 1; k <= input.NPTS; ++k) {
    if (o.p.sigd(s + k) == kFill) continue;
    L.x.push_back(o.p.sigd(s + k));
    L.depth.push_back(o.p.zd(s + k));
    L.c.push_back(std::min(input.SIG[static_cast<std::size_t>(k - 1)], 10000.0));
  }
  return L;
}

// sum_k w_k |model_k - c_k| over the kept points, and the budget.  The solver
// takes an artificial value up to RELERR_MAX for zero, so each point's
// equation may miss by that much: `slack` is RELERR_MAX x sum_k w_k.
void misfit(const Layers& L, int s, int pass, double& used, double& budget, double& slack) {
  const int n = static_cast<int>(L.depth.size());
  const double h = L.depth[0] / (s + 1);
  double m = 0.0;
  used = 0.0;
  slack = 0.0;
  for (int k = 1; k <= n; ++k) {
    const double R = L.depth[static_cast<std::size_t>(k - 1)];
    double model = 0.0;
    for (int j = 1; j <= s + 1; ++j) model += share((j - 1) * h, j * h, R) * L.x[static_cast<std::size_t>(j - 1)];
    for (int l = 2; l <= k; ++l) {
      model += share(L.depth[static_cast<std::size_t>(l - 2)], L.depth[static_cast<std::size_t>(l - 1)], R) *
               L.x[static_cast<std::size_t>(s + l - 1)];
    }
    m = std::min(800.0, std::max(m, L.c[static_cast<std::size_t>(k - 1)]));
    const double w = static_cast<float>(1.0 / tolerance(m, pass));
    used += w * std::fabs(model - L.c[static_cast<std::size_t>(k - 1)]);
    slack += simplex::RELERR_MAX * w;
  }
  budget = n / std::sqrt(std::numbers::pi / 2.0);
}

double objective(const Layers& L) {
  double tv = 0.0;
  for (std::size_t i = 1; i < L.x.size(); ++i) tv += std::fabs(L.x[i] - L.x[i - 1]);
  return -L.x[0] - tv;
}

// The certified optimum of the station's program at the pass's tolerances.
double certified_optimum(const Layers& L, int s, int pass) {
  const int n = static_cast<int>(L.depth.size());
  CSharpProgram lp;
  BASE_CSHARP({L.depth.data(), n}, {L.c.data(), n}, n, s, 0.5 + 0.5 * pass, true, lp);
  simplex::testing::Lp prog(lp.NCON, lp.NVAR, 1, 0);
  prog.A = lp.AMAT;
  prog.b = lp.RHS;
  prog.c = lp.CVAL;
  const auto answer = simplex::testing::solve(prog, 100);
  EXPECT_EQ(answer.ISTAT, simplex::kSolved);
  // The solver's own inverse of these programs carries the elements it took
  // for noise; the prices come from an exact inverse of its basis.  The
  // tolerance is the solver's: it prices to RELERR_MAX and takes an
  // artificial value up to RELERR_MAX as zero.
  const auto cert = simplex::testing::certify(prog, answer, simplex::testing::Prices::FromFreshInverse);
  EXPECT_TRUE(cert.holds(simplex::RELERR_MAX)) << cert.describe();
  return answer.ZOBJ;
}

struct Gradational {
  const char* name;
  double (*sigma)(double z);
};

const Gradational kProfiles[] = {
    {"resistive basement", [](double z) { return 2.0 + 60.0 * std::exp(-z / 30.0); }},
    {"conductive basement", [](double z) { return 3.0 + 80.0 / (1.0 + std::exp(-(z - 60.0) / 15.0)); }},
    {"conductive layer", [](double z) { return 4.0 + 40.0 * std::exp(-std::pow((z - 50.0) / 25.0, 2)); }},
};

TEST(SharpCs, LayersMeetTheMisfitBudgetAtTheCertifiedOptimum) {
  for (const Gradational& g : kProfiles) {
    for (const int s : {0, 3, 8}) {
      const Profile input = testing::geometric_profile(24, 4.0, 1.1, g.sigma);
      const Outcome o = sharpen(input, s);
      const std::string what = std::string(g.name) + " s " + std::to_string(s);
      const int pass = static_cast<int>(o.p.zd(o.NOUT + 1));
      ASSERT_LT(pass, kMaxCSharpPasses) << what;
      const Layers L = read_layers(o, input, s);
      ASSERT_GE(L.depth.size(), 2u) << what;
      for (double x : L.x) ASSERT_GT(x, 0.01) << what << ": no layer at the floor";
      double used = 0.0, budget = 0.0, slack = 0.0;
      misfit(L, s, pass, used, budget, slack);
      EXPECT_LE(used, budget + slack) << what;
      EXPECT_NEAR(objective(L), certified_optimum(L, s, pass), 1.0e-7 * (1.0 + std::fabs(objective(L))))
          << what;
    }
  }
}

// Over a halfspace of conductivity c the program's optimum is unique: every
// layer at c - d, with d = n / (sqrt(pi/2) sum_k w_k).  (The objective
// x_1 + TV is at least the largest layer, which is at least every modelled
// apparent conductivity; the budget forces some model up to c - d, so the
// optimum is c - d; then every model equals c - d and, being a weighted mean
// of layers none above c - d, so does every layer.)
TEST(SharpCs, HalfspaceComesBackAtItsConductivityLessTheMisfitBudget) {
  for (const double c : {0.5, 10.0, 250.0, 2000.0}) {
    for (const int s : {0, 5}) {
      const Profile input = testing::geometric_profile(20, 3.0, 1.2, [c](double) { return c; });
      const Outcome o = sharpen(input, s);
      const int pass = static_cast<int>(o.p.zd(o.NOUT + 1));
      ASSERT_EQ(pass, 1) << c;
      const Layers L = read_layers(o, input, s);
      const double m = std::min(800.0, c);
      const double w = static_cast<float>(1.0 / tolerance(m, pass));
      const double n = static_cast<double>(L.depth.size());
      const double d = n / (std::sqrt(std::numbers::pi / 2.0) * n * w);
      for (std::size_t j = 0; j < L.x.size(); ++j) EXPECT_NEAR(L.x[j], c - d, 1.0e-9 * c) << c << " " << j;
    }
  }
}

// --- Trace ---------------------------------------------------------------------------

TEST(SharpCs, KeptPointsAreTracedOnNumberedOutput19) {
  const auto path = std::filesystem::temp_directory_path() / "varn_sharp_cs_trace.txt";
  ASSERT_TRUE(fortio::open_unit(19, path.string()));
  sharpen(Profile({10.0, 11.0, 12.0, 20.0}, {10.0, 10.0, 10.0, 10.0}), 0);
  fortio::close_unit(19);
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  std::filesystem::remove(path);
  using fortio::list_item;
  const std::string expected = std::string("  \n") +
                               " Depths & conductivities submitted to BASE_CSHARP:\n" +
                               " I=" + list_item(std::int32_t{1}) + "  Z=" + list_item(10.0) +
                               "  SIG=" + list_item(10.0) + "\n" + " I=" +
                               list_item(std::int32_t{2}) + "  Z=" + list_item(12.0) +
                               "  SIG=" + list_item(10.0) + "\n" + " I=" +
                               list_item(std::int32_t{3}) + "  Z=" + list_item(20.0) +
                               "  SIG=" + list_item(10.0) + "\n";
  EXPECT_EQ(text.str(), expected);
}

}  // namespace
}  // namespace varn::core
