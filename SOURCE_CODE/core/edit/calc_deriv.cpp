#include "core/edit/calc_deriv.hpp"

#include <algorithm>
#include <vector>

namespace varn::core {

namespace {

// One row of the tridiagonal system for the slopes:
//   lower * A(r-1) + diag * A(r) + upper * A(r+1) = rhs.
struct Row {
  float lower = 0.0f, diag = 0.0f, upper = 0.0f, rhs = 0.0f;
};

}  // namespace

int CBSPL(FortranView1<const float> X, FortranView1<const float> Y,
          FortranView1<float> A, FortranView1<float> B, FortranView1<float> C,
          int N, int start_code, int end_code, float start_value,
          float end_value) {
  if (N < 3) return 1;
  for (int i = 2; i <= N; ++i)
    if (X(i) - X(i - 1) <= 0.0f) return 2;

  // h(i) = X(i+1) - X(i), delta(i) = (Y(i+1) - Y(i)) / h(i), i = 1..N-1.
  std::vector<float> h_store(static_cast<std::size_t>(N)), delta_store(static_cast<std::size_t>(N));
  FortranView1<float> h(h_store.data(), N), delta(delta_store.data(), N);
  for (int i = 1; i <= N - 1; ++i) {
    h(i) = X(i + 1) - X(i);
    delta(i) = (Y(i + 1) - Y(i)) / h(i);
  }

  std::vector<Row> rows_store(static_cast<std::size_t>(N));
  FortranView1<Row> row(rows_store.data(), N);

  // Start condition.
  if (start_code < kSplineSlope) {
    // Not-a-knot: the third derivative is continuous across X(2).  The
    // condition is combined with the interior row of X(2) so that the
    // system stays tridiagonal.
    const float g = h(1) + h(2);
    row(1).diag = h(2);
    row(1).upper = g;
    row(1).rhs = ((h(1) + 2.0f * g) * delta(1) * h(2) + h(1) * h(1) * delta(2)) / g;
  } else if (start_code == kSplineSlope) {
    row(1).diag = 1.0f;
    row(1).upper = 0.0f;
    row(1).rhs = start_value;
  } else {
    // Second derivative at X(1): 2 A(1) + A(2) = 3 delta(1) - h(1) v / 2.
    row(1).diag = 2.0f;
    row(1).upper = 1.0f;
    row(1).rhs = 3.0f * delta(1) - h(1) / 2.0f * start_value;
  }

  // Interior rows: continuity of the second derivative at X(r).
  for (int r = 2; r <= N - 1; ++r) {
    row(r).lower = h(r);
    row(r).diag = 2.0f * (h(r - 1) + h(r));
    row(r).upper = h(r - 1);
    row(r).rhs = 3.0f * (h(r) * delta(r - 1) + h(r - 1) * delta(r));
  }

  // End condition.
  if (end_code < kSplineSlope) {
    if (N == 3 && start_code < kSplineSlope) {
      // Not-a-knot at both ends of three points is one condition twice; the
      // spline is the parabola, whose end slopes average to delta(2).
      row(N).lower = 1.0f;
      row(N).diag = 1.0f;
      row(N).rhs = 2.0f * delta(N - 1);
    } else {
      // Not-a-knot across X(N-1), the mirror image of the start row.
      const float g = h(N - 2) + h(N - 1);
      row(N).lower = g;
      row(N).diag = h(N - 2);
      row(N).rhs = ((h(N - 1) + 2.0f * g) * delta(N - 1) * h(N - 2) +
                    h(N - 1) * h(N - 1) * delta(N - 2)) / g;
    }
  } else if (end_code == kSplineSlope) {
    row(N).lower = 0.0f;
    row(N).diag = 1.0f;
    row(N).rhs = end_value;
  } else {
    // Second derivative at X(N): A(N-1) + 2 A(N) = 3 delta(N-1) + h(N-1) v / 2.
    row(N).lower = 1.0f;
    row(N).diag = 2.0f;
    row(N).rhs = 3.0f * delta(N - 1) + h(N - 1) / 2.0f * end_value;
  }

  // Forward elimination and back substitution, no pivoting: the interior
  // rows are diagonally dominant.
  for (int r = 2; r <= N; ++r) {
    const float m = row(r).lower / row(r - 1).diag;
    row(r).diag = row(r).diag - m * row(r - 1).upper;
    row(r).rhs = row(r).rhs - m * row(r - 1).rhs;
  }
  A(N) = row(N).rhs / row(N).diag;
  for (int r = N - 1; r >= 1; --r) A(r) = (row(r).rhs - row(r).upper * A(r + 1)) / row(r).diag;

  // Half the second derivative and a sixth of the third per interval.
  for (int i = 1; i <= N - 1; ++i) {
    B(i) = (3.0f * delta(i) - 2.0f * A(i) - A(i + 1)) / h(i);
    C(i) = (A(i) + A(i + 1) - 2.0f * delta(i)) / (h(i) * h(i));
  }
  // From X(N) on, continue the last interval's cubic.
  B(N) = B(N - 1) + 3.0f * C(N - 1) * h(N - 1);
  C(N) = C(N - 1);
  return 0;
}

int SEVAL(FortranView1<const float> X, FortranView1<const float> Y,
          FortranView1<const float> A, FortranView1<const float> B,
          FortranView1<const float> C, int N, FortranView1<const float> U,
          FortranView1<float> S, FortranView1<float> SP,
          FortranView1<float> SPP, int M) {
  if (M <= 0) return 1;
  int j = 1;
  for (int k = 1; k <= M; ++k) {
    const float u = U(k);
    if (u < X(1)) {
      j = 1;
    } else if (u >= X(N)) {
      j = N;
    } else if (k == 1 || u < U(k - 1)) {
      // Bisection: for the first point over all knots, after a step back
      // between 1 and the knot after the previous interval.
      int lo = 1;
      int hi = (k == 1) ? N : (j + 1 < N ? j + 1 : N);
      for (;;) {
        const int mid = (lo + hi) / 2;
        if (mid == lo) {
          j = lo;
          break;
        }
        if (u > X(mid)) {
          lo = mid;
        } else if (u < X(mid)) {
          hi = mid;
        } else {
          lo = mid;
          j = mid;
          break;
        }
      }
    } else if (u > U(k - 1)) {
      while (j < N && u >= X(j + 1)) ++j;
    }
    const float d = u - X(j);
    S(k) = ((C(j) * d + B(j)) * d + A(j)) * d + Y(j);
    SP(k) = (3.0f * C(j) * d + 2.0f * B(j)) * d + A(j);
    SPP(k) = 2.0f * B(j) + 6.0f * C(j) * d;
  }
  return 0;
}

void CALC_DERIV(int& N, FortranView1<float> TEMP_TIM, FortranView1<float> TEMP_TAU,
                FortranView1<float> TEMP_SIG) {
  if (N < 3) {
    N = 0;
    return;
  }
  N = std::min({N, TEMP_TIM.extent(), TEMP_TAU.extent(), TEMP_SIG.extent()});
  const auto size = static_cast<std::size_t>(N);
  std::vector<float> x(TEMP_TIM.data(), TEMP_TIM.data() + N);
  std::vector<float> y(TEMP_TAU.data(), TEMP_TAU.data() + N);
  std::vector<float> s(TEMP_SIG.data(), TEMP_SIG.data() + N);
  std::vector<float> a(size), b(size), c(size), value(size), dtaudt(size), yppi(size);
  FortranView1<const float> X(x.data(), N), Y(y.data(), N);

  const int ierr = CBSPL(X, Y, {a.data(), N}, {b.data(), N}, {c.data(), N}, N,
                         kSplineNotAKnot, kSplineNotAKnot, 0.0f, 0.0f);
  if (ierr != 0) {
    N = 0;
    return;
  }
  SEVAL(X, Y, {a.data(), N}, {b.data(), N}, {c.data(), N}, N, X, {value.data(), N},
        {dtaudt.data(), N}, {yppi.data(), N}, N);

  TEMP_TIM.fill(0.0f);
  TEMP_TAU.fill(0.0f);
  TEMP_SIG.fill(0.0f);
  int kept = 0;
  for (std::size_t i = 0; i < size; ++i) {
    // A flat spline (slope exactly 0) keeps the point; a NaN slope does not.
    if (dtaudt[i] >= 0.0f) {
      ++kept;
      TEMP_TIM(kept) = x[i];
      TEMP_TAU(kept) = y[i];
      TEMP_SIG(kept) = s[i];
    }
  }
  N = kept;
}

}  // namespace varn::core
