#include "core/edit/sorting.hpp"

#include <array>

namespace varn::core {

void INDX_SRT(int N, FortranView1<const float> ARRIN, FortranView1<int> INDEX) {
  if (N < 1) return;  // nothing to order; the merge never asks for it
  for (int j = 1; j <= N; ++j) INDEX(j) = j;
  if (N == 1) return;

  // Heap building (L walks down to 1), then selection (R walks down to 1).
  int L = N / 2 + 1;
  int R = N;
  for (;;) {
    int T;
    float Q;
    if (L > 1) {
      L = L - 1;
      T = INDEX(L);
      Q = ARRIN(T);
    } else {
      T = INDEX(R);
      Q = ARRIN(T);
      INDEX(R) = INDEX(1);
      R = R - 1;
      if (R == 1) {
        INDEX(1) = T;
        return;
      }
    }
    // Sift T down from position L.
    int I = L;
    int J = L + L;
    while (J <= R) {
      if (J < R && ARRIN(INDEX(J)) < ARRIN(INDEX(J + 1))) J = J + 1;
      if (Q < ARRIN(INDEX(J))) {
        INDEX(I) = INDEX(J);
        I = J;
        J = J + J;
      } else {
        J = R + 1;
      }
    }
    INDEX(I) = T;
  }
}

namespace {

// Reorders X(1..N) by the permutation in IWKSP: X(j) = old X(IWKSP(j)).
void apply_permutation(int N, FortranView1<float> X, FortranView1<float> WKSP,
                       FortranView1<const int> IWKSP) {
  for (int j = 1; j <= N; ++j) WKSP(j) = X(j);
  for (int j = 1; j <= N; ++j) X(j) = WKSP(IWKSP(j));
}

FortranView1<const int> as_const(FortranView1<int> v) { return {v.data(), v.extent()}; }

}  // namespace

void SORT_5(int N, FortranView1<float> RA, FortranView1<float> RB,
            FortranView1<float> RC, FortranView1<float> RD,
            FortranView1<float> RE, FortranView1<float> WKSP,
            FortranView1<int> IWKSP) {
  if (N < 1) return;
  INDX_SRT(N, {RA.data(), RA.extent()}, IWKSP);
  for (FortranView1<float> X : {RA, RB, RC, RD, RE})
    apply_permutation(N, X, WKSP, as_const(IWKSP));
}

void SORT_4(int N, FortranView1<float> RA, FortranView1<float> RB,
            FortranView1<float> RC, FortranView1<float> RD,
            FortranView1<float> WKSP, FortranView1<int> IWKSP) {
  if (N < 1) return;
  INDX_SRT(N, {RA.data(), RA.extent()}, IWKSP);
  for (FortranView1<float> X : {RA, RB, RC, RD})
    apply_permutation(N, X, WKSP, as_const(IWKSP));
}

namespace {
// Gaps of the Shell sort: each is three times the previous plus one.
constexpr std::array<int, 10> SHELL_INCREMENTS = {1,   4,    13,   40,   121,
                                                  364, 1093, 3280, 9841, 29524};
int shell_increment(int t) { return SHELL_INCREMENTS[static_cast<std::size_t>(t - 1)]; }
}  // namespace

void SHELL2(FortranView1<float> A, FortranView1<float> B, int N) {
  if (N < 2) return;
  // The largest gap used is two below the first gap that reaches N, so
  // lists of up to 13 entries get a single insertion pass with gap 1.
  int t = 3;
  while (t <= 10 && shell_increment(t) < N) t = t + 1;
  for (int s = t - 2; s >= 1; --s) {
    const int g = shell_increment(s);
    for (int k = 1; k <= N - g; ++k) {
      const float v = A(k + g);
      const float w = B(k + g);
      int p = k + g;
      int q = k;
      while (q >= 1 && A(q) > v) {
        A(p) = A(q);
        B(p) = B(q);
        p = q;
        q = q - g;
      }
      A(p) = v;
      B(p) = w;
    }
  }
}

}  // namespace varn::core
