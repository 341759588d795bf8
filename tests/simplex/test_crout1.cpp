// Basis inversion: the inverse times the matrix is the identity, the pivot
// rule of the unit and the general columns, and singular matrices.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "simplex/crout1.hpp"

namespace varn::simplex {
namespace {

struct Square {
  int n;
  std::vector<double> a;
  explicit Square(int n_) : n(n_), a(static_cast<std::size_t>(n_) * n_, 0.0) {}
  double& operator()(int i, int j) { return a[static_cast<std::size_t>(i - 1 + n * (j - 1))]; }
  FortranView2<double> view() { return {a.data(), n, n}; }
};

struct Inversion {
  int IERR = -1;
  std::vector<int> INDX;
};

Inversion invert(Square& m, int IEND) {
  Inversion r;
  r.INDX.assign(static_cast<std::size_t>(m.n), 0);
  std::vector<double> TEMP(static_cast<std::size_t>(m.n));
  CROUT1(m.view(), m.n, m.n, IEND, {r.INDX.data(), m.n}, {TEMP.data(), m.n}, r.IERR);
  return r;
}

// Largest deviation of inverse x matrix from the identity.
double identity_defect(Square& inv, Square& m) {
  double worst = 0.0;
  for (int i = 1; i <= m.n; ++i) {
    for (int j = 1; j <= m.n; ++j) {
      double s = 0.0;
      for (int k = 1; k <= m.n; ++k) s += inv(i, k) * m(k, j);
      worst = std::max(worst, std::fabs(s - (i == j ? 1.0 : 0.0)));
    }
  }
  return worst;
}

// A simplex basis: IEND signed unit columns in distinct (shuffled) rows, the
// remaining columns dense.
Square random_basis(int n, int IEND, std::mt19937& rng) {
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  Square m(n);
  std::vector<int> rows(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) rows[static_cast<std::size_t>(i)] = i + 1;
  std::shuffle(rows.begin(), rows.end(), rng);
  for (int j = 1; j <= IEND; ++j) m(rows[static_cast<std::size_t>(j - 1)], j) = u(rng) < 0 ? -1.0 : 1.0;
  for (int j = IEND + 1; j <= n; ++j) {
    for (int i = 1; i <= n; ++i) m(i, j) = u(rng);
  }
  return m;
}

TEST(Crout1, InverseTimesMatrixIsTheIdentity) {
  std::mt19937 rng(20240601);
  for (int n : {1, 2, 3, 5, 10, 40, 90}) {
    for (int IEND : {0, n / 3, n - 1, n}) {
      if (IEND < 0) continue;
      Square m = random_basis(n, IEND, rng);
      Square inv = m;
      const Inversion r = invert(inv, IEND);
      ASSERT_EQ(r.IERR, 0) << "n " << n << " IEND " << IEND;
      // Random dense blocks of this size have condition numbers of at most
      // about 1e4 here; 1e-10 leaves room for that times the rounding of n
      // terms.
      EXPECT_LT(identity_defect(inv, m), 1.0e-10) << "n " << n << " IEND " << IEND;
    }
  }
}

TEST(Crout1, SignedPermutationIsInvertedExactlyToItsTranspose) {
  Square m(4);
  m(3, 1) = 1.0;
  m(1, 2) = -1.0;
  m(4, 3) = -1.0;
  m(2, 4) = 1.0;
  Square inv = m;
  ASSERT_EQ(invert(inv, 4).IERR, 0);
  for (int i = 1; i <= 4; ++i) {
    for (int j = 1; j <= 4; ++j) EXPECT_EQ(inv(i, j), m(j, i)) << i << "," << j;
  }
}

TEST(Crout1, PivotRows) {
  struct Case {
    const char* name;
    double a11, a21, a12, a22;
    int IEND;
    int pivot1;  // INDX(1)
  };
  const Case cases[] = {
      {"largest magnitude wins", 1.0, 3.0, 4.0, 2.0, 0, 2},
      {"equal magnitudes keep the diagonal", 2.0, -2.0, 1.0, 3.0, 0, 1},
      {"a unit column takes its first nonzero", 0.0, -1.0, 5.0, 7.0, 1, 2},
      {"a unit column on the diagonal stays", 1.0, 0.0, 5.0, 7.0, 1, 1},
  };
  for (const Case& c : cases) {
    Square m(2);
    m(1, 1) = c.a11; m(2, 1) = c.a21; m(1, 2) = c.a12; m(2, 2) = c.a22;
    Square inv = m;
    const Inversion r = invert(inv, c.IEND);
    ASSERT_EQ(r.IERR, 0) << c.name;
    EXPECT_EQ(r.INDX[0], c.pivot1) << c.name;
    EXPECT_LT(identity_defect(inv, m), 1.0e-15) << c.name;
  }
}

TEST(Crout1, SingularMatricesAreReported) {
  {  // a unit column without a nonzero at or below its diagonal
    Square m(3);
    m(1, 1) = 1.0;
    m(1, 2) = 0.0;  // column 2 is empty
    m(1, 3) = 1.0; m(2, 3) = 2.0; m(3, 3) = 3.0;
    EXPECT_EQ(invert(m, 2).IERR, 1);
  }
  {  // two equal dense columns: the last pivot is exactly 0
    Square m(3);
    m(2, 1) = -1.0;
    m(1, 2) = 1.0; m(2, 2) = 2.0; m(3, 2) = 4.0;
    m(1, 3) = 1.0; m(2, 3) = 2.0; m(3, 3) = 4.0;
    EXPECT_EQ(invert(m, 1).IERR, 1);
  }
  {  // the zero matrix
    Square m(2);
    EXPECT_EQ(invert(m, 0).IERR, 1);
  }
}

}  // namespace
}  // namespace varn::simplex
