// Revised-simplex solver for one linear program in double precision, with an
// explicitly kept basis inverse:
//
//   maximise C.X  subject to  A X <= B0  (rows 1 .. NLE)
//                             A X >= B0  (the next NGE rows)
//                             A X  = B0  (the remaining rows)
//                             X >= 0.
//
// Variables are numbered 1..NVAR for the structural variables and NVAR + i
// for the logical variable of row i: a slack (column +e_i) of a less-or-equal
// row, a surplus (column -e_i) of a greater-or-equal row, an artificial
// variable (column +e_i) of an equation.  With NTOT = NVAR + NLE + NGE the
// artificial variables are the ones numbered above NTOT; they never appear in
// the solution.
//
// Phase 1 drives infeasible logical values (the surplus variables of the
// start basis) to zero, phase 2 drives the artificial variables out, phase 3
// optimises.  Pricing takes the most negative reduced cost among the
// structural variables and lets a slack or surplus variable in only when its
// reduced cost is more than 10 % more negative.  The basis inverse is updated
// in product form after each pivot and recomputed (CROUT1) when its accuracy
// is in doubt; an element of the entering column that is rounding against
// its terms and its column is never the pivot (dividing by it would spoil
// the inverse).  The solver writes nothing and never stops the program: every
// outcome is a status code.
#pragma once

#include "base/fortran_view.hpp"

namespace varn::simplex {

// Status codes returned in ISTAT.
inline constexpr int kSolved = 0;            // optimal, RELERR <= 0.01, rows checked
inline constexpr int kInfeasible = 1;        // no feasible point
inline constexpr int kIterationLimit = 2;    // MAXIT pivots made, not optimal yet
// The basis could not be re-inverted accurately, or the optimum that the
// kept inverse pointed to misses a row of the program (it was found with an
// inverse that had lost its accuracy).
inline constexpr int kAccuracyLost = 3;
inline constexpr int kUnbounded = 4;         // the objective grows without bound
inline constexpr int kInputError = 5;        // sizes, negative B0, or a singular start basis
inline constexpr int kSolvedAccuracyInDoubt = 6;  // optimal, RELERR > 0.01, rows checked

// Accuracy constants that SMPLX hands to SMPLX1.
inline constexpr double EPSMACH = 2.220446049250313e-16;  // 2^-52, double epsilon
inline constexpr double RELERR_MIN = 1.0e-7;  // floor of the relative-error estimate
// Ceiling of a trustworthy relative error, and the relative size below which
// a computed quantity is taken as zero (cancellation noise).
inline constexpr double RELERR_MAX = 1.0e-4;

// Solves the program above.
//
// A      (NROWA, >= NVAR) constraint matrix, NROWA >= NCON.
// B0     (NCON) right-hand sides, each >= 0.
// C      (NVAR) objective coefficients (the solver maximises C.X).
// NCON   number of rows M >= 2;  NVAR  number of structural variables >= 2.
// ISTAT  on entry 1: IBASIS holds a start basis; any other value: start from
//        the logical basis.  On exit the status code.
// IBASIS (NCON) the basic variable of each basis position (in-out).
// XSOL   (>= max(NCON, NTOT)) on exit XSOL(j), j = 1..NTOT: the value of
//        variable j (structural, then slack and surplus); used as work.
// ZOBJ   on exit C.X of the solution for status 0 and 6, else 0.
// NITER  on exit the number of pivots performed.
// MAXIT  largest number of pivots.
// NLE, NGE  numbers of less-or-equal and greater-or-equal rows (>= 0).
// BI     (NCON, NCON) on exit the inverse of the final basis matrix.
// RELERR on exit the estimate of the relative error of the solution (its
//        value on entry is not used).
//
// Status 5 returns at once with ZOBJ = 0 and NITER = 0 and XSOL untouched;
// every other status first sets XSOL(1..NTOT) to 0 and then the values of the
// basic variables (refined only for status 0 and 6, and for a status 3 whose
// optimum missed a row).  Status 0 and 6 are reported only for a point that
// satisfies every row to RELERR_MAX x max(1, |B0(i)|) and has no negative
// value; ZOBJ is 0 for every other status.
void SMPLX(FortranView2<const double> A, FortranView1<const double> B0,
           FortranView1<const double> C, int NROWA, int NCON, int NVAR, int& ISTAT,
           FortranView1<int> IBASIS, FortranView1<double> XSOL, double& ZOBJ, int& NITER,
           int MAXIT, int NLE, int NGE, FortranView2<double> BI, double& RELERR);

// The solver proper, with the accuracy constants as arguments.
void SMPLX1(FortranView2<const double> A, FortranView1<const double> B0,
            FortranView1<const double> C, int NROWA, int NCON, int NVAR, int& ISTAT,
            FortranView1<int> IBASIS, FortranView1<double> XSOL, double& ZOBJ, int& NITER,
            int MAXIT, double EPSMACH, double RELERR_MIN, double RELERR_MAX, double& RELERR,
            int NLE, int NGE, FortranView2<double> BI);

}  // namespace varn::simplex
