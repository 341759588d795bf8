// What the simplex solver hands back: the status, the objective and the
// values of the variables in XSOL; and the check that a point reported as a
// solution satisfies the program itself.
#include <algorithm>
#include <cmath>
#include <vector>

#include "simplex/smplx.hpp"
#include "simplex/smplx_solver.hpp"

namespace varn::simplex::detail {

// The end of a run with this status: for a solution (refine_first) the basic
// values are refined and ZOBJ formed first; XSOL gets the value of every
// variable up to NTOT.
void Solver::finish(int status, bool refine_first) {
  ISTAT_ = status;
  if (refine_first) {
    refine();
    double z = 0.0;
    for (int k = 1; k <= M_; ++k) {
      if (structural(IBASIS_(k))) z += C_(IBASIS_(k)) * XB_(k);
    }
    ZOBJ_ = z;
  }
  for (int j = 1; j <= ntot(); ++j) XSOL_(j) = 0.0;
  for (int k = 1; k <= M_; ++k) {
    if (IBASIS_(k) <= ntot()) XSOL_(IBASIS_(k)) = XB_(k);
  }
  // A solution is reported only when it is one: the point is checked
  // against the program itself, not against the kept inverse that found it.
  if ((status == kSolved || status == kSolvedAccuracyInDoubt) && !point_satisfies_rows()) {
    ISTAT_ = kAccuracyLost;
    ZOBJ_ = 0.0;
  }
}

bool Solver::point_satisfies_rows() const {
  return detail::point_satisfies_rows(A_, B0_, M_, N0_, NLE_, NGE_, XSOL_, RELERR_MAX_);
}

// Each row holds to `tolerance` x max(1, |B0(i)|) (the size up to which the
// solver takes a refined artificial value for zero, relative to a large
// right-hand side), and every variable is non-negative.  The products skip
// the zeros of A and add the others column by column, in row order.
bool point_satisfies_rows(FortranView2<const double> A, FortranView1<const double> B0, int NCON,
                          int NVAR, int NLE, int NGE, FortranView1<const double> X, double tolerance) {
  for (int j = 1; j <= NVAR + NLE + NGE; ++j) {
    if (!(X(j) >= 0.0)) return false;
  }
  std::vector<double> ax(static_cast<std::size_t>(NCON), 0.0);
  for (int j = 1; j <= NVAR; ++j) {
    const double x = X(j);
    if (x == 0.0) continue;
    for (int i = 1; i <= NCON; ++i) {
      if (A(i, j) != 0.0) ax[static_cast<std::size_t>(i - 1)] += A(i, j) * x;
    }
  }
  for (int i = 1; i <= NCON; ++i) {
    const double b = B0(i);
    const double excess = ax[static_cast<std::size_t>(i - 1)] - b;  // A x - B0
    const double miss = i <= NLE ? excess : i <= NLE + NGE ? -excess : std::fabs(excess);
    if (!(miss <= tolerance * std::max(1.0, std::fabs(b)))) return false;
  }
  return true;
}

}  // namespace varn::simplex::detail
