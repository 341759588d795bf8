#include "simplex/smplx.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "simplex/constants_nswc.hpp"
#include "simplex/crout1.hpp"

namespace varn::simplex {

namespace {

// A relative error estimate above this makes the basis inverse untrustworthy:
// the solver re-inverts (or reports status 3 or 6).
constexpr double kRelerrLimit = 0.01;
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

enum class Phase { One, Two, Three };

// What a step of the iteration asks for next.
enum class Next {
  Rephase,  // choose the phase, compute prices and reduced costs, price
  Pricing,  // price with the reduced costs as they stand
  Done,     // the status is final
};

struct SumSplit {
  double pos = 0.0, neg = 0.0;
  void add(double t) {
    if (t > 0.0) {
      pos += t;
    } else {
      neg += t;
    }
  }
  double value() const { return pos + neg; }
  double scale() const { return std::max(pos, -neg); }
};

class Solver {
 public:
  Solver(FortranView2<const double> A, FortranView1<const double> B0,
         FortranView1<const double> C, int NROWA, int NCON, int NVAR, int& ISTAT, FortranView1<int> IBASIS,
         FortranView1<double> XSOL, double& ZOBJ, int& NITER, int MAXIT, double EPSMACH,
         double RELERR_MIN, double RELERR_MAX, double& RELERR, int NLE, int NGE,
         FortranView2<double> BI)
      : A_(A), B0_(B0), C_(C), NROWA_(NROWA), M_(NCON), N0_(NVAR), ISTAT_(ISTAT), IBASIS_(IBASIS),
        XSOL_(XSOL), ZOBJ_(ZOBJ), NITER_(NITER), MAXIT_(MAXIT), EPSMACH_(EPSMACH),
        RELERR_MIN_(RELERR_MIN), RELERR_MAX_(RELERR_MAX), RELERR_(RELERR), NLE_(NLE),
        NGE_(NGE), BI_(BI) {}

  void run();

 private:
  // --- Variables ---------------------------------------------------------
  int ntot() const { return N0_ + NLE_ + NGE_; }
  bool structural(int v) const { return v <= N0_; }
  bool artificial(int v) const { return v > ntot(); }
  bool surplus(int v) const { return v > N0_ + NLE_ && v <= ntot(); }
  int row_of(int v) const { return v - N0_; }  // logical variables only
  // Element i of the basis-matrix column of variable v.
  double column(int i, int v) const {
    if (structural(v)) return A_(i, v);
    if (i != row_of(v)) return 0.0;
    return surplus(v) ? -1.0 : 1.0;
  }

  // --- Stages ---------------------------------------------------------------
  bool input_is_valid() const;
  void logical_start();
  Next start_from_given_basis();
  void choose_phase(bool phase_one_test);
  void reduced_costs();
  int price() const;
  Next iterate(int e);
  bool entering_column(int e, bool& unbounded);
  int ratio_test(bool& no_row) const;
  int phase_one_row(const std::vector<int>& ties, double theta, bool blocking) const;
  int tie_break(const std::vector<int>& ties) const;
  void pivot(int e, int r);
  void update_reduced_costs(int r, double d_e);
  Next end_of_phase();
  Next infeasible();
  void refine();

  // Re-inversion: true on success; on failure the status is set.
  bool reinvert(bool may_undo);
  bool invert_basis(bool& no_structural);
  void undo_last_pivot();
  void basic_values_from_inverse();

  void finish(int status, bool refine_first);
  bool point_satisfies_rows() const;

  // --- Arguments ---------------------------------------------------------------
  FortranView2<const double> A_;
  FortranView1<const double> B0_, C_;
  int NROWA_, M_, N0_;
  int& ISTAT_;
  FortranView1<int> IBASIS_;
  FortranView1<double> XSOL_;
  double& ZOBJ_;
  int& NITER_;
  int MAXIT_;
  double EPSMACH_, RELERR_MIN_, RELERR_MAX_;
  double& RELERR_;
  int NLE_, NGE_;
  FortranView2<double> BI_;

  // --- State -------------------------------------------------------------------
  // The nonzero elements of A by column, in row order: the products with A
  // skip its zeros (the linear programs of the sharpening are mostly zeros)
  // and add the others in the order of the dense sums.
  std::vector<int> col_ptr_, col_row_;
  std::vector<double> col_val_;
  void index_nonzeros();
  std::vector<double> col_norm_;  // sum of |A(k, j)| of each column
  template <class RowValue>
  double dot_column(int j, RowValue value) const {
    double s = 0.0;
    for (int p = col_ptr_[static_cast<std::size_t>(j - 1)]; p < col_ptr_[static_cast<std::size_t>(j)]; ++p) {
      s += value(col_row_[static_cast<std::size_t>(p)]) * col_val_[static_cast<std::size_t>(p)];
    }
    return s;
  }

  std::vector<int> priced_rows_;   // rows whose basic variable enters the prices

  std::vector<double> xb_store_, y_store_;
  std::vector<int> indx_store_, basis_store_;
  FortranView1<double> XB_, Y_;
  FortranView1<int> INDX_, BASIS_;
  Phase phase_ = Phase::Three;
  int istat_in_ = 0;           // 1: the caller's basis is the start (may fall back to 0)
  int since_reinversion_ = 0;  // pivots since the last re-inversion
  int pivots_made_ = 0;        // pivots actually performed (undo included)
  int last_entering_ = 0, last_leaving_ = 0;
  int NSTEP_ = 1;
  double PRICETOL_ = 0.0;
};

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

// Prices into Y and reduced costs of the nonbasic variables into XSOL
// (structural j at j, slack or surplus of row i at N0 + i).  In phases 1 and
// 2 the objective is the sum of the infeasibilities; a price that is only
// cancellation noise of its terms is set to zero.
void Solver::reduced_costs() {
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

// The entering column in the current basis, into Y.  False when it is zero
// in every row (the variable is then passed over); `unbounded` when a
// structural column has no nonzero element at all.
bool Solver::entering_column(int e, bool& unbounded) {
  unbounded = false;
  if (!structural(e)) {
    const int i = row_of(e);
    const double sign = surplus(e) ? -1.0 : 1.0;
    for (int k = 1; k <= M_; ++k) Y_(k) = sign * BI_(k, i);
  } else {
    double amax = 0.0;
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
    // A small element that is also rounding-small against the terms it came
    // from (at most amax times the row's largest element of BI) is noise.
    for (int i = 1; i <= M_; ++i) {
      const double y = std::fabs(Y_(i));
      if (y == 0.0 || y >= kColumnZero) continue;
      double bimax = 0.0;
      for (int k = 1; k <= M_; ++k) bimax = std::max(bimax, std::fabs(BI_(i, k)));
      if (y < kColumnRounding * amax * bimax) Y_(i) = 0.0;
    }
  }
  for (int i = 1; i <= M_; ++i) {
    if (Y_(i) != 0.0) return true;
  }
  return false;
}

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
    if (XB_(i) < 0.0 && Y_(i) < 0.0) {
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
  xb_store_.assign(static_cast<std::size_t>(M_), 0.0);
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

}  // namespace

void SMPLX1(FortranView2<const double> A, FortranView1<const double> B0,
            FortranView1<const double> C, int NROWA, int NCON, int NVAR, int& ISTAT,
            FortranView1<int> IBASIS, FortranView1<double> XSOL, double& ZOBJ, int& NITER,
            int MAXIT, double EPSMACH, double RELERR_MIN, double RELERR_MAX, double& RELERR,
            int NLE, int NGE, FortranView2<double> BI) {
  Solver s(A, B0, C, NROWA, NCON, NVAR, ISTAT, IBASIS, XSOL, ZOBJ, NITER, MAXIT, EPSMACH, RELERR_MIN,
           RELERR_MAX, RELERR, NLE, NGE, BI);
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
