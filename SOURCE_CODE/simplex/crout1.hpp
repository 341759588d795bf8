// In-place inversion of the basis matrix of the simplex solver.
#pragma once

#include "base/fortran_view.hpp"

namespace varn::simplex {

// Inverts the N x N matrix held in A (KA >= N rows per column) in place, by
// an LU factorisation with row interchanges followed by the inversion of the
// factors.
//
// The first IEND columns are expected to be signed unit columns (one element
// +1 or -1, in distinct rows), as the logical columns of a simplex basis are:
// for each of them the pivot is the first nonzero element of the column at or
// below the diagonal, and no elimination arithmetic arises.  Every later
// column takes as pivot the element of largest magnitude at or below the
// diagonal of the reduced column (the diagonal is kept unless another is
// strictly larger).
//
// On entry: A(1..N, 1..N) the matrix; INDX and TEMP work of N elements.
// On exit:  IERR = 0 and A holds the inverse, INDX(k) the pivot row of step
//           k; or IERR = 1 when the matrix is singular (a unit column without
//           a nonzero at or below the diagonal, or a pivot exactly 0), and the
//           contents of A are undefined.
void CROUT1(FortranView2<double> A, int KA, int N, int IEND, FortranView1<int> INDX,
            FortranView1<double> TEMP, int& IERR);

}  // namespace varn::simplex
