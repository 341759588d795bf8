// The revised-simplex solver judged by optimality certificates (primal
// feasibility, dual feasibility of the prices from the returned basis
// inverse, equal primal and dual objectives) and by the definitions of its
// status codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/sharpen/sharp_cs.hpp"
#include "simplex/lp_certificate.hpp"

namespace varn::simplex {
namespace {

using testing::Answer;
using testing::certify;
using testing::kXsolSentinel;
using testing::load_lp;
using testing::Lp;
using testing::solve;

// Rounding of sums over a few dozen terms of order one, relative to the
// size of the quantities compared.
constexpr double kRounding = 1.0e-9;
// The solver accepts a reduced cost down to -RELERR_MAX x (smallest nonzero
// |c_j|) as optimal, and takes a negative reduced cost smaller than
// RELERR_MAX x |c_j| as zero: prices may miss dual feasibility by that much,
// and the objectives differ by that much times the size of the solution.
constexpr double kPricing = RELERR_MAX;

// A feasible, bounded program with a random mix of row kinds: row 1 bounds
// the sum of the variables, every other row passes through (or near) a
// random nonnegative point x0, so x0 is feasible.
Lp random_feasible_lp(int M, int N0, std::mt19937& rng) {
  std::uniform_real_distribution<double> u(-1.0, 1.0), pos(0.5, 1.5), gap(0.0, 0.5);
  std::uniform_int_distribution<int> kind_of(0, 2);
  std::vector<double> x0(static_cast<std::size_t>(N0));
  for (double& v : x0) v = std::max(0.0, u(rng));  // about half of them 0
  struct Row {
    std::vector<double> a;
    double b;
    int kind;  // 1 <=, -1 >=, 0 =
  };
  std::vector<Row> rows;
  for (int i = 1; i <= M; ++i) {
    Row r;
    r.a.resize(static_cast<std::size_t>(N0));
    double v = 0.0;
    for (int j = 0; j < N0; ++j) {
      r.a[static_cast<std::size_t>(j)] = i == 1 ? pos(rng) : u(rng);
      v += r.a[static_cast<std::size_t>(j)] * x0[static_cast<std::size_t>(j)];
    }
    r.kind = i == 1 ? 1 : 1 - kind_of(rng);
    r.b = r.kind == 1 ? v + gap(rng) + (i == 1 ? 1.0 : 0.0) : r.kind == -1 ? v - gap(rng) : v;
    if (r.b < 0.0) {  // the solver takes b >= 0: turn the row round
      for (double& a : r.a) a = -a;
      r.b = -r.b;
      r.kind = -r.kind;
    }
    rows.push_back(r);
  }
  std::stable_sort(rows.begin(), rows.end(), [](const Row& p, const Row& q) {
    auto rank = [](int k) { return k == 1 ? 0 : k == -1 ? 1 : 2; };
    return rank(p.kind) < rank(q.kind);
  });
  int nle = 0, nge = 0;
  for (const Row& r : rows) {
    if (r.kind == 1) ++nle;
    if (r.kind == -1) ++nge;
  }
  Lp lp(M, N0, nle, nge);
  for (int i = 1; i <= M; ++i) {
    for (int j = 1; j <= N0; ++j) lp.a(i, j) = rows[static_cast<std::size_t>(i - 1)].a[static_cast<std::size_t>(j - 1)];
    lp.b[static_cast<std::size_t>(i - 1)] = rows[static_cast<std::size_t>(i - 1)].b;
  }
  for (double& c : lp.c) c = u(rng);
  return lp;
}

void expect_optimal(const Lp& lp, const Answer& r, const std::string& what) {
  ASSERT_EQ(r.ISTAT, kSolved) << what;
  const auto cert = certify(lp, r);
  EXPECT_LE(cert.primal_violation, kRounding) << what << ": " << cert.describe();
  EXPECT_LE(cert.inverse_defect, kRounding) << what << ": " << cert.describe();
  EXPECT_LE(cert.dual_violation, kPricing) << what << ": " << cert.describe();
  EXPECT_LE(cert.gap, kPricing) << what << ": " << cert.describe();
  EXPECT_LE(cert.zobj_error, kRounding) << what << ": " << cert.describe();
  EXPECT_LE(r.RELERR, 0.01) << what;
}

TEST(Smplx, RandomFeasibleProgramsAreSolvedToCertifiedOptimality) {
  std::mt19937 rng(7);
  int solved = 0;
  for (int M : {2, 3, 5, 8, 13, 21, 34}) {
    for (int N0 : {2, 3, 6, 12, 25, 50}) {
      for (int rep = 0; rep < 6; ++rep) {
        const Lp lp = random_feasible_lp(M, N0, rng);
        const Answer r = solve(lp);
        expect_optimal(lp, r, "M " + std::to_string(M) + " N0 " + std::to_string(N0) +
                                  " rep " + std::to_string(rep));
        solved += r.ISTAT == kSolved;
      }
    }
  }
  EXPECT_EQ(solved, 7 * 6 * 6);
}

// Beale's program, on which the textbook rule (most negative reduced cost,
// lowest index among tied ratios) cycles for ever.  Optimum 5/4 at
// x1 = x3 = 1: with row 2, x1 <= x3 + 24 x2 - 6 x4, the objective is at most
// 5/4 x3 - 2 x2 - 21/2 x4 <= 5/4.
TEST(Smplx, BealesCyclingProgramReachesItsOptimum) {
  Lp lp(3, 4, 3, 0);
  const double a[3][4] = {{0.25, -8.0, -1.0, 9.0}, {0.5, -12.0, -0.5, 3.0}, {0.0, 0.0, 1.0, 0.0}};
  for (int i = 1; i <= 3; ++i) {
    for (int j = 1; j <= 4; ++j) lp.a(i, j) = a[i - 1][j - 1];
  }
  lp.b = {0.0, 0.0, 1.0};
  lp.c = {0.75, -20.0, 0.5, -6.0};
  const Answer r = solve(lp);
  expect_optimal(lp, r, "Beale");
  EXPECT_NEAR(r.ZOBJ, 1.25, 1.0e-12);
}

// Degenerate vertices: many rows through the same point, duplicated rows,
// and right-hand sides of zero.  Ties in the ratio test must still lead to
// the optimum, and the same data always to the same basis.
TEST(Smplx, DegenerateProgramsWithTiesAreSolvedAndRepeatable) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int rep = 0; rep < 40; ++rep) {
    const int M = 12, N0 = 8;
    Lp lp(M, N0, M - 3, 0);  // 9 <= rows, 3 equations
    for (int j = 1; j <= N0; ++j) lp.a(1, j) = 1.0;
    lp.b[0] = 1.0;
    for (int i = 2; i <= M; ++i) {
      // Rows 2..5 are copies of row 2; all rows but 1 pass through 0.
      for (int j = 1; j <= N0; ++j) lp.a(i, j) = (i >= 3 && i <= 5) ? lp.a(2, j) : u(rng);
    }
    for (int j = 1; j <= N0; ++j) lp.c[static_cast<std::size_t>(j - 1)] = u(rng);
    const Answer r1 = solve(lp);
    // The equations through 0 may leave only x = 0 or a face of it; either
    // way the program is feasible and bounded.
    expect_optimal(lp, r1, "rep " + std::to_string(rep));
    const Answer r2 = solve(lp);
    EXPECT_EQ(r1.IBASIS, r2.IBASIS) << rep;
    EXPECT_EQ(r1.XSOL, r2.XSOL) << rep;
    EXPECT_EQ(r1.NITER, r2.NITER) << rep;
  }
}

// Programs whose greater-or-equal rows (less-or-equal rows with a negative
// right-hand side, turned round) make the logical start infeasible: phase 1
// reaches feasibility, and the optimum is the intersection of two rows,
// solved by Cramer's rule.
TEST(Smplx, GreaterOrEqualRowsStartInfeasibleAndEndFeasible) {
  struct Case {
    const char* name;
    Lp lp;
    double x1, x2, ZOBJ;
    const char* source;
  };
  std::vector<Case> cases;
  {
    Lp lp(3, 2, 1, 2);
    lp.a(1, 1) = 1.0; lp.a(1, 2) = 1.0; lp.b[0] = 100.0;
    lp.a(2, 1) = 1.0; lp.a(2, 2) = 2.0; lp.b[1] = 4.0;
    lp.a(3, 1) = 3.0; lp.a(3, 2) = 1.0; lp.b[2] = 3.0;
    lp.c = {-1.0, -1.0};
    cases.push_back({"two >= rows", lp, 0.4, 1.8, -2.2,
                     "min x1 + x2 with x1 + 2 x2 >= 4, 3 x1 + x2 >= 3: rows 2 and 3 meet at (0.4, 1.8)"});
  }
  {
    // Phase 1 prices x1 in (reduced cost -(3 + 1e-11) against -1 for x2).
    // Its column in the start basis is (-3, -1e-11): the element of the
    // infeasible row 2 is 3e-12 of the column's largest, rounding size, and
    // no pivot.  Phase 1 takes row 1 (x1 = 1.1/3).  Pivoting on row 2, the
    // farthest infeasible row the step reaches (x1 = 0.9e11), would divide
    // the inverse by 1e-11: the optimum is still found, but the kept inverse
    // ends 3e-6 off (BI B - I), which the check after a pivot does not see.
    constexpr double tiny = 1.0e-11;
    Lp lp(2, 2, 0, 2);
    lp.a(1, 1) = 3.0;  lp.a(1, 2) = 0.3; lp.b[0] = 1.1;
    lp.a(2, 1) = tiny; lp.a(2, 2) = 0.7; lp.b[1] = 0.9;
    lp.c = {-1.3, -0.9};
    const double det = 3.0 * 0.7 - 0.3 * tiny;
    const double x1 = (1.1 * 0.7 - 0.3 * 0.9) / det, x2 = (3.0 * 0.9 - tiny * 1.1) / det;
    cases.push_back({"a rounding-size element of the entering column in an infeasible row", lp, x1, x2,
                     -1.3 * x1 - 0.9 * x2,
                     "both rows tight (x1 = 0 costs 3.3, the rows' intersection 1.47)"});
  }
  for (const Case& c : cases) {
    const Answer r = solve(c.lp);
    expect_optimal(c.lp, r, c.name);
    EXPECT_NEAR(r.XSOL[0], c.x1, 1.0e-12) << c.name << " (" << c.source << ")";
    EXPECT_NEAR(r.XSOL[1], c.x2, 1.0e-12) << c.name << " (" << c.source << ")";
    EXPECT_NEAR(r.ZOBJ, c.ZOBJ, 1.0e-12) << c.name << " (" << c.source << ")";
  }
}

TEST(Smplx, AStartBasisThatIsOptimalNeedsNoPivot) {
  std::mt19937 rng(5);
  for (int rep = 0; rep < 10; ++rep) {
    const Lp lp = random_feasible_lp(8, 10, rng);
    const Answer cold = solve(lp);
    ASSERT_EQ(cold.ISTAT, kSolved);
    const Answer warm = solve(lp, 1000, 1, cold.IBASIS);
    expect_optimal(lp, warm, "warm " + std::to_string(rep));
    EXPECT_EQ(warm.NITER, 0);
    EXPECT_NEAR(warm.ZOBJ, cold.ZOBJ, 1.0e-12 * (1.0 + std::fabs(cold.ZOBJ)));
  }
}

TEST(Smplx, InputRelativeErrorHasNoEffect) {
  std::mt19937 rng(9);
  const Lp lp = random_feasible_lp(10, 12, rng);
  const Answer a = solve(lp, 1000, 0, {}, std::numeric_limits<double>::quiet_NaN());
  const Answer b = solve(lp, 1000, 0, {}, 5.0);
  ASSERT_EQ(a.ISTAT, kSolved);
  EXPECT_EQ(a.ISTAT, b.ISTAT);
  EXPECT_EQ(a.XSOL, b.XSOL);
  EXPECT_EQ(a.RELERR, b.RELERR);
}

// --- Status codes ------------------------------------------------------------------

TEST(Smplx, InfeasibleProgramsAreStatus1) {
  {  // x1 + x2 <= 1 and x1 + x2 >= 2: phase 1 cannot reach feasibility
    Lp lp(2, 2, 1, 1);
    lp.a(1, 1) = 1.0; lp.a(1, 2) = 1.0; lp.b[0] = 1.0;
    lp.a(2, 1) = 1.0; lp.a(2, 2) = 1.0; lp.b[1] = 2.0;
    lp.c = {1.0, 1.0};
    const Answer r = solve(lp);
    EXPECT_EQ(r.ISTAT, kInfeasible);
    EXPECT_EQ(r.ZOBJ, 0.0);
  }
  {  // x1 + x2 = 1 and x1 + x2 = 3: an artificial variable stays positive
    Lp lp(2, 2, 0, 0);
    lp.a(1, 1) = 1.0; lp.a(1, 2) = 1.0; lp.b[0] = 1.0;
    lp.a(2, 1) = 1.0; lp.a(2, 2) = 1.0; lp.b[1] = 3.0;
    lp.c = {1.0, 0.0};
    const Answer r = solve(lp);
    EXPECT_EQ(r.ISTAT, kInfeasible);
    EXPECT_EQ(r.ZOBJ, 0.0);
  }
}

TEST(Smplx, UnboundedProgramsAreStatus4) {
  {  // max x1 + x2 with x1 - x2 <= 1, -x1 + x2 <= 1: the ray x1 = x2
    Lp lp(2, 2, 2, 0);
    lp.a(1, 1) = 1.0; lp.a(1, 2) = -1.0; lp.b[0] = 1.0;
    lp.a(2, 1) = -1.0; lp.a(2, 2) = 1.0; lp.b[1] = 1.0;
    lp.c = {1.0, 1.0};
    EXPECT_EQ(solve(lp).ISTAT, kUnbounded);
  }
  {  // a column of zeros with a positive cost prices in and nothing limits it
    Lp lp(2, 3, 2, 0);
    lp.a(1, 1) = 1.0; lp.a(2, 1) = 1.0; lp.b = {1.0, 2.0};
    lp.a(1, 3) = 1.0;
    lp.c = {0.5, 2.0, 0.1};
    const Answer r = solve(lp);
    EXPECT_EQ(r.ISTAT, kUnbounded);
    EXPECT_LE(r.NITER, 1);
    EXPECT_EQ(r.ZOBJ, 0.0);
  }
}

TEST(Smplx, IterationLimitIsStatus2) {
  std::mt19937 rng(3);
  const Lp lp = random_feasible_lp(10, 10, rng);
  const Answer full = solve(lp);
  ASSERT_EQ(full.ISTAT, kSolved);
  ASSERT_GE(full.NITER, 2);
  const Answer none = solve(lp, 0);
  EXPECT_EQ(none.ISTAT, kIterationLimit);
  EXPECT_EQ(none.NITER, 0);
  EXPECT_EQ(none.ZOBJ, 0.0);
  const Answer one = solve(lp, 1);
  EXPECT_EQ(one.ISTAT, kIterationLimit);
  EXPECT_EQ(one.NITER, 1);
  // The point returned is the basic solution where the solver stopped: the
  // values of the basic variables, every other entry 0.
  for (std::size_t v = 1; v <= static_cast<std::size_t>(lp.ntot()); ++v) {
    bool basic = false;
    for (int b : one.IBASIS) basic = basic || b == static_cast<int>(v);
    if (!basic) {
      EXPECT_EQ(one.XSOL[v - 1], 0.0) << v;
    }
  }
}

TEST(Smplx, InputErrorsAreStatus5AndLeaveTheSolutionUntouched) {
  Lp good(3, 3, 1, 1);
  for (int i = 1; i <= 3; ++i) {
    for (int j = 1; j <= 3; ++j) good.a(i, j) = 1.0 + i * j;
  }
  good.b = {10.0, 1.0, 2.0};
  good.c = {1.0, 1.0, 1.0};
  struct Case {
    const char* name;
    Lp lp;
  };
  std::vector<Case> cases;
  cases.push_back({"one row", good});
  cases.back().lp.M = 1;
  cases.back().lp.NLE = 1;
  cases.back().lp.NGE = 0;
  cases.push_back({"one variable", good});
  cases.back().lp.N0 = 1;
  cases.push_back({"more inequality rows than rows", good});
  cases.back().lp.NLE = 2;
  cases.back().lp.NGE = 2;
  cases.push_back({"negative right-hand side", good});
  cases.back().lp.b[2] = -1.0e-300;
  cases.push_back({"right-hand side not a number", good});
  cases.back().lp.b[1] = std::numeric_limits<double>::quiet_NaN();
  cases.push_back({"negative row count", good});
  cases.back().lp.NLE = -1;
  for (const Case& c : cases) {
    const Answer r = solve(c.lp);
    EXPECT_EQ(r.ISTAT, kInputError) << c.name;
    EXPECT_EQ(r.ZOBJ, 0.0) << c.name;
    EXPECT_EQ(r.NITER, 0) << c.name;
    for (double x : r.XSOL) EXPECT_EQ(x, kXsolSentinel) << c.name;
  }
}

TEST(Smplx, NarrowStorageOfTheMatrixIsStatus5) {
  // NROWA < NCON: the matrix is stored with fewer rows per column than the
  // program has rows.
  std::vector<double> A = {1, 2, 3, 4}, b = {1, 1, 1}, c = {1, 1}, XSOL(5, kXsolSentinel),
                      BI(9);
  std::vector<int> IBASIS(3);
  int ISTAT = 0, NITER = -1;
  double ZOBJ = -1.0, RELERR = 0.0;
  SMPLX({A.data(), 2, 2}, {b.data(), 3}, {c.data(), 2}, 2, 3, 2, ISTAT, {IBASIS.data(), 3},
        {XSOL.data(), 5}, ZOBJ, NITER, 100, 3, 0, {BI.data(), 3, 3}, RELERR);
  EXPECT_EQ(ISTAT, kInputError);
  EXPECT_EQ(NITER, 0);
  EXPECT_EQ(ZOBJ, 0.0);
}

TEST(Smplx, SingularStartBasisIsStatus5) {
  Lp lp(2, 3, 2, 0);
  lp.a(1, 1) = 1.0; lp.a(2, 1) = 2.0;
  lp.a(1, 2) = 2.0; lp.a(2, 2) = 4.0;  // column 2 = 2 x column 1
  lp.a(1, 3) = 1.0;
  lp.b = {1.0, 1.0};
  lp.c = {1.0, 1.0, 1.0};
  for (const std::vector<int>& start : {std::vector<int>{1, 2},  // singular
                                        std::vector<int>{1, 1},  // a variable twice
                                        std::vector<int>{1, 9}}) {  // no such variable
    const Answer r = solve(lp, 100, 1, start);
    EXPECT_EQ(r.ISTAT, kInputError) << start[0] << "," << start[1];
    EXPECT_EQ(r.NITER, 0);
    for (double x : r.XSOL) EXPECT_EQ(x, kXsolSentinel);
  }
}

TEST(Smplx, AllLogicalStartBasisFallsBackToTheLogicalStart) {
  std::mt19937 rng(21);
  const Lp lp = random_feasible_lp(6, 7, rng);
  std::vector<int> logical(6);
  for (int i = 0; i < 6; ++i) logical[static_cast<std::size_t>(i)] = lp.N0 + 6 - i;  // permuted
  const Answer r = solve(lp, 1000, 1, logical);
  expect_optimal(lp, r, "all-logical start");
  EXPECT_NEAR(r.ZOBJ, solve(lp).ZOBJ, 1.0e-12);
}

// A basis whose columns differ in scale by 16 orders of magnitude cannot be
// re-inverted accurately: EPSMACH x |B| x |B^-1| = 2.2e-16 x 1e8 x 1e8.  The
// five pivots that build it are exact (each variable has its own row).  Then
// x6, which grows along a ray, finds no limiting row after five pivots: the
// solver blames rounding, re-inverts, and the re-inversion fails where no
// pivot may be undone.
TEST(Smplx, BasisThatCannotBeReinvertedIsStatus3) {
  const double scale[5] = {1.0e8, 1.0e-8, 1.0, 1.0, 1.0};
  Lp lp(5, 6, 5, 0);
  for (int i = 1; i <= 5; ++i) {
    lp.a(i, i) = scale[i - 1];
    lp.b[static_cast<std::size_t>(i - 1)] = 1.0;
    lp.c[static_cast<std::size_t>(i - 1)] = 1.0;
  }
  lp.a(1, 6) = -1.0;  // x6 relaxes row 1: nothing limits it
  lp.c[5] = 0.5;      // and it prices in only after x1..x5
  const Answer r = solve(lp);
  EXPECT_EQ(r.ISTAT, kAccuracyLost);
  EXPECT_EQ(r.NITER, 6);  // five pivots, and the sixth entering variable
  EXPECT_NEAR(r.RELERR, EPSMACH * 1.0e8 * 1.0e8, 1.0e-12);
  EXPECT_EQ(r.ZOBJ, 0.0);
}

// An element 0.00095 of x1's column beside its largest, 10, is small but
// real: the entering column keeps it, the inverse stays exact, and the
// program is solved at x = (1, 1).  (Taking it for noise at RELERR_MAX of
// the largest element left the inverse wrong by 1 % after the next pivot.)
TEST(Smplx, SmallRealElementsOfTheEnteringColumnAreKept) {
  Lp lp(2, 2, 0, 0);
  lp.a(1, 1) = 10.0;    lp.a(1, 2) = 0.01;
  lp.a(2, 1) = 0.00095; lp.a(2, 2) = 0.00009;
  lp.b = {10.01, 0.00104};  // x = (1, 1) solves both equations
  lp.c = {1.0, 1.0};
  const Answer r = solve(lp);
  expect_optimal(lp, r, "small elements");
  EXPECT_NEAR(r.XSOL[0], 1.0, 1.0e-12);
  EXPECT_NEAR(r.XSOL[1], 1.0, 1.0e-9);
}

// Row 1 is twelve orders of magnitude larger than row 2.  When x1 enters,
// its element a21 lies below 1e-12 x 1e10 (rounding level against the
// column's largest element) and is taken for noise, so the inverse misses
// that coupling.  x2 then enters on row 2 (ratio (a21 + a22)/a22 against
// 1.001/0.001 = 1001 on row 1), and row 1 of the inverse times x1's column
// is 1 - 0.001 a21/a22: a relative error above 1 %, seen by the check after
// the pivot.  Two pivots do not justify a re-inversion, and the refinement
// works with the inaccurate inverse:
//   a21/a22 = 10.56: RELERR 0.0106; the refined point, (0.99989, 1.1114),
//     misses row 2 by 1e-5, within RELERR_MAX: solved, accuracy in doubt;
//   a21/a22 = 200: RELERR 0.2; x = (1.001 - 0.201, 201) = (0.8, 201),
//     refined by BI (0, -0.0016) to (0.96, 41), which misses row 2
//     (b = 0.00201) by 0.00032: not a solution, whatever the phase ended
//     with.
TEST(Smplx, OptimumWithInaccurateInverseIsStatus6OrFailsItsRows) {
  struct Case {
    double a21, a22;
    int ISTAT;
    double RELERR, x1, x2;
  };
  const Case cases[] = {
      {0.00095, 0.00009, kSolvedAccuracyInDoubt, 0.001 * 0.00095 / 0.00009, 0.99989, 1.1114},
      {0.002, 0.00001, kAccuracyLost, 0.2, 0.96, 41.0},
  };
  for (const Case& c : cases) {
    Lp lp(2, 2, 0, 0);
    lp.a(1, 1) = 1.0e10; lp.a(1, 2) = 1.0e7;
    lp.a(2, 1) = c.a21;  lp.a(2, 2) = c.a22;
    lp.b = {1.0e10 + 1.0e7, c.a21 + c.a22};  // x = (1, 1) solves both equations
    lp.c = {1.0, 1.0};
    const Answer r = solve(lp);
    const std::string what = "a21 " + std::to_string(c.a21);
    EXPECT_EQ(r.ISTAT, c.ISTAT) << what;
    EXPECT_EQ(r.NITER, 2) << what;
    EXPECT_NEAR(r.RELERR, c.RELERR, 1.0e-9) << what;
    EXPECT_NEAR(r.XSOL[0], c.x1, 1.0e-5) << what;
    EXPECT_NEAR(r.XSOL[1], c.x2, 1.0e-4 * c.x2) << what;
    const double miss = certify(lp, r).primal_violation;
    if (c.ISTAT == kSolvedAccuracyInDoubt) {
      EXPECT_LE(miss, RELERR_MAX) << what;
      EXPECT_NEAR(r.ZOBJ, r.XSOL[0] + r.XSOL[1], 1.0e-12) << what;
    } else {
      EXPECT_GT(miss, RELERR_MAX) << what;
      EXPECT_EQ(r.ZOBJ, 0.0) << what;
    }
  }
}

// --- Programs of the C-sharpening ------------------------------------------------------

std::string fixture(const char* name) {
  return std::string(VARN_SOURCE_DIR) + "/tests/simplex/fixtures/" + name;
}

// The program of the least total amount by which the equations of `lp`
// must miss, with its inequality rows kept: a surplus and a shortfall
// variable per equation, each costing 1.  Its optimum is positive exactly
// when `lp` has no feasible point.
Lp equation_misfit_program(const Lp& lp) {
  const int E = lp.M - lp.NLE - lp.NGE;
  Lp aux(lp.M, lp.N0 + 2 * E, lp.NLE, lp.NGE);
  aux.b = lp.b;
  for (int j = 1; j <= lp.N0; ++j) {
    for (int i = 1; i <= lp.M; ++i) aux.a(i, j) = lp.a(i, j);
  }
  for (int e = 1; e <= E; ++e) {
    const int row = lp.NLE + lp.NGE + e;
    aux.a(row, lp.N0 + 2 * e - 1) = 1.0;
    aux.a(row, lp.N0 + 2 * e) = -1.0;
    aux.c[static_cast<std::size_t>(lp.N0 + 2 * e - 2)] = -1.0;
    aux.c[static_cast<std::size_t>(lp.N0 + 2 * e - 1)] = -1.0;
  }
  return aux;
}

// The least total misfit of the equations of `lp`, solved and certified
// optimal.
double least_equation_misfit(const Lp& lp) {
  const Lp aux = equation_misfit_program(lp);
  const Answer r = solve(aux, 20 * (aux.M + aux.N0));
  EXPECT_EQ(r.ISTAT, kSolved);
  const auto cert = certify(aux, r);
  EXPECT_TRUE(cert.holds(kRounding)) << cert.describe();
  return -r.ZOBJ;
}

// Every answer with a solved status (0 or 6) satisfies the program's rows.
void expect_solved_answers_satisfy_their_rows(const Lp& lp, const Answer& r, const std::string& what) {
  if (r.ISTAT != kSolved && r.ISTAT != kSolvedAccuracyInDoubt) return;
  const auto cert = certify(lp, r);
  EXPECT_LE(cert.primal_violation, kRounding) << what << ": status " << r.ISTAT << ", " << cert.describe();
}

// A program of a layered sounding that has no solution: 16 kept points of a
// resistive-conductive-resistive sounding, 8 extra sublayers, the 11th pass
// (40 rows, 102 columns; tests/simplex/fixtures).  A solver that dropped
// real elements of its entering columns ended it "solved" after 98 pivots
// with a point that missed a row by 14 times its right-hand side; one that
// entered on reduced costs of rounding size (-1e-15) swapped two variables
// until its pivot limit.  It is infeasible, and found so.
TEST(Smplx, LayeredSoundingProgramWithoutSolutionIsFoundInfeasible) {
  const Lp lp = load_lp(fixture("csharp_layered_infeasible.lp"));
  ASSERT_EQ(lp.M, 40);
  ASSERT_EQ(lp.N0, 102);
  EXPECT_GT(least_equation_misfit(lp), 0.5) << "the program is infeasible";
  for (const int MAXIT : {2 * (lp.M + lp.N0), 5000}) {
    const Answer r = solve(lp, MAXIT);
    EXPECT_EQ(r.ISTAT, kInfeasible) << MAXIT;
    EXPECT_LT(r.NITER, lp.M + lp.N0) << MAXIT;
    EXPECT_EQ(r.ZOBJ, 0.0) << MAXIT;
  }
  // Stopped at any limit, it is never reported solved.
  for (int MAXIT = 1; MAXIT <= 120; ++MAXIT) {
    const Answer r = solve(lp, MAXIT);
    EXPECT_NE(r.ISTAT, kSolved) << MAXIT;
    EXPECT_NE(r.ISTAT, kSolvedAccuracyInDoubt) << MAXIT;
  }
}

// A program of a layered sounding that has a solution (18 kept points, 8
// sublayers, the 4th pass: 44 rows, 112 columns) but needs 113 pivots: with
// the old limit of 100 it is not solved (and the solver that dropped real
// column elements reported a point missing a row by 2 % as solved after
// 98); with a limit of twice its rows and columns it is, to a certified
// optimum.
TEST(Smplx, LayeredSoundingProgramIsSolvedWithALimitSizedToIt) {
  const Lp lp = load_lp(fixture("csharp_layered_feasible.lp"));
  ASSERT_EQ(lp.M, 44);
  ASSERT_EQ(lp.N0, 112);
  EXPECT_NE(solve(lp, 100).ISTAT, kSolved);
  const Answer r = solve(lp, 2 * (lp.M + lp.N0));
  expect_optimal(lp, r, "sized limit");
  EXPECT_GT(r.NITER, 100);
  // Stopped at any limit, the answer is solved only when it is a solution.
  for (int MAXIT = 1; MAXIT <= r.NITER; ++MAXIT) {
    expect_solved_answers_satisfy_their_rows(lp, solve(lp, MAXIT), "limit " + std::to_string(MAXIT));
  }
}

// The program of C-sharpening (one misfit row, an equation per kept point
// and per pair of neighbouring layers) built for a sounding's kept points:
// depths z (m), apparent conductivities c (mS/m), s extra sublayers, and the
// tolerance percentage of the pass.  The layer weights are the closed form
// of a sensitivity falling linearly to zero at the point's depth.
Lp csharp_program(const std::vector<double>& z, const std::vector<double>& c, int s, double pct) {
  const int n = static_cast<int>(z.size());
  Lp lp(s + 2 * n, 3 * s + 5 * n - 2, 1, 0);
  const auto share = [](double z1, double z2, double R) {
    const auto g = [R](double d) { return d >= R ? 1.0 : (d / R) * (2.0 - d / R); };
    return g(z2) - g(z1);
  };
  const double h = z[0] / (s + 1);
  double m = 0.0;
  for (int k = 1; k <= n; ++k) {
    const double R = z[static_cast<std::size_t>(k - 1)];
    for (int j = 1; j <= s + 1; ++j) lp.a(1 + k, j) = share((j - 1) * h, j * h, R);
    for (int l = 2; l <= k; ++l) lp.a(1 + k, s + l) = share(z[static_cast<std::size_t>(l - 2)], z[static_cast<std::size_t>(l - 1)], R);
    lp.a(1 + k, s + n + 2 * k - 1) = -1.0;
    lp.a(1 + k, s + n + 2 * k) = 1.0;
    lp.b[static_cast<std::size_t>(k)] = c[static_cast<std::size_t>(k - 1)];
    m = std::min(800.0, std::max(m, c[static_cast<std::size_t>(k - 1)]));
    const double w = static_cast<float>(1.0 / (std::min(0.1, 0.1 * m) + pct * m / 100.0));
    lp.a(1, s + n + 2 * k - 1) = w;
    lp.a(1, s + n + 2 * k) = w;
  }
  lp.b[0] = n / 1.2533141373155001;
  for (int i = 1; i <= s + n - 1; ++i) {
    lp.a(1 + n + i, i) = 1.0;
    lp.a(1 + n + i, i + 1) = -1.0;
    lp.a(1 + n + i, s + 3 * n + 2 * i - 1) = -1.0;
    lp.a(1 + n + i, s + 3 * n + 2 * i) = 1.0;
    lp.c[static_cast<std::size_t>(s + 3 * n + 2 * i - 2)] = -1.0;
    lp.c[static_cast<std::size_t>(s + 3 * n + 2 * i - 1)] = -1.0;
  }
  lp.c[0] = -1.0;
  return lp;
}

// The programs of three-layer soundings (a layer of another conductivity
// between two halfspaces, seen through smooth apparent conductivities), 12
// to 24 kept points 14 to 30 % apart, 0 to 10 sublayers, every pass, solved
// with a limit of twice the rows and columns: many have no
// solution, but every answer reported solved satisfies its rows to rounding,
// and no pass runs to the limit.
TEST(Smplx, EverySolvedAnswerOfLayeredSoundingsSatisfiesItsRows) {
  std::mt19937 rng(17);
  std::uniform_real_distribution<double> U(0.0, 1.0);
  int solved = 0, unsolved = 0, at_the_limit = 0;
  for (int sounding = 0; sounding < 60; ++sounding) {
    const int n = 12 + static_cast<int>(13 * U(rng)), s = static_cast<int>(11 * U(rng));
    const double s1 = std::pow(10.0, 2.0 * U(rng)), s2 = std::pow(10.0, 2.0 * U(rng)),
                 s3 = std::pow(10.0, 2.0 * U(rng));
    const double top = 3.0 + 10.0 * U(rng), d1 = top * (2.0 + 6.0 * U(rng)), d2 = d1 * (1.5 + 4.0 * U(rng));
    const double width = 0.05 + 0.2 * U(rng);
    std::vector<double> z, c;
    double depth = top;
    for (int k = 0; k < n; ++k) {
      const double a = 1.0 / (1.0 + std::exp(-std::log10(depth / d1) / width));
      const double b = 1.0 / (1.0 + std::exp(-std::log10(depth / d2) / width));
      z.push_back(depth);
      c.push_back(s1 * (1.0 - a) + s2 * (a - b) + s3 * b);
      depth *= 1.14 + 0.16 * U(rng);
    }
    for (int pass = 1; pass <= 20; ++pass) {
      const Lp lp = csharp_program(z, c, s, 0.5 + 0.5 * pass);
      const Answer r = solve(lp, 2 * (lp.M + lp.N0));
      expect_solved_answers_satisfy_their_rows(
          lp, r, "sounding " + std::to_string(sounding) + " pass " + std::to_string(pass));
      (r.ISTAT == kSolved ? solved : unsolved) += 1;
      at_the_limit += r.ISTAT == kIterationLimit;
    }
  }
  // Both kinds occur: the test sees solved answers and failed passes.
  EXPECT_GT(solved, 100);
  EXPECT_GT(unsolved, 100);
  // A program without solution ends as such, none by running to the limit.
  EXPECT_EQ(at_the_limit, 0);
}

// --- Programs of rough profiles ------------------------------------------------------

// The pivot limit of C-sharpening for a program of this size.
int csharp_pivot_limit(const Lp& lp) { return core::kCSharpPivotsPerRowAndColumn * (lp.M + lp.N0); }

// The optimum that an independent LP solver found for a fixture, from its
// comment line "# objective VALUE"; NaN when there is none.
double listed_optimum(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  const std::string key = "# objective ";
  while (std::getline(in, line)) {
    if (line.rfind(key, 0) == 0) return std::stod(line.substr(key.size()));
  }
  return std::numeric_limits<double>::quiet_NaN();
}

// Programs of C-sharpening on which the solver failed, each solved at the
// optimum that an independent LP solver finds (the fixture's comment) with
// the C-sharpening's pivot limit.  The failures came from pivots on
// elements of the entering column that were rounding (1e-15 to 1e-12 in
// columns of order 1).  In the programs that stopped short or missed their
// rows, the slack of the misfit row entered, and its column in the basis
// held the rounding remainder of a zero in a row whose basic value was 0,
// so the ratio test took that row.  The program of a long fixed-loop
// sounding never failed; it keeps a unique optimum with a lone
// conductive layer between zero layers.
TEST(Smplx, ProgramsOfRoughProfilesAreSolvedAtTheirOptimum) {
  struct Case {
    const char* file;
    int M, N0;
    const char* before;  // what the solver returned before
  };
  const Case cases[] = {
      {"csharp_rough_stops_short.lp", 54, 137, "solved at -1149.43, 1.4 % short (pivot on 1.8e-15)"},
      {"csharp_rough_accuracy.lp", 60, 148, "status 3 (pivot on 8.9e-16, basic values lost)"},
      {"csharp_rough_many_pivots.lp", 64, 163, "status 2 at 2 x (rows + columns), then 3"},
      {"csharp_near_line_unique_optimum.lp", 74, 187, "solved"},
      {"csharp_small_rounding_pivot_rows.lp", 12, 29, "status 3 (pivot on 1.8e-15)"},
      {"csharp_small_rounding_pivot_short.lp", 16, 38, "solved at -1421.85, 0.69 % short (pivot on 8.9e-16)"},
  };
  for (const Case& c : cases) {
    const std::string path = fixture(c.file);
    const Lp lp = load_lp(path);
    ASSERT_EQ(lp.M, c.M) << c.file;
    ASSERT_EQ(lp.N0, c.N0) << c.file;
    const double optimum = listed_optimum(path);
    ASSERT_TRUE(std::isfinite(optimum)) << c.file;
    const Answer r = solve(lp, csharp_pivot_limit(lp));
    const std::string what = std::string(c.file) + " (before: " + c.before + ")";
    ASSERT_EQ(r.ISTAT, kSolved) << what;
    EXPECT_LE(r.NITER, csharp_pivot_limit(lp)) << what;
    // The pricing tolerance (kPricing) leaves the objective a few 1e-9 off.
    EXPECT_NEAR(r.ZOBJ, optimum, 1.0e-6 * std::fabs(optimum)) << what;
    // The point satisfies the rows, and the returned basis is optimal by
    // the prices of its own inverse, computed afresh.
    const auto cert = certify(lp, r, testing::Prices::FromFreshInverse);
    EXPECT_LE(cert.primal_violation, kRounding) << what << ": " << cert.describe();
    EXPECT_LE(cert.dual_violation, kPricing) << what << ": " << cert.describe();
    EXPECT_LE(cert.gap, kPricing) << what << ": " << cert.describe();
    EXPECT_LE(cert.zobj_error, kRounding) << what << ": " << cert.describe();
    // The kept inverse belongs to the basis; after the 1103 pivots of the
    // longest run, product-form rounding has grown to 3e-8.
    const double inverse_tol = r.NITER > 1000 ? 1.0e-7 : kRounding;
    EXPECT_LE(certify(lp, r).inverse_defect, inverse_tol) << what;
  }
  // The rough profile that needs the most pivots takes more than the former
  // limit of twice the rows and columns.
  const Lp lp = load_lp(fixture("csharp_rough_many_pivots.lp"));
  EXPECT_GT(solve(lp, csharp_pivot_limit(lp)).NITER, 2 * (lp.M + lp.N0));
}

// The kept inverse is the inverse of the kept basis wherever the solver is
// stopped: the product-form update of every pivot keeps it so up to
// rounding.  A pivot on a rounding element of the entering column breaks
// exactly this (BI B - I became 17 to 850 on these programs), and
// everything computed from the inverse afterwards (basic values, prices,
// reduced costs, the optimality test) goes wrong with it.
TEST(Smplx, KeptInverseIsTheInverseOfTheBasisAtEveryPivot) {
  for (const char* file : {"csharp_small_rounding_pivot_rows.lp", "csharp_small_rounding_pivot_short.lp",
                           "csharp_rough_stops_short.lp", "csharp_rough_accuracy.lp"}) {
    const Lp lp = load_lp(fixture(file));
    ASSERT_GT(lp.M, 0) << file;
    const int pivots = solve(lp, csharp_pivot_limit(lp)).NITER;
    for (int MAXIT = 1; MAXIT <= pivots; ++MAXIT) {
      const Answer r = solve(lp, MAXIT);
      EXPECT_LE(certify(lp, r).inverse_defect, kRounding) << file << " after " << MAXIT << " pivots";
    }
  }
}

// Programs of rough, layered and random-walk profiles (6 to 30 kept points
// 14 to 40 % apart, 0 to 10 sublayers, passes 1 to 20): every feasible one
// is solved within the C-sharpening's pivot limit at a point that
// satisfies its rows and is optimal by the prices of its basis; every
// other one is shown infeasible by a positive least misfit of its
// equations.
TEST(Smplx, EveryFeasibleProgramOfRoughProfilesIsSolvedAtItsOptimum) {
  std::mt19937 rng(29);
  std::uniform_real_distribution<double> U(0.0, 1.0);
  int feasible = 0, infeasible = 0;
  for (int profile = 0; profile < 150; ++profile) {
    const int kind = profile % 3;  // rough, layered, random walk
    const int n = 6 + static_cast<int>(25 * U(rng)), s = static_cast<int>(11 * U(rng));
    const double lo = std::log10(0.5 + 20.0 * U(rng)), span = 0.5 + 2.5 * U(rng);
    const double plateau = 0.6 * U(rng), step = 0.02 + 0.15 * U(rng);
    const double b1 = 1.0 + 2.0 * U(rng), b2 = b1 + 0.3 + U(rng);  // log10 of the boundaries
    const double c1 = lo + span * U(rng), c2 = lo + span * U(rng), c3 = lo + span * U(rng);
    std::vector<double> z, c;
    double depth = 3.0 + 20.0 * U(rng), walk = lo + span * U(rng);
    for (int k = 0; k < n; ++k) {
      double logc = 0.0;
      if (kind == 0) {
        logc = k > 0 && U(rng) < plateau ? std::log10(c.back()) : lo + span * U(rng);
      } else if (kind == 1) {
        const double a = 1.0 / (1.0 + std::exp(-(std::log10(depth) - b1) / 0.05));
        const double b = 1.0 / (1.0 + std::exp(-(std::log10(depth) - b2) / 0.05));
        logc = c1 * (1.0 - a) + c2 * (a - b) + c3 * b;
      } else {
        walk = std::clamp(walk + step * (2.0 * U(rng) - 1.0), lo, lo + span);
        logc = walk;
      }
      z.push_back(depth);
      c.push_back(std::pow(10.0, logc));
      depth *= 1.14 + 0.26 * U(rng);
    }
    for (const int pass : {1, 2, 3, 4, 6, 8, 10, 13, 16, 20}) {
      const Lp lp = csharp_program(z, c, s, 0.5 + 0.5 * pass);
      const Answer r = solve(lp, csharp_pivot_limit(lp));
      const std::string what = "profile " + std::to_string(profile) + " pass " + std::to_string(pass) +
                               ": status " + std::to_string(r.ISTAT);
      if (r.ISTAT == kSolved) {
        ++feasible;
        const auto cert = certify(lp, r, testing::Prices::FromFreshInverse);
        EXPECT_LE(cert.primal_violation, kRounding) << what << ", " << cert.describe();
        EXPECT_LE(cert.dual_violation, kPricing) << what << ", " << cert.describe();
      } else {
        // No solution: the program has none.  Its phase 1 or 2 ends with
        // an artificial variable left (status 1), or, when that is within
        // RELERR_MAX of zero, the optimum found with it misses a row
        // (status 3).
        ++infeasible;
        EXPECT_TRUE(r.ISTAT == kInfeasible || r.ISTAT == kAccuracyLost) << what;
        const Lp aux = equation_misfit_program(lp);
        const Answer m = solve(aux, 20 * (aux.M + aux.N0));
        ASSERT_EQ(m.ISTAT, kSolved) << what;
        const auto cert = certify(aux, m, testing::Prices::FromFreshInverse);
        EXPECT_LE(cert.primal_violation, kRounding) << what << ", " << cert.describe();
        EXPECT_LE(cert.dual_violation, kPricing) << what << ", " << cert.describe();
        // The least misfit of the equations is positive beyond rounding of
        // the right-hand sides (the smallest here is 0.0018 mS/m).
        double b_max = 0.0;
        for (const double b : lp.b) b_max = std::max(b_max, std::fabs(b));
        EXPECT_GT(-m.ZOBJ, 1.0e-9 * b_max) << what;
      }
    }
  }
  // Both kinds occur.
  EXPECT_GT(feasible, 50);
  EXPECT_GT(infeasible, 50);
}

}  // namespace
}  // namespace varn::simplex
