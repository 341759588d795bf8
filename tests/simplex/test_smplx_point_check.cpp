// The check the solver makes before it reports a solution: the point it
// returns is held against each row of the program as the program states it
// (a less-or-equal row from above, a greater-or-equal row from below, an
// equation from both sides), not against the kept inverse that found it.
//
// The programs that reach the check are ones the kept inverse gets wrong:
// one row's elements twelve orders of magnitude below the other's.  When a
// column enters, its element in the small row lies below rounding level
// against the column's largest (1e-12 x 1e10 = 0.01), the entering column
// takes it for noise, and the inverse misses that coupling.
// The vertex the inverse points to then misses the small row although both
// rows hold at x = (1, 1).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "simplex/lp_certificate.hpp"
#include "simplex/smplx_solver.hpp"

namespace varn::simplex {
namespace {

using testing::Answer;
using testing::Lp;
using testing::solve;

// A x - b of row i at the returned structural values.
double row_excess(const Lp& lp, const Answer& r, int i) {
  double ax = 0.0;
  for (int j = 1; j <= lp.N0; ++j) ax += lp.a(i, j) * r.XSOL[static_cast<std::size_t>(j - 1)];
  return ax - lp.b[static_cast<std::size_t>(i - 1)];
}

// Row 1: 0.002 x1 + a12 x2 (kind) 0.002 + a12;
// row 2: 1e10 x1 + 1e7 x2 = 1e10 + 1e7;  maximise x1 + x2.
// On row 2, x2 = 1001 - 1000 x1 and the objective is 1001 - 999 x1; row 1
// becomes (0.002 - 1000 a12) x1 (kind) 0.002 - 1000 a12.  With a12 = 2e-5
// that is -0.018 x1 <= -0.018 (or = -0.018), x1 >= 1; with a12 = 1e-6 and
// a greater-or-equal row it is 0.001 x1 >= 0.001, again x1 >= 1.  So each
// program's optimum is x = (1, 1) with objective 2, and an answer with a
// solved status would have to be that point.
//
// x1 enters on row 2 with its row-1 element (0.002, below 0.01) dropped, and
// the solver ends at a vertex that satisfies row 2 but not row 1:
//   a12 = 2e-5 (kept: above 1e-12 x 1e7): x2 enters on row 1 at
//     (0.002 + 2e-5)/2e-5 = 101 and x1 = 1.001 - 101 x 0.001 = 0.9; refined
//     with the same inverse to (0.99, 11), where row 1 reads
//     0.00198 + 0.00022 = 0.0022 against 0.00202: 0.00018 above it;
//   a12 = 1e-6 (dropped as well): the solver ends at (0, 1001) with the
//     surplus of row 1 basic at zero, where row 1 reads 0.001001 against
//     0.002001: 0.001 below it.
// Both misses exceed RELERR_MAX (the row tolerance, 1e-4 x max(1, |b|)),
// on the side the row forbids: the point is not a solution and the solver
// says so (status 3, objective 0).  A check that passed over the row's kind
// would report it solved, with objective 11.99 or 1001.
//
// The programs reach the check only while the entering column drops such
// elements; a solver that keeps them solves them at (1, 1), and the case
// then needs another program whose kept inverse goes wrong.
TEST(SmplxPointCheck, PointMissingARowOfEachKindIsNotReportedSolved) {
  struct Case {
    const char* kind;
    int NLE, NGE;  // of row 1; row 2 is always an equation
    double a12;
    double x1, x2;       // the vertex the kept inverse points to
    double row1_excess;  // A x - b of row 1 there, by hand
  };
  const Case cases[] = {
      {"less-or-equal", 1, 0, 2.0e-5, 0.99, 11.0, 0.00018},
      {"greater-or-equal", 0, 1, 1.0e-6, 0.0, 1001.0, -0.001},
      {"equation", 0, 0, 2.0e-5, 0.99, 11.0, 0.00018},
  };
  for (const Case& c : cases) {
    Lp lp(2, 2, c.NLE, c.NGE);
    lp.a(1, 1) = 0.002;  lp.a(1, 2) = c.a12;
    lp.a(2, 1) = 1.0e10; lp.a(2, 2) = 1.0e7;
    lp.b = {0.002 + c.a12, 1.0e10 + 1.0e7};  // x = (1, 1) satisfies both rows
    lp.c = {1.0, 1.0};
    const Answer r = solve(lp);
    const std::string what = std::string("row 1 ") + c.kind;
    EXPECT_EQ(r.ISTAT, kAccuracyLost) << what;
    EXPECT_EQ(r.ZOBJ, 0.0) << what;
    EXPECT_NEAR(r.XSOL[0], c.x1, 1.0e-6) << what;
    EXPECT_NEAR(r.XSOL[1], c.x2, 1.0e-6 * c.x2) << what;
    // Row 2 holds to rounding of its 1e10-sized terms ...
    EXPECT_LE(std::fabs(row_excess(lp, r, 2)), 1.0e-12 * lp.b[1]) << what;
    // ... and row 1 is missed on the side its kind forbids, by more than the
    // tolerance of the check.
    const double excess = row_excess(lp, r, 1);
    EXPECT_NEAR(excess, c.row1_excess, 1.0e-6 * std::fabs(c.row1_excess)) << what;
    const bool forbidden = lp.kind(1) == 1 ? excess > 0.0 : lp.kind(1) == -1 ? excess < 0.0 : true;
    EXPECT_TRUE(forbidden) << what << ": excess " << excess;
    EXPECT_GT(std::fabs(excess), RELERR_MAX * std::max(1.0, lp.b[0])) << what;
  }
}

// The other side of the same check: a point strictly inside its inequality
// rows, by far more than the tolerance, is a solution.
//   maximise x1 + 2 x2 subject to
//     x1 + x2   <= 4   tight at the optimum
//     x1        <= 3   slack 1
//     x1 + 2 x2 >= 1   surplus 5
//     x1 - x2    = 0
// On x1 = x2 the objective is 3 x1 and row 1 stops it at x1 = 2: the
// optimum is (2, 2), objective 6.  A check that held an inequality row to
// equality (|A x - b| within the tolerance) would refuse it.
TEST(SmplxPointCheck, PointInsideItsInequalityRowsIsReportedSolved) {
  Lp lp(4, 2, 2, 1);
  lp.a(1, 1) = 1.0; lp.a(1, 2) = 1.0;
  lp.a(2, 1) = 1.0;
  lp.a(3, 1) = 1.0; lp.a(3, 2) = 2.0;
  lp.a(4, 1) = 1.0; lp.a(4, 2) = -1.0;
  lp.b = {4.0, 3.0, 1.0, 0.0};
  lp.c = {1.0, 2.0};
  const Answer r = solve(lp);
  EXPECT_EQ(r.ISTAT, kSolved);
  EXPECT_NEAR(r.ZOBJ, 6.0, 1.0e-12);
  EXPECT_NEAR(r.XSOL[0], 2.0, 1.0e-12);
  EXPECT_NEAR(r.XSOL[1], 2.0, 1.0e-12);
  EXPECT_NEAR(r.XSOL[3], 1.0, 1.0e-12);  // slack of row 2
  EXPECT_NEAR(r.XSOL[4], 5.0, 1.0e-12);  // surplus of row 3
}

// The check itself, on hand-made points of one program:
//   x1 + x2 + x3 <= 4   (row 1, slack s1)
//   x1           >= 1   (row 2, surplus s2)
//        x2       = 2   (row 3)
// X = (x1, x2, x3, s1, s2).  Each row is held to 1e-4 x max(1, |b|): 4e-4
// for row 1, 1e-4 for row 2, 2e-4 for row 3.  The non-negativity test is
// reached only here: the solver's own steps never hand it a negative value.
TEST(SmplxPointCheck, PointAgainstEachRowAndItsSign) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    std::vector<double> X;
    bool holds;
  };
  const Case cases[] = {
      {"inside every row", {1.5, 2.0, 0.0, 0.5, 0.5}, true},
      {"less-or-equal row missed within its tolerance", {2.0003, 2.0, 0.0, 0.0, 1.0003}, true},
      {"less-or-equal row missed beyond it", {2.0005, 2.0, 0.0, 0.0, 1.0005}, false},
      {"greater-or-equal row missed within its tolerance", {0.99995, 2.0, 0.0, 1.00005, 0.0}, true},
      {"greater-or-equal row missed beyond it", {0.9998, 2.0, 0.0, 1.0002, 0.0}, false},
      {"equation missed above", {1.0, 2.0003, 0.0, 0.9997, 0.0}, false},
      {"equation missed below", {1.0, 1.9997, 0.0, 1.0003, 0.0}, false},
      {"equation within its tolerance on either side", {1.0, 2.0001, 0.0, 0.9999, 0.0}, true},
      {"a structural value below zero", {1.5, 2.0, -1.0e-9, 0.5, 0.5}, false},
      {"a slack below zero", {1.5, 2.0, 0.0, -1.0e-12, 0.5}, false},
      {"a surplus below zero", {1.5, 2.0, 0.0, 0.5, -1.0e-12}, false},
      {"a slack not a number", {1.5, 2.0, 0.0, kNaN, 0.5}, false},
      {"a structural value not a number", {kNaN, 2.0, 0.0, 0.5, 0.5}, false},
  };
  Lp lp(3, 3, 1, 1);
  lp.a(1, 1) = 1.0; lp.a(1, 2) = 1.0; lp.a(1, 3) = 1.0;
  lp.a(2, 1) = 1.0;
  lp.a(3, 2) = 1.0;
  lp.b = {4.0, 1.0, 2.0};
  for (const Case& c : cases) {
    EXPECT_EQ(detail::point_satisfies_rows({lp.A.data(), lp.M, lp.N0}, {lp.b.data(), lp.M}, lp.M, lp.N0,
                                           1, 1, {c.X.data(), static_cast<int>(c.X.size())}, RELERR_MAX),
              c.holds)
        << c.name;
  }
}

}  // namespace
}  // namespace varn::simplex
