#include "base/rspln.hpp"

namespace varn::core {

namespace {

// Slope at X(e) of the parabola through points e, e1 and e2.
float three_point_slope(FortranView1<const float> X, FortranView1<const float> Y,
                        int e, int e1, int e2) {
  const float h1 = X(e1) - X(e);
  const float h2 = X(e2) - X(e);
  return (Y(e) * (h1 * h1 - h2 * h2) + Y(e1) * h2 * h2 - Y(e2) * h1 * h1) /
         (h1 * h2 * (h2 - h1));
}

void set_column(FortranView2<float> Q, int i, float q1, float q2, float q3) {
  Q(1, i) = q1;
  Q(2, i) = q2;
  Q(3, i) = q3;
}

// Spline of the piece a..b (three or more points) with clamped end slopes
// from the three-point rule.  The slopes m(a+1..b-1) solve
//   h(i) m(i-1) + 2 (h(i-1) + h(i)) m(i) + h(i-1) m(i+1)
//       = 3 (h(i) delta(i-1) + h(i-1) delta(i)),
// h(i) = X(i+1) - X(i), delta(i) = (Y(i+1) - Y(i)) / h(i); one forward
// elimination over the intervals keeps the reduced diagonal in F(1,i) and
// the reduced right-hand side in F(2,i), the back substitution runs from
// b-1 down to a.  Returns the end slope at X(b).
float spline_piece(int a, int b, FortranView1<const float> X, FortranView1<const float> Y,
                   FortranView2<float> Q, FortranView2<float> F) {
  const float slope_a = three_point_slope(X, Y, a, a + 1, a + 2);
  const float slope_b = three_point_slope(X, Y, b, b - 1, b - 2);

  // F(1,i): reduced diagonal of row i; F(2,i): reduced right-hand side;
  // F(3,i): the row's coefficient of m(i+1).  Row a carries the start slope.
  F(1, a) = 1.0f;
  F(2, a) = slope_a;
  F(3, a) = 0.0f;
  for (int i = a + 1; i <= b - 1; ++i) {
    const float h_lo = X(i) - X(i - 1);
    const float h_hi = X(i + 1) - X(i);
    const float delta_lo = (Y(i) - Y(i - 1)) / h_lo;
    const float delta_hi = (Y(i + 1) - Y(i)) / h_hi;
    float diag = 2.0f * (h_lo + h_hi);
    float rhs = 3.0f * (h_hi * delta_lo + h_lo * delta_hi);
    const float m = h_hi / F(1, i - 1);
    diag = diag - m * F(3, i - 1);
    rhs = rhs - m * F(2, i - 1);
    F(1, i) = diag;
    F(2, i) = rhs;
    F(3, i) = h_lo;
  }

  // Back substitution: slopes into Q(1,.).
  Q(1, b) = slope_b;
  for (int i = b - 1; i >= a + 1; --i) Q(1, i) = (F(2, i) - F(3, i) * Q(1, i + 1)) / F(1, i);
  Q(1, a) = slope_a;

  for (int i = a; i <= b - 1; ++i) {
    const float h = X(i + 1) - X(i);
    const float delta = (Y(i + 1) - Y(i)) / h;
    Q(2, i) = (3.0f * delta - 2.0f * Q(1, i) - Q(1, i + 1)) / h;
    Q(3, i) = (Q(1, i) + Q(1, i + 1) - 2.0f * delta) / (h * h);
  }
  set_column(Q, b, slope_b, 0.0f, 0.0f);
  return slope_b;
}

}  // namespace

void RSPLN(int I1, int I2, FortranView1<const float> X, FortranView1<const float> Y,
           FortranView2<float> Q, FortranView2<float> F) {
  if (I2 < I1) return;
  float S = 0.0f;  // end slope of the piece treated last
  int a = I1;
  while (a <= I2) {
    // The piece runs from a to the point before the next exact repeat of X.
    int b = a;
    while (b < I2 && X(b + 1) != X(b)) ++b;
    const int count = b - a + 1;
    if (count == 1) {
      set_column(Q, a, S, 0.0f, 0.0f);
    } else if (count == 2) {
      S = (Y(b) - Y(a)) / (X(b) - X(a));
      set_column(Q, a, S, 0.0f, 0.0f);
      set_column(Q, b, S, 0.0f, 0.0f);
    } else {
      S = spline_piece(a, b, X, Y, Q, F);
    }
    a = b + 1;
  }
}

float RSPLE(int I1, int I2, FortranView1<const float> X, FortranView1<const float> Y,
            FortranView2<const float> Q, float XVAL) {
  if (I2 < I1) return 0.0f;
  if (I2 == I1) return Y(I1);
  int j = I1;  // I1 <= I2 - 1 here
  if (X(I2) - X(I1) >= 0.0f) {
    while (XVAL > X(j + 1) && j < I2 - 1) ++j;
    while (XVAL < X(j) && j > I1) --j;
  } else {
    while (XVAL > X(j) && j > I1) --j;
    while (XVAL < X(j + 1) && j < I2 - 1) ++j;
  }
  const float d = XVAL - X(j);
  return Y(j) + d * (Q(1, j) + d * (Q(2, j) + d * Q(3, j)));
}

}  // namespace varn::core
