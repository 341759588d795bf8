// A linear program in the solver's form, the solver's answer, and the
// optimality certificate that judges the answer without trusting the solver:
// the returned point is primal feasible, the prices formed from the returned
// basis inverse are dual feasible, and the primal and dual objectives are
// equal (strong duality holds only at an optimum).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "simplex/crout1.hpp"
#include "simplex/smplx.hpp"

namespace varn::simplex::testing {

struct Lp {
  int M = 0, N0 = 0, NLE = 0, NGE = 0;  // rows: NLE <=, then NGE >=, then =
  std::vector<double> A;                // M x N0, column-major
  std::vector<double> b, c;

  Lp() = default;
  Lp(int m, int n0, int nle, int nge)
      : M(m), N0(n0), NLE(nle), NGE(nge), A(static_cast<std::size_t>(m) * n0, 0.0),
        b(static_cast<std::size_t>(m), 0.0), c(static_cast<std::size_t>(n0), 0.0) {}
  double& a(int i, int j) { return A[static_cast<std::size_t>(i - 1 + M * (j - 1))]; }
  double a(int i, int j) const { return A[static_cast<std::size_t>(i - 1 + M * (j - 1))]; }
  int ntot() const { return N0 + NLE + NGE; }
  // +1 for a less-or-equal row, -1 for a greater-or-equal row, 0 for an equation.
  int kind(int i) const { return i <= NLE ? 1 : i <= NLE + NGE ? -1 : 0; }
};

struct Answer {
  int ISTAT = -1, NITER = -1;
  double ZOBJ = -1.0, RELERR = 0.0;
  std::vector<int> IBASIS;
  std::vector<double> XSOL, BI;
  double bi(int i, int k, int M) const { return BI[static_cast<std::size_t>(i - 1 + M * (k - 1))]; }
};

// A program stored as text: lines beginning with "#" are comments; then the
// numbers of rows, structural variables, less-or-equal and greater-or-equal
// rows; the right-hand sides; the objective coefficients; and one
// "row column value" triple per nonzero element.  An empty program (M = 0)
// when the file cannot be read or is malformed.
inline Lp load_lp(const std::string& path) {
  std::ifstream in(path);
  std::string text, line;
  while (std::getline(in, line)) {
    if (line.rfind("#", 0) != 0) text += line + "\n";
  }
  std::istringstream s(text);
  int m = 0, n0 = 0, nle = 0, nge = 0;
  if (!(s >> m >> n0 >> nle >> nge) || m < 1 || n0 < 1) return {};
  Lp lp(m, n0, nle, nge);
  for (double& v : lp.b) s >> v;
  for (double& v : lp.c) s >> v;
  int i = 0, j = 0;
  double a = 0.0;
  while (s >> i >> j >> a) {
    if (i < 1 || i > m || j < 1 || j > n0) return {};
    lp.a(i, j) = a;
  }
  if (!s.eof()) return {};
  return lp;
}

inline constexpr double kXsolSentinel = 12345.0;

// Runs SMPLX on lp.  ISTAT on entry is `istat_in` (IBASIS from `start` when
// it is 1); RELERR on entry is `relerr_in` (ignored by the solver).
inline Answer solve(const Lp& lp, int MAXIT = 1000, int istat_in = 0,
                    const std::vector<int>& start = {}, double relerr_in = 1.0e-4) {
  Answer r;
  const int M = std::max(lp.M, 1), N0 = std::max(lp.N0, 1);
  r.IBASIS.assign(static_cast<std::size_t>(M), 0);
  if (istat_in == 1) r.IBASIS = start;
  r.XSOL.assign(static_cast<std::size_t>(std::max(M, lp.N0 + std::max(lp.NLE, 0) +
                                                          std::max(lp.NGE, 0))),
                kXsolSentinel);
  r.BI.assign(static_cast<std::size_t>(M) * M, 0.0);
  r.ISTAT = istat_in;
  r.RELERR = relerr_in;
  std::vector<double> A = lp.A, b = lp.b, c = lp.c;
  A.resize(static_cast<std::size_t>(M) * N0, 0.0);
  b.resize(static_cast<std::size_t>(M), 0.0);
  c.resize(static_cast<std::size_t>(N0), 0.0);
  SMPLX({A.data(), M, N0}, {b.data(), M}, {c.data(), N0}, M, lp.M, lp.N0, r.ISTAT,
        {r.IBASIS.data(), M}, {r.XSOL.data(), static_cast<int>(r.XSOL.size())}, r.ZOBJ,
        r.NITER, MAXIT, lp.NLE, lp.NGE, {r.BI.data(), M, M}, r.RELERR);
  return r;
}

// Element i of the column of variable v (structural, slack, surplus or
// artificial) in the constraint matrix with its logical columns.
inline double column(const Lp& lp, int i, int v) {
  if (v <= lp.N0) return lp.a(i, v);
  const int row = v - lp.N0;
  if (i != row) return 0.0;
  return lp.kind(row) == -1 ? -1.0 : 1.0;
}

struct Certificate {
  double primal_violation = 0.0;  // worst row or sign violation of the point
  double dual_violation = 0.0;    // worst reduced-cost or price-sign violation
  double gap = 0.0;               // |c.x - b.y|
  double zobj_error = 0.0;        // |ZOBJ - c.x|
  double inverse_defect = 0.0;    // worst |(BI B - I)(i, j)|
  std::string describe() const {
    char text[160];
    std::snprintf(text, sizeof text, "primal %.3g dual %.3g gap %.3g zobj %.3g inverse %.3g",
                  primal_violation, dual_violation, gap, zobj_error, inverse_defect);
    return text;
  }
  bool holds(double tol) const {
    return primal_violation <= tol && dual_violation <= tol && gap <= tol &&
           zobj_error <= tol && inverse_defect <= tol;
  }
};

// Where the prices come from: the inverse the solver returned, or an
// inverse of the returned basis computed afresh (the solver's product-form
// inverse drops elements of the entering column below its noise threshold
// and may then be inaccurate although the basis is optimal).
enum class Prices { FromReturnedInverse, FromFreshInverse };

inline Certificate certify(const Lp& lp, const Answer& r,
                           Prices prices = Prices::FromReturnedInverse) {
  Certificate cert;
  const int M = lp.M;
  std::vector<double> inverse = r.BI;
  if (prices == Prices::FromFreshInverse) {
    for (int i = 1; i <= M; ++i) {
      for (int k = 1; k <= M; ++k) {
        inverse[static_cast<std::size_t>(i - 1 + M * (k - 1))] =
            column(lp, i, r.IBASIS[static_cast<std::size_t>(k - 1)]);
      }
    }
    std::vector<int> INDX(static_cast<std::size_t>(M));
    std::vector<double> TEMP(static_cast<std::size_t>(M));
    int ierr = 0;
    CROUT1({inverse.data(), M, M}, M, M, 0, {INDX.data(), M}, {TEMP.data(), M}, ierr);
    if (ierr != 0) cert.inverse_defect = 1.0e300;
  }
  const auto binv = [&](int i, int k) { return inverse[static_cast<std::size_t>(i - 1 + M * (k - 1))]; };
  // Primal: x >= 0, the rows, and the slack and surplus values.
  std::vector<double> x(static_cast<std::size_t>(lp.N0));
  for (int j = 1; j <= lp.N0; ++j) {
    x[static_cast<std::size_t>(j - 1)] = r.XSOL[static_cast<std::size_t>(j - 1)];
    cert.primal_violation = std::max(cert.primal_violation, -r.XSOL[static_cast<std::size_t>(j - 1)]);
  }
  double cx = 0.0;
  for (int j = 1; j <= lp.N0; ++j) cx += lp.c[static_cast<std::size_t>(j - 1)] * x[static_cast<std::size_t>(j - 1)];
  for (int i = 1; i <= M; ++i) {
    double ax = 0.0;
    for (int j = 1; j <= lp.N0; ++j) ax += lp.a(i, j) * x[static_cast<std::size_t>(j - 1)];
    const double bi = lp.b[static_cast<std::size_t>(i - 1)];
    const double scale = 1.0 + std::fabs(bi);
    double v = 0.0;
    switch (lp.kind(i)) {
      case 1: v = ax - bi; break;
      case -1: v = bi - ax; break;
      default: v = std::fabs(ax - bi); break;
    }
    cert.primal_violation = std::max(cert.primal_violation, v / scale);
    if (lp.kind(i) != 0) {
      const double logical = r.XSOL[static_cast<std::size_t>(lp.N0 + i - 1)];
      const double expected = lp.kind(i) == 1 ? bi - ax : ax - bi;
      cert.primal_violation = std::max(cert.primal_violation, std::fabs(logical - expected) / scale);
    }
  }
  // Dual: y = c_B BI, from the returned basis and inverse.
  std::vector<double> y(static_cast<std::size_t>(M), 0.0);
  for (int k = 1; k <= M; ++k) {
    for (int l = 1; l <= M; ++l) {
      const int v = r.IBASIS[static_cast<std::size_t>(l - 1)];
      if (v >= 1 && v <= lp.N0) y[static_cast<std::size_t>(k - 1)] += lp.c[static_cast<std::size_t>(v - 1)] * binv(l, k);
    }
  }
  double by = 0.0;
  for (int i = 1; i <= M; ++i) {
    const double yi = y[static_cast<std::size_t>(i - 1)];
    by += lp.b[static_cast<std::size_t>(i - 1)] * yi;
    if (lp.kind(i) == 1) cert.dual_violation = std::max(cert.dual_violation, -yi);
    if (lp.kind(i) == -1) cert.dual_violation = std::max(cert.dual_violation, yi);
  }
  for (int j = 1; j <= lp.N0; ++j) {
    double aty = 0.0;
    for (int i = 1; i <= M; ++i) aty += lp.a(i, j) * y[static_cast<std::size_t>(i - 1)];
    const double cj = lp.c[static_cast<std::size_t>(j - 1)];
    cert.dual_violation = std::max(cert.dual_violation, (cj - aty) / (1.0 + std::fabs(cj)));
  }
  cert.gap = std::fabs(cx - by) / (1.0 + std::fabs(cx));
  cert.zobj_error = std::fabs(r.ZOBJ - cx) / (1.0 + std::fabs(cx));
  // The returned inverse belongs to the returned basis.
  if (prices == Prices::FromFreshInverse) return cert;
  for (int i = 1; i <= M; ++i) {
    for (int jj = 1; jj <= M; ++jj) {
      const int v = r.IBASIS[static_cast<std::size_t>(jj - 1)];
      double s = 0.0;
      for (int k = 1; k <= M; ++k) s += r.bi(i, k, M) * column(lp, k, v);
      cert.inverse_defect = std::max(cert.inverse_defect, std::fabs(s - (i == jj ? 1.0 : 0.0)));
    }
  }
  return cert;
}

}  // namespace varn::simplex::testing
