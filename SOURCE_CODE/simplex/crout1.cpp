#include "simplex/crout1.hpp"

#include <cmath>
#include <utility>

#include "base/internal_error.hpp"

namespace varn::simplex {

namespace {

void swap_rows(FortranView2<double> A, int N, int r1, int r2) {
  if (r1 == r2) return;
  for (int j = 1; j <= N; ++j) std::swap(A(r1, j), A(r2, j));
}

void swap_columns(FortranView2<double> A, int N, int c1, int c2) {
  if (c1 == c2) return;
  for (int i = 1; i <= N; ++i) std::swap(A(i, c1), A(i, c2));
}

// Pivot row of step k: the first nonzero at or below the diagonal for a unit
// column, else the largest magnitude (first of equal magnitudes, the diagonal
// first).  0 when the column gives no usable pivot.
int pivot_row(FortranView2<double> A, int N, int k, bool unit_column) {
  if (unit_column) {
    for (int i = k; i <= N; ++i) {
      if (A(i, k) != 0.0) return i;
    }
    return 0;
  }
  int p = k;
  double big = std::fabs(A(k, k));
  for (int i = k + 1; i <= N; ++i) {
    if (std::fabs(A(i, k)) > big) {
      big = std::fabs(A(i, k));
      p = i;
    }
  }
  return big == 0.0 ? 0 : p;
}

// P A = L U in place: U on and above the diagonal, the multipliers of the
// unit lower factor L below it, whole rows interchanged.  For a unit column
// the multipliers are exactly 0 and the update changes nothing.
bool factor(FortranView2<double> A, int N, int IEND, FortranView1<int> INDX) {
  for (int k = 1; k <= N; ++k) {
    const int p = pivot_row(A, N, k, k <= IEND);
    if (p == 0) return false;
    INDX(k) = p;
    swap_rows(A, N, k, p);
    const double pivot = A(k, k);
    for (int i = k + 1; i <= N; ++i) A(i, k) = A(i, k) / pivot;
    for (int j = k + 1; j <= N; ++j) {
      const double akj = A(k, j);
      if (akj == 0.0) continue;
      for (int i = k + 1; i <= N; ++i) A(i, j) = A(i, j) - A(i, k) * akj;
    }
  }
  return true;
}

// U^-1 in place (upper triangle), column by column: the reciprocal of the
// pivot, then column j of the inverse from the columns already inverted.
void invert_upper(FortranView2<double> A, int N) {
  for (int j = 1; j <= N; ++j) {
    A(j, j) = 1.0 / A(j, j);
    const double ajj = -A(j, j);
    // x = A(1..j-1, j) := T x, T the inverted leading block.
    for (int c = 1; c <= j - 1; ++c) {
      const double xc = A(c, j);
      if (xc == 0.0) continue;
      for (int i = 1; i <= c - 1; ++i) A(i, j) = A(i, j) + xc * A(i, c);
      A(c, j) = xc * A(c, c);
    }
    for (int i = 1; i <= j - 1; ++i) A(i, j) = A(i, j) * ajj;
  }
}

// X = U^-1 L^-1, from X L = U^-1 column by column, last column first.
void multiply_by_lower_inverse(FortranView2<double> A, int N, FortranView1<double> TEMP) {
  for (int j = N - 1; j >= 1; --j) {
    for (int i = j + 1; i <= N; ++i) {
      TEMP(i) = A(i, j);
      A(i, j) = 0.0;
    }
    for (int c = j + 1; c <= N; ++c) {
      const double l = TEMP(c);
      if (l == 0.0) continue;
      for (int i = 1; i <= N; ++i) A(i, j) = A(i, j) - A(i, c) * l;
    }
  }
}

}  // namespace

void CROUT1(FortranView2<double> A, int KA, int N, int IEND, FortranView1<int> INDX,
            FortranView1<double> TEMP, int& IERR) {
  // KA is the view's own leading dimension; it is passed for the record.
  static_cast<void>(KA);
  VARN_EXPECTS(N >= 1 && KA >= N && A.extent(1) == KA && A.extent(2) >= N);
  VARN_EXPECTS(INDX.extent() >= N && TEMP.extent() >= N);
  if (!factor(A, N, IEND, INDX)) {
    IERR = 1;
    return;
  }
  IERR = 0;
  invert_upper(A, N);
  multiply_by_lower_inverse(A, N, TEMP);
  // A^-1 = U^-1 L^-1 P: the row interchanges become column interchanges,
  // applied from the last step to the first.
  for (int k = N - 1; k >= 1; --k) swap_columns(A, N, k, INDX(k));
}

}  // namespace varn::simplex
