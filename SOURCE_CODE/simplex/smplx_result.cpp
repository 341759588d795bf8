// What the simplex solver hands back: the status, the objective and the
// values of the variables in XSOL; and the check that a point reported as a
// solution satisfies the program itself.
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

// The returned point against the rows: each row holds to RELERR_MAX x
// max(1, |B0(i)|) (the size up to which the solver takes a refined
// artificial value for zero, relative to a large right-hand side), and every
// variable is non-negative.
bool Solver::point_satisfies_rows() const {
  for (int j = 1; j <= ntot(); ++j) {
    if (!(XSOL_(j) >= 0.0)) return false;
  }
  std::vector<double> ax(static_cast<std::size_t>(M_), 0.0);
  for (int j = 1; j <= N0_; ++j) {
    const double x = XSOL_(j);
    if (x == 0.0) continue;
    for (int p = col_ptr_[static_cast<std::size_t>(j - 1)]; p < col_ptr_[static_cast<std::size_t>(j)]; ++p) {
      ax[static_cast<std::size_t>(col_row_[static_cast<std::size_t>(p)] - 1)] +=
          col_val_[static_cast<std::size_t>(p)] * x;
    }
  }
  for (int i = 1; i <= M_; ++i) {
    const double b = B0_(i);
    const double excess = ax[static_cast<std::size_t>(i - 1)] - b;  // A x - B0
    const double miss = i <= NLE_ ? excess : i <= NLE_ + NGE_ ? -excess : std::fabs(excess);
    if (!(miss <= RELERR_MAX_ * std::max(1.0, std::fabs(b)))) return false;
  }
  return true;
}

}  // namespace varn::simplex::detail
