// The state of one run of the revised-simplex solver, shared by its three
// parts and used by nothing else:
//
//   smplx_basis.cpp   the basis and its kept inverse: how it starts, the
//                     product-form update of a pivot, its accuracy estimate,
//                     re-inversion (with undo of the last pivot), and the
//                     basic values it gives, refined;
//   smplx.cpp         the simplex method: phases, prices and reduced costs,
//                     pricing, the entering column, the ratio test and its
//                     tie rule, the iteration and the end of a phase;
//   smplx_result.cpp  what the solver hands back, and the check that the
//                     point it reports as a solution satisfies the program.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "base/fortran_view.hpp"

namespace varn::simplex::detail {

// A relative error estimate above this makes the basis inverse untrustworthy:
// the solver re-inverts (or reports status 3 or 6).
inline constexpr double kRelerrLimit = 0.01;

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

// Whether X(1..NVAR + NLE + NGE) (the structural values, then the slack and
// surplus values) is a solution of the program A x (<=, >=, =) B0, X >= 0:
// every value non-negative (not a NaN) and every row held to `tolerance` x
// max(1, |B0(i)|) on the side its kind forbids (both sides for an
// equation).  A holds NCON rows and NVAR columns.
bool point_satisfies_rows(FortranView2<const double> A, FortranView1<const double> B0, int NCON,
                          int NVAR, int NLE, int NGE, FortranView1<const double> X, double tolerance);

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

  // --- Set-up (smplx.cpp) --------------------------------------------------
  bool input_is_valid() const;
  void set_up();
  void index_nonzeros();

  // --- The basis and its inverse (smplx_basis.cpp) ---------------------------
  void logical_start();
  Next start_from_given_basis();
  void pivot(int e, int r);
  void check_accuracy_after_pivot();
  // Re-inversion: true on success; on failure the status is set.
  bool reinvert(bool may_undo);
  bool invert_basis(bool& no_structural);
  void undo_last_pivot();
  void basic_values_from_inverse();
  void refine();

  // --- The simplex method (smplx.cpp) --------------------------------------
  void choose_phase(bool phase_one_test);
  void prices();
  void reduced_costs();
  int price() const;
  Next iterate(int e);
  bool entering_column(int e, bool& unbounded);
  bool may_pivot(int i) const;
  int ratio_test(bool& no_row) const;
  int phase_one_row(const std::vector<int>& ties, double theta, bool blocking) const;
  int tie_break(const std::vector<int>& ties) const;
  void update_reduced_costs(int r, double d_e);
  Next end_of_phase();
  Next infeasible();

  // --- The result (smplx_result.cpp) ----------------------------------------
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
  // Whether the element of row i of the entering column may be the pivot:
  // nonzero and above rounding (entering_column).
  std::vector<bool> pivot_allowed_;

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

}  // namespace varn::simplex::detail
