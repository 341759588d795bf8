// The simplex method of the solver: the set-up of a run, the choice of the
// phase, prices and reduced costs, pricing, the entering column in the
// current basis, the ratio test with its tie rule, one iteration, and the
// end of a phase; and the entry points SMPLX and SMPLX1.  The basis and its
// inverse are kept in smplx_basis.cpp, the result in smplx_result.cpp.
#include "simplex/smplx.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "simplex/constants_nswc.hpp"
#include "simplex/smplx_solver.hpp"

namespace varn::simplex {

namespace detail {

// Pivots after a re-inversion before the product-form inverse is suspected
// (and before a failure is blamed on accumulated rounding rather than on the
// program itself).
constexpr int kPivotsBeforeSuspicion = 4;
// An element of the entering column is taken as zero when it is below this
// absolute size and also negligible against the terms it was summed from.
constexpr double kColumnZero = 0.005;
// "Negligible" there is rounding level: an element below 1e-12 x (the
// column's largest element) x (the row's largest element of the inverse)
// is what cancellation leaves of a sum that is zero in exact arithmetic.
// A coarser threshold (such as RELERR_MAX) drops real elements: the inverse
// updated with the shortened column is then off by that element for every
// later pivot, the accuracy check after a pivot may not look at the rows
// concerned, and the solver can end at a basis whose point misses rows.
constexpr double kColumnRounding = 1.0e-12;
// An element of the entering column below kColumnZero is no pivot when it
// is below 1e-9 x (the column's largest element in the basis, max |Y|) and
// also below 1e-9 x (the variable's largest element, 1 for a slack or
// surplus) x (the row's largest element of the inverse).  The second is
// what the product-form updates can leave of a zero: each element of a row
// of the inverse carries rounding of its largest one, and on C-sharpening
// programs elements that are zero in exact arithmetic came out as 1e-15 to
// 2e-12 of those terms.  The first is what makes such a pivot harmful: the
// update divides the pivot row of the inverse by it and moves every other
// row by up to max |Y| / |Y(r)| times it, so rounding becomes an O(1) error
// of the inverse, off its diagonal, where the accuracy check after a pivot
// does not look (the diagonal stays exact by construction).  The reduced
// costs updated with that inverse are wrong too, and the solver then stops
// short of the optimum or ends at a point that misses its rows.  Such an
// element is no pivot but stays in the column for the update: dropped
// there, it would leave the inverse off by it (why kColumnRounding is
// rounding-sized).  Of 18,000 feasible C-sharpening programs, every
// threshold from 1e-11 to 1e-6 solves all; 1e-12 still lets such a pivot
// through on 3, while 1e-5 turns a real element away on one and 1e-4 on 25
// (the step then overshoots that row's bound).
constexpr double kPivotRounding = 1.0e-9;
// A reduced cost of phases 1 and 2 is taken as zero when it is negative and
// below 1e-13 x (the largest price) x (the column's sum of magnitudes): the
// prices come from rows of the inverse, which carry errors of a few hundred
// machine epsilons of the largest price, so a smaller value is rounding.
// Entering on it gains nothing, and in a program without solution two such
// variables took turns until the pivot limit (half of the passes of a
// layered line ended so instead of as infeasible).
constexpr double kReducedCostRounding = 1.0e-13;
// A slack or surplus variable enters only when its reduced cost is more than
// 10 % more negative than the best structural one: structural columns are
// preferred, they carry the solution.
constexpr double kLogicalPreference = 1.1;

bool Solver::input_is_valid() const {
  if (M_ < 2 || N0_ < 2) return false;
  // Decided by value: the counts come from the caller and may be anything
  // (negative row counts would index before the arrays).
  if (NLE_ < 0 || NGE_ < 0) return false;
  if (static_cast<std::int64_t>(NLE_) + NGE_ > M_) return false;
  if (NROWA_ < M_) return false;
  for (int i = 1; i <= M_; ++i) {
    if (!(B0_(i) >= 0.0)) return false;
  }
  return true;
}

// The work arrays, the nonzeros of A, the number of rows the accuracy check
// looks at after a pivot, and the pricing tolerance of phase 3.
void Solver::set_up() {
  xb_store_.assign(static_cast<std::size_t>(M_), 0.0);
  pivot_allowed_.assign(static_cast<std::size_t>(M_), false);
  y_store_.assign(static_cast<std::size_t>(M_), 0.0);
  indx_store_.assign(static_cast<std::size_t>(M_), 0);
  basis_store_.assign(static_cast<std::size_t>(M_ + N0_), 0);
  XB_ = {xb_store_.data(), M_};
  Y_ = {y_store_.data(), M_};
  INDX_ = {indx_store_.data(), M_};
  BASIS_ = {basis_store_.data(), M_ + N0_};

  index_nonzeros();
  priced_rows_.reserve(static_cast<std::size_t>(M_));
  NSTEP_ = std::min(M_ / 15 + 1, 5);
  double cmin = 0.0;
  for (int j = 1; j <= N0_; ++j) {
    const double c = std::fabs(C_(j));
    if (c != 0.0 && (cmin == 0.0 || c < cmin)) cmin = c;
  }
  PRICETOL_ = RELERR_MAX_ * (cmin != 0.0 ? cmin : DPMPAR(3));
}

void Solver::index_nonzeros() {
  col_ptr_.assign(static_cast<std::size_t>(N0_) + 1, 0);
  col_norm_.assign(static_cast<std::size_t>(N0_), 0.0);
  col_row_.clear();
  col_val_.clear();
  for (int j = 1; j <= N0_; ++j) {
    for (int k = 1; k <= M_; ++k) {
      if (A_(k, j) != 0.0) {
        col_row_.push_back(k);
        col_val_.push_back(A_(k, j));
        col_norm_[static_cast<std::size_t>(j - 1)] += std::fabs(A_(k, j));
      }
    }
    col_ptr_[static_cast<std::size_t>(j)] = static_cast<int>(col_row_.size());
  }
}

void Solver::run() {
  ZOBJ_ = 0.0;
  NITER_ = 0;
  if (!input_is_valid()) {
    ISTAT_ = kInputError;
    return;
  }
  VARN_EXPECTS(A_.extent(1) == NROWA_ && A_.extent(2) >= N0_);
  VARN_EXPECTS(B0_.extent() >= M_ && C_.extent() >= N0_ && IBASIS_.extent() >= M_);
  VARN_EXPECTS(BI_.extent(1) == M_ && BI_.extent(2) >= M_);
  VARN_EXPECTS(XSOL_.extent() >= std::max(M_, ntot()));
  set_up();

  istat_in_ = ISTAT_ == 1 ? 1 : 0;
  Next next = Next::Rephase;
  if (istat_in_ == 1) {
    next = start_from_given_basis();
  } else {
    logical_start();
  }
  while (next != Next::Done) {
    if (next == Next::Rephase) {
      choose_phase(true);
      reduced_costs();
    }
    const int e = price();
    next = e == 0 ? end_of_phase() : iterate(e);
  }
}

void Solver::choose_phase(bool phase_one_test) {
  if (phase_one_test) {
    for (int i = 1; i <= M_; ++i) {
      if (XB_(i) < 0.0) {
        phase_ = Phase::One;
        return;
      }
    }
  }
  phase_ = Phase::Three;
  for (int i = 1; i <= M_; ++i) {
    if (artificial(IBASIS_(i))) phase_ = Phase::Two;
  }
}

// Prices into Y.  In phases 1 and 2 the objective is the sum of the
// infeasibilities; a price that is only cancellation noise of its terms is
// set to zero.
void Solver::prices() {
  // The rows that take part in the prices.
  priced_rows_.clear();
  for (int l = 1; l <= M_; ++l) {
    const bool takes_part = phase_ == Phase::Three ? structural(IBASIS_(l))
                            : phase_ == Phase::One ? XB_(l) < 0.0
                                                   : artificial(IBASIS_(l));
    if (takes_part) priced_rows_.push_back(l);
  }
  for (int k = 1; k <= M_; ++k) {
    if (phase_ == Phase::Three) {
      double p = 0.0;
      for (const int l : priced_rows_) p += C_(IBASIS_(l)) * BI_(l, k);
      Y_(k) = p;
      continue;
    }
    SumSplit s;
    for (const int l : priced_rows_) s.add(BI_(l, k));
    double p = phase_ == Phase::One ? s.value() : -s.value();
    if (std::fabs(p) < s.scale() * RELERR_MAX_) p = 0.0;
    Y_(k) = p;
  }
}

// Prices into Y and reduced costs of the nonbasic variables into XSOL
// (structural j at j, slack or surplus of row i at N0 + i).
void Solver::reduced_costs() {
  prices();
  double price_max = 0.0;
  for (int k = 1; k <= M_; ++k) price_max = std::max(price_max, std::fabs(Y_(k)));
  for (int j = 1; j <= N0_; ++j) {
    if (BASIS_(j) != 0) {
      XSOL_(j) = 0.0;
      continue;
    }
    double d = dot_column(j, [this](int k) { return Y_(k); });
    if (phase_ == Phase::Three) {
      d -= C_(j);
      if (d < 0.0 && std::fabs(d) < std::fabs(C_(j)) * RELERR_MAX_) d = 0.0;
    } else if (d < 0.0 && -d < kReducedCostRounding * price_max * col_norm_[static_cast<std::size_t>(j - 1)]) {
      d = 0.0;  // rounding of a reduced cost that is zero
    }
    XSOL_(j) = d;
  }
  for (int i = 1; i <= NLE_ + NGE_; ++i) {
    const int v = N0_ + i;
    if (BASIS_(v) != 0) {
      XSOL_(v) = 0.0;
    } else {
      XSOL_(v) = surplus(v) ? -Y_(i) : Y_(i);
    }
  }
}

// The entering variable, 0 when none prices in.
int Solver::price() const {
  const double threshold = phase_ == Phase::Three ? -PRICETOL_ : 0.0;
  int e = 0;
  double best = threshold;
  for (int j = 1; j <= N0_; ++j) {
    if (BASIS_(j) == 0 && XSOL_(j) < best) {
      best = XSOL_(j);
      e = j;
    }
  }
  double logical_threshold = kLogicalPreference * best;
  for (int v = N0_ + 1; v <= ntot(); ++v) {
    if (BASIS_(v) == 0 && XSOL_(v) < logical_threshold) {
      e = v;
      logical_threshold = kLogicalPreference * XSOL_(v);
    }
  }
  return e;
}

// The entering column in the current basis, into Y, and the rows whose
// element may be the pivot.  False when the column is zero in every row (the
// variable is then passed over); `unbounded` when a structural column has no
// nonzero element at all.
bool Solver::entering_column(int e, bool& unbounded) {
  unbounded = false;
  double amax = 1.0;  // the largest element of the variable's own column
  if (!structural(e)) {
    const int i = row_of(e);
    const double sign = surplus(e) ? -1.0 : 1.0;
    for (int k = 1; k <= M_; ++k) Y_(k) = sign * BI_(k, i);
  } else {
    amax = 0.0;
    for (int k = 1; k <= M_; ++k) amax = std::max(amax, std::fabs(A_(k, e)));
    if (amax == 0.0) {
      unbounded = true;
      return false;
    }
    // Y = BI A(., e) over the nonzeros of the column, each row's terms added
    // in column order.
    Y_.fill(0.0);
    for (int p = col_ptr_[static_cast<std::size_t>(e - 1)]; p < col_ptr_[static_cast<std::size_t>(e)]; ++p) {
      const int k = col_row_[static_cast<std::size_t>(p)];
      const double a = col_val_[static_cast<std::size_t>(p)];
      for (int i = 1; i <= M_; ++i) Y_(i) = Y_(i) + BI_(i, k) * a;
    }
  }
  // A small element is judged against the terms it came from: at most amax
  // times the row's largest element of BI.  In a structural column one that
  // is rounding-small is noise and becomes zero; in any column one that is
  // also small against the column's largest element is kept but is no
  // pivot.
  double ymax = 0.0;
  for (int i = 1; i <= M_; ++i) ymax = std::max(ymax, std::fabs(Y_(i)));
  bool nonzero = false;
  for (int i = 1; i <= M_; ++i) {
    const double y = std::fabs(Y_(i));
    pivot_allowed_[static_cast<std::size_t>(i - 1)] = y != 0.0;
    if (y == 0.0 || y >= kColumnZero) {
      nonzero = nonzero || y != 0.0;
      continue;
    }
    double bimax = 0.0;
    for (int k = 1; k <= M_; ++k) bimax = std::max(bimax, std::fabs(BI_(i, k)));
    if (structural(e) && y < kColumnRounding * amax * bimax) {
      Y_(i) = 0.0;
      pivot_allowed_[static_cast<std::size_t>(i - 1)] = false;
      continue;
    }
    nonzero = true;
    if (y < kPivotRounding * ymax && y < kPivotRounding * amax * bimax) {
      pivot_allowed_[static_cast<std::size_t>(i - 1)] = false;
    }
  }
  return nonzero;
}

bool Solver::may_pivot(int i) const { return pivot_allowed_[static_cast<std::size_t>(i - 1)]; }

// Several rows reach the smallest ratio: an artificial variable leaves first;
// otherwise a logical variable with the smallest right-hand side, unless a
// structural candidate with a cost of 0 or less is there (a structural
// variable that does not earn leaves rather than a logical one).
int Solver::tie_break(const std::vector<int>& ties) const {
  if (ties.size() == 1) return ties.front();
  for (const int r : ties) {
    if (artificial(IBASIS_(r))) return r;
  }
  int r_struct = 0, r_logical = 0;
  double c_min = 0.0, rhs_min = 0.0;
  for (const int r : ties) {
    const int v = IBASIS_(r);
    if (structural(v)) {
      if (r_struct == 0 || C_(v) <= c_min) {
        c_min = C_(v);
        r_struct = r;
      }
    } else {
      const double rhs = surplus(v) ? -B0_(row_of(v)) : B0_(row_of(v));
      if (r_logical == 0 || rhs <= rhs_min) {
        rhs_min = rhs;
        r_logical = r;
      }
    }
  }
  if (r_logical != 0 && (r_struct == 0 || c_min > 0.0)) return r_logical;
  return r_struct;
}

// Phase 1: an infeasible row that the step makes feasible may leave instead
// of a blocking row, the farthest one the step can reach without passing a
// blocking row.
int Solver::phase_one_row(const std::vector<int>& ties, double theta, bool blocking) const {
  if (blocking && theta == 0.0) return tie_break(ties);
  int r = 0;
  double largest = 0.0;
  for (int i = 1; i <= M_; ++i) {
    if (XB_(i) < 0.0 && Y_(i) < 0.0 && may_pivot(i)) {
      const double ratio = XB_(i) / Y_(i);
      if (ratio <= theta && ratio >= largest) {
        largest = ratio;
        r = i;
      }
    }
  }
  if (r != 0) return r;
  // No infeasible row is reached (only possible through rounding when no
  // row blocks either): the caller ends safely.
  return ties.empty() ? 0 : tie_break(ties);
}

// The leaving row; `no_row` when nothing limits the entering variable.
int Solver::ratio_test(bool& no_row) const {
  no_row = false;
  std::vector<int> ties;
  double theta = DPMPAR(3);
  for (int i = 1; i <= M_; ++i) {
    if (!may_pivot(i)) continue;
    if (phase_ == Phase::Three && Y_(i) < 0.0 && artificial(IBASIS_(i))) return i;
    const bool candidate = Y_(i) > 0.0 && (phase_ != Phase::One || XB_(i) >= 0.0);
    if (!candidate) continue;
    const double ratio = XB_(i) / Y_(i);
    if (ratio < theta) {
      theta = ratio;
      ties.assign(1, i);
    } else if (ratio == theta) {
      ties.push_back(i);
    }
  }
  if (phase_ == Phase::One) {
    const int r = phase_one_row(ties, theta, !ties.empty());
    no_row = r == 0;
    return r;
  }
  if (ties.empty()) {
    no_row = true;
    return 0;
  }
  return tie_break(ties);
}

// Phase 3 updates the reduced costs with the new row r of the inverse instead
// of recomputing them.
void Solver::update_reduced_costs(int r, double d_e) {
  for (int j = 1; j <= N0_; ++j) {
    if (BASIS_(j) != 0) {
      XSOL_(j) = 0.0;
      continue;
    }
    const double alpha = dot_column(j, [this, r](int k) { return BI_(r, k); });
    double d = XSOL_(j) - alpha * d_e;
    if (d < 0.0 && std::fabs(d) < std::fabs(C_(j)) * RELERR_MAX_) d = 0.0;
    XSOL_(j) = d;
  }
  for (int i = 1; i <= NLE_ + NGE_; ++i) {
    const int v = N0_ + i;
    if (BASIS_(v) != 0) {
      XSOL_(v) = 0.0;
    } else if (surplus(v)) {
      XSOL_(v) = XSOL_(v) + BI_(r, i) * d_e;
    } else {
      XSOL_(v) = XSOL_(v) - BI_(r, i) * d_e;
    }
  }
}

// One iteration with entering variable e.
Next Solver::iterate(int e) {
  if (NITER_ >= MAXIT_) {
    finish(kIterationLimit, false);
    return Next::Done;
  }
  ++NITER_;
  ++since_reinversion_;

  bool unbounded = false;
  if (!entering_column(e, unbounded)) {
    if (unbounded) {
      finish(kUnbounded, false);
      return Next::Done;
    }
    // The column vanishes in this basis: pass the variable over.
    --NITER_;
    --since_reinversion_;
    XSOL_(e) = 0.0;
    return Next::Pricing;
  }

  bool no_row = false;
  const int r = ratio_test(no_row);
  if (no_row) {
    // In phase 1 an infeasible row always limits the step in exact
    // arithmetic (the variable was priced from those rows); when rounding
    // leaves none, the solver ends rather than pivot on no row.
    if (phase_ == Phase::One || since_reinversion_ < kPivotsBeforeSuspicion + 1) {
      finish(kUnbounded, false);
      return Next::Done;
    }
    // After several product-form updates the missing limit may be rounding:
    // recompute the inverse and price again.
    return reinvert(false) ? Next::Rephase : Next::Done;
  }

  const double d_e = XSOL_(e);
  pivot(e, r);
  check_accuracy_after_pivot();
  if (RELERR_ > kRelerrLimit && since_reinversion_ > kPivotsBeforeSuspicion) {
    return reinvert(true) ? Next::Rephase : Next::Done;
  }

  switch (phase_) {
    case Phase::Three:
      update_reduced_costs(r, d_e);
      return Next::Pricing;
    case Phase::One:
      return Next::Rephase;
    case Phase::Two:
      choose_phase(false);
      reduced_costs();
      return Next::Pricing;
  }
  return Next::Rephase;
}

Next Solver::infeasible() {
  if (since_reinversion_ > kPivotsBeforeSuspicion) return reinvert(false) ? Next::Rephase : Next::Done;
  finish(kInfeasible, false);
  return Next::Done;
}

// No variable prices in.
Next Solver::end_of_phase() {
  switch (phase_) {
    case Phase::Three:
      if (RELERR_ <= kRelerrLimit) {
        finish(kSolved, true);
        return Next::Done;
      }
      if (since_reinversion_ > kPivotsBeforeSuspicion) {
        return reinvert(false) ? Next::Rephase : Next::Done;
      }
      finish(kSolvedAccuracyInDoubt, true);
      return Next::Done;

    case Phase::Two: {
      bool positive = false;
      for (int k = 1; k <= M_; ++k) {
        if (artificial(IBASIS_(k)) && XB_(k) > 0.0) positive = true;
      }
      if (positive) {
        refine();
        for (int k = 1; k <= M_; ++k) {
          if (artificial(IBASIS_(k)) && XB_(k) > RELERR_MAX_) return infeasible();
        }
        for (int k = 1; k <= M_; ++k) {
          if (artificial(IBASIS_(k))) XB_(k) = 0.0;
        }
      }
      phase_ = Phase::Three;
      reduced_costs();
      return Next::Pricing;
    }

    case Phase::One:
      refine();
      for (int k = 1; k <= M_; ++k) {
        if (XB_(k) < -RELERR_MAX_) return infeasible();
      }
      for (int k = 1; k <= M_; ++k) {
        if (XB_(k) < 0.0) XB_(k) = 0.0;
      }
      return Next::Rephase;
  }
  return Next::Rephase;
}

}  // namespace detail

void SMPLX1(FortranView2<const double> A, FortranView1<const double> B0,
            FortranView1<const double> C, int NROWA, int NCON, int NVAR, int& ISTAT,
            FortranView1<int> IBASIS, FortranView1<double> XSOL, double& ZOBJ, int& NITER,
            int MAXIT, double EPSMACH, double RELERR_MIN, double RELERR_MAX, double& RELERR,
            int NLE, int NGE, FortranView2<double> BI) {
  detail::Solver s(A, B0, C, NROWA, NCON, NVAR, ISTAT, IBASIS, XSOL, ZOBJ, NITER, MAXIT, EPSMACH,
                   RELERR_MIN, RELERR_MAX, RELERR, NLE, NGE, BI);
  s.run();
}

void SMPLX(FortranView2<const double> A, FortranView1<const double> B0,
           FortranView1<const double> C, int NROWA, int NCON, int NVAR, int& ISTAT,
           FortranView1<int> IBASIS, FortranView1<double> XSOL, double& ZOBJ, int& NITER,
           int MAXIT, int NLE, int NGE, FortranView2<double> BI, double& RELERR) {
  SMPLX1(A, B0, C, NROWA, NCON, NVAR, ISTAT, IBASIS, XSOL, ZOBJ, NITER, MAXIT, simplex::EPSMACH,
         simplex::RELERR_MIN, simplex::RELERR_MAX, RELERR, NLE, NGE, BI);
}

}  // namespace varn::simplex
