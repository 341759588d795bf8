// Small sorts on single-precision lists, used by the two-branch merge of the
// dB/dt editor.
//
// None of them is stable: the heapsort (INDX_SRT, and through it SORT_4 and
// SORT_5) and the Shell sort (SHELL2) put equal keys in the order their steps
// produce, not in input order.  The merge resolves points at the same time by
// their position after these sorts, so the step sequences below are kept
// exactly; do not replace them with std::sort or std::stable_sort.
#pragma once

#include "base/fortran_view.hpp"

namespace varn::core {

// Index heapsort.  On exit INDEX(1..N) is a permutation of 1..N with
// ARRIN(INDEX(1)) <= ARRIN(INDEX(2)) <= ... <= ARRIN(INDEX(N)); ARRIN is not
// changed.  N below 1 leaves INDEX unchanged.
void INDX_SRT(int N, FortranView1<const float> ARRIN, FortranView1<int> INDEX);

// Sorts RA(1..N) ascending and applies the same permutation to RB, RC, RD and
// RE.  WKSP and IWKSP are work lists of at least N entries.  N below 1 does
// nothing.
void SORT_5(int N, FortranView1<float> RA, FortranView1<float> RB,
            FortranView1<float> RC, FortranView1<float> RD,
            FortranView1<float> RE, FortranView1<float> WKSP,
            FortranView1<int> IWKSP);

// As SORT_5 with three companion lists.
void SORT_4(int N, FortranView1<float> RA, FortranView1<float> RB,
            FortranView1<float> RC, FortranView1<float> RD,
            FortranView1<float> WKSP, FortranView1<int> IWKSP);

// Shell sort of A(1..N) ascending with B moved alongside.  N below 2 leaves
// both lists as they are.
void SHELL2(FortranView1<float> A, FortranView1<float> B, int N);

}  // namespace varn::core
