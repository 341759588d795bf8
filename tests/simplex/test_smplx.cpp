// The revised-simplex solver judged by optimality certificates (primal
// feasibility, dual feasibility of the prices from the returned basis
// inverse, equal primal and dual objectives) and by the definitions of its
// status codes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "simplex/lp_certificate.hpp"

namespace varn::simplex {
namespace {

using testing::Answer;
using testing::certify;
using testing::kXsolSentinel;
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

TEST(Smplx, GreaterOrEqualRowsStartInfeasibleAndEndFeasible) {
  // min x1 + x2 (max -x1 - x2) with x1 + 2 x2 >= 4, 3 x1 + x2 >= 3:
  // optimum at the intersection (0.4, 1.8), value -2.2.
  Lp lp(3, 2, 1, 2);
  lp.a(1, 1) = 1.0; lp.a(1, 2) = 1.0; lp.b[0] = 100.0;
  lp.a(2, 1) = 1.0; lp.a(2, 2) = 2.0; lp.b[1] = 4.0;
  lp.a(3, 1) = 3.0; lp.a(3, 2) = 1.0; lp.b[2] = 3.0;
  lp.c = {-1.0, -1.0};
  const Answer r = solve(lp);
  expect_optimal(lp, r, "two >= rows");
  EXPECT_NEAR(r.XSOL[0], 0.4, 1.0e-12);
  EXPECT_NEAR(r.XSOL[1], 1.8, 1.0e-12);
  EXPECT_NEAR(r.ZOBJ, -2.2, 1.0e-12);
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

// Row 2 is four orders of magnitude smaller than row 1.  When x1 enters, its
// element 0.00095 in row 2 lies below RELERR_MAX x 10 (the column's largest
// element) and is taken for rounding noise, so the inverse misses that
// coupling.  After x2 enters, row 1 of the inverse times x1's column is
// 1 - 0.00095/0.00009 x 0.001 = 0.98944: a relative error above 1 %, seen by
// the check after the pivot.  Two pivots do not justify a re-inversion: the
// optimum is reported with its accuracy in doubt.
TEST(Smplx, OptimumWithInaccurateInverseIsStatus6) {
  Lp lp(2, 2, 0, 0);
  lp.a(1, 1) = 10.0;    lp.a(1, 2) = 0.01;
  lp.a(2, 1) = 0.00095; lp.a(2, 2) = 0.00009;
  lp.b = {10.01, 0.00104};  // x = (1, 1) solves both equations
  lp.c = {1.0, 1.0};
  const Answer r = solve(lp);
  EXPECT_EQ(r.ISTAT, kSolvedAccuracyInDoubt);
  EXPECT_EQ(r.NITER, 2);
  EXPECT_GT(r.RELERR, 0.01);
  EXPECT_NEAR(r.RELERR, 0.00095 / 0.00009 * 0.001, 1.0e-9);
  EXPECT_NEAR(r.ZOBJ, r.XSOL[0] + r.XSOL[1], 1.0e-12);
  // The doubt is warranted: even after the refinement the point is more
  // than 1 % away from (1, 1).
  EXPECT_GT(std::fabs(r.XSOL[1] - 1.0), 0.01);
}

}  // namespace
}  // namespace varn::simplex
