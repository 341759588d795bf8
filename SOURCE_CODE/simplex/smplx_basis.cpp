// The basis of the simplex solver and its explicitly kept inverse BI: the
// logical start basis or the caller's, the product-form update of a pivot
// with the accuracy estimate that follows it, the re-inversion from scratch
// (CROUT1) when that estimate is in doubt, with undo of the pivot that spoilt
// it, and the basic values XB = BI B0 and their refinement.
#include <cmath>
#include <vector>

#include "simplex/crout1.hpp"
#include "simplex/smplx.hpp"
#include "simplex/smplx_solver.hpp"

namespace varn::simplex::detail {

// The logical basis: the slack, surplus or artificial variable of each row,
// whose basis matrix is its own inverse (-1 on the diagonal for a surplus).
void Solver::logical_start() {
  RELERR_ = RELERR_MIN_;
  BASIS_.fill(0);
  BI_.fill(0.0);
  for (int i = 1; i <= M_; ++i) {
    IBASIS_(i) = N0_ + i;
    BASIS_(N0_ + i) = 1;
    BI_(i, i) = 1.0;
    XB_(i) = B0_(i);
    if (surplus(N0_ + i)) {
      XB_(i) = -B0_(i);
      BI_(i, i) = -1.0;
    }
  }
  since_reinversion_ = 0;
}

Next Solver::start_from_given_basis() {
  // A given basis must name M distinct variables that exist.
  BASIS_.fill(0);
  for (int k = 1; k <= M_; ++k) {
    const int v = IBASIS_(k);
    if (v < 1 || v > N0_ + M_ || BASIS_(v) != 0) {
      ISTAT_ = kInputError;
      return Next::Done;
    }
    BASIS_(v) = 1;
  }
  RELERR_ = RELERR_MIN_;
  if (!reinvert(false)) return Next::Done;
  return Next::Rephase;
}

// The pivot: e enters at position r.  XB and BI are updated in product form
// with the entering column in Y.
void Solver::pivot(int e, int r) {
  if (XB_(r) != 0.0) {
    const double theta = XB_(r) / Y_(r);
    for (int i = 1; i <= M_; ++i) {
      const double old = XB_(i);
      double x = old - theta * Y_(i);
      // A value pushed just below zero by rounding is zero.
      if (x < 0.0 && (old >= 0.0 || x >= old * RELERR_MAX_)) x = 0.0;
      XB_(i) = x;
    }
    XB_(r) = theta;
  }
  for (int k = 1; k <= M_; ++k) {
    if (BI_(r, k) == 0.0) continue;
    const double t = BI_(r, k) / Y_(r);
    for (int i = 1; i <= M_; ++i) BI_(i, k) = BI_(i, k) - Y_(i) * t;
    BI_(r, k) = t;
  }
  last_leaving_ = IBASIS_(r);
  last_entering_ = e;
  BASIS_(last_leaving_) = 0;
  BASIS_(e) = 1;
  IBASIS_(r) = e;
  ++pivots_made_;
}

// The product-form inverse drifts with each update: for the first NSTEP
// basic structural variables, row i of BI times the variable's column should
// be exactly 1, and the largest miss raises RELERR.  Only checked while the
// inverse is still trusted.
void Solver::check_accuracy_after_pivot() {
  if (RELERR_ <= kRelerrLimit) {
    int checked = 0;
    for (int i = 1; i <= M_ && checked < NSTEP_; ++i) {
      const int v = IBASIS_(i);
      if (!structural(v)) continue;
      const double s = dot_column(v, [this, i](int k) { return BI_(i, k); });
      RELERR_ = std::max(RELERR_, std::fabs(1.0 - s));
      ++checked;
    }
  }
}

// Builds the basis matrix in BI (logical columns first) and inverts it.
bool Solver::invert_basis(bool& no_structural) {
  // Logical variables first, in their present order; structural variables
  // after them, in reverse order of their present positions.
  std::vector<int> order;
  std::vector<double> values;
  order.reserve(static_cast<std::size_t>(M_));
  for (int k = 1; k <= M_; ++k) {
    if (!structural(IBASIS_(k))) {
      order.push_back(IBASIS_(k));
      values.push_back(XB_(k));
    }
  }
  const int IEND = static_cast<int>(order.size());
  for (int k = M_; k >= 1; --k) {
    if (structural(IBASIS_(k))) {
      order.push_back(IBASIS_(k));
      values.push_back(XB_(k));
    }
  }
  for (int k = 1; k <= M_; ++k) {
    IBASIS_(k) = order[static_cast<std::size_t>(k - 1)];
    XB_(k) = values[static_cast<std::size_t>(k - 1)];
  }
  no_structural = IEND == M_;
  if (no_structural) return false;

  double norm_b = 0.0;
  for (int k = 1; k <= M_; ++k) {
    double colsum = 0.0;
    for (int i = 1; i <= M_; ++i) {
      BI_(i, k) = column(i, IBASIS_(k));
      colsum += std::fabs(BI_(i, k));
    }
    norm_b = std::max(norm_b, colsum);
  }
  int ierr = 0;
  CROUT1(BI_, M_, M_, IEND, INDX_, Y_, ierr);
  if (ierr != 0) return false;
  double norm_inv = 0.0;
  for (int k = 1; k <= M_; ++k) {
    double colsum = 0.0;
    for (int i = 1; i <= M_; ++i) colsum += std::fabs(BI_(i, k));
    norm_inv = std::max(norm_inv, colsum);
  }
  RELERR_ = std::max(RELERR_MIN_, EPSMACH_ * norm_b * norm_inv);
  return RELERR_ <= kRelerrLimit;
}

void Solver::undo_last_pivot() {
  for (int k = 1; k <= M_; ++k) {
    if (IBASIS_(k) == last_entering_) {
      IBASIS_(k) = last_leaving_;
      BASIS_(last_entering_) = 0;
      BASIS_(last_leaving_) = 1;
      break;
    }
  }
  last_entering_ = last_leaving_ = 0;
}

// XB = BI B0, cancellation noise set to zero.
void Solver::basic_values_from_inverse() {
  for (int k = 1; k <= M_; ++k) {
    SumSplit s;
    for (int i = 1; i <= M_; ++i) s.add(BI_(k, i) * B0_(i));
    const double x = s.value();
    XB_(k) = std::fabs(x) < s.scale() * RELERR_MAX_ ? 0.0 : x;
  }
}

bool Solver::reinvert(bool may_undo) {
  for (;;) {
    bool no_structural = false;
    if (invert_basis(no_structural)) break;
    if (no_structural) {
      if (istat_in_ != 1) {
        finish(kAccuracyLost, false);
        return false;
      }
      // The caller's start basis is of no use: start from the logical one.
      istat_in_ = 0;
      logical_start();
      return true;
    }
    if (pivots_made_ == 0) {
      ISTAT_ = kInputError;
      ZOBJ_ = 0.0;
      NITER_ = 0;
      return false;
    }
    if (!may_undo || last_entering_ == 0) {
      finish(kAccuracyLost, false);
      return false;
    }
    undo_last_pivot();
    since_reinversion_ = 0;
    may_undo = false;
  }
  basic_values_from_inverse();
  since_reinversion_ = 0;
  return true;
}

// Refinement of the basic values by one step of iterative improvement:
// XB + BI (B0 - B XB).  A new value is kept only when it is clearly nonzero
// and keeps its sign; anything within the cancellation noise of its terms
// becomes zero.
void Solver::refine() {
  for (int i = 1; i <= M_; ++i) {
    double s = B0_(i);
    for (int k = 1; k <= M_; ++k) {
      const double b = column(i, IBASIS_(k));
      if (b != 0.0) s -= b * XB_(k);
    }
    XSOL_(i) = s;
  }
  const double tol = std::min(RELERR_MAX_, RELERR_);
  for (int k = 1; k <= M_; ++k) {
    const double old = XB_(k);
    SumSplit s;
    s.add(old);
    for (int i = 1; i <= M_; ++i) s.add(BI_(k, i) * XSOL_(i));
    const double x = s.value();
    const bool same_sign = (x > 0.0 && old > 0.0) || (x < 0.0 && old < 0.0);
    XB_(k) = (x != 0.0 && same_sign && std::fabs(x) > s.scale() * tol) ? x : 0.0;
  }
}

}  // namespace varn::simplex::detail
