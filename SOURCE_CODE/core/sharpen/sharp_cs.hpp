// C-sharpening of one station's conductivity-depth profile (ISHARP 2).
//
// The smooth profile of apparent conductivities is turned into a blocky one:
// points whose depth grows by more than 14 % are kept, the top layer is
// split into NUM_SPLIT + 1 equal sublayers, and a linear program finds layer
// conductivities of least total variation whose apparent conductivities
// (each a sensitivity-weighted average over the layers above the point's
// depth) match the profile within a misfit budget.  When no solution exists
// the budget grows by 0.5 % of the conductivity per pass, for up to 20
// passes.
#pragma once

#include <vector>

#include "base/fortran_view.hpp"

namespace varn::core {

// The share of the response of a sounding of depth R that comes from the
// depths z1..z2, under a sensitivity that falls linearly from the surface to
// zero at R: g(z2) - g(z1) with g(z) = (z/R)(2 - z/R) up to R and 1 below.
// The shares of layers covering 0..R add up to 1.  Precondition: R > 0.
double FIJ(double z1, double z2, double R);

// The linear program of one station in the solver's tableau form (one
// less-or-equal row, then equations), with its size.
struct CSharpProgram {
  int n = 0;     // kept points
  int s = 0;     // extra splits of the top layer
  int NCON = 0;  // s + 2n rows
  int NVAR = 0;  // 3s + 5n - 2 columns
  std::vector<double> AMAT;    // NCON x NVAR, column-major
  std::vector<double> RHS;     // NCON
  std::vector<double> CVAL;    // NVAR
  std::vector<double> SIG_SD;  // n conductivity tolerances of the pass, mS/m
  double& a(int i, int j) {
    return AMAT[static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(NCON) * (j - 1)];
  }
  double a(int i, int j) const {
    return AMAT[static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(NCON) * (j - 1)];
  }
  // Columns of the variables.
  int col_x(int j) const { return j; }                       // layer j = 1..s+n
  int col_u(int k) const { return s + n + 2 * k - 1; }       // excess at point k
  int col_v(int k) const { return s + n + 2 * k; }           // shortfall at point k
  int col_p(int i) const { return s + 3 * n + 2 * i - 1; }   // (x_i - x_i+1)+
  int col_q(int i) const { return s + 3 * n + 2 * i; }       // (x_i - x_i+1)-
};

// Right-hand side of the misfit row: the number of points times the mean
// absolute value of a unit normal deviate, sqrt(2/pi): on average each point
// may miss by one tolerance.
inline constexpr double kSqrtHalfPi = 1.2533141373155001;

// Builds (whole_tableau) or updates (only the tolerances and the weights of
// row 1) the program of n kept points at the scaled depths ZD(1..n), with the
// conductivities SIGA(1..n) (mS/m, 0..10000), NUM_SPLIT extra splits of the
// top layer and the tolerance percentage PCT.
//
// Variables (all >= 0): x_1..x_(s+1) the sublayers of 0..ZD(1), x_(s+k) the
// layer ZD(k-1)..ZD(k); u_k, v_k the excess and shortfall of the model at
// point k; p_i, q_i the positive and negative parts of x_i - x_(i+1).
// Rows: sum_k (u_k + v_k) / SIG_SD(k) <= n / sqrt(pi/2); for each point
// sum_j FIJ(layer j, ZD(k)) x_j - u_k + v_k = SIGA(k); for each pair of
// neighbouring layers x_i - x_(i+1) - p_i + q_i = 0.  Objective (maximised):
// -x_1 - sum_i (p_i + q_i): the least total variation, and the least
// conductivity at the surface.
// Preconditions: n >= 2, NUM_SPLIT >= 0, 0 < ZD(1) < ZD(2) < ... < ZD(n).
void BASE_CSHARP(FortranView1<const double> ZD, FortranView1<const double> SIGA, int n,
                 int NUM_SPLIT, double PCT, bool whole_tableau, CSharpProgram& lp);

// The solver's pivot limit for one pass of a station, per row and column of
// its program.  It is a safety net, not a budget: it must lie well above
// what any feasible program needs (the measurement is kept with the
// C-sharpening benchmarks, bench/core/sharpen), for a limit that cuts a
// feasible program short fails a pass that has a solution, and each failed
// pass loosens the misfit budget of the next.  It is there for the programs
// without a solution, in which the phase that drives the artificial
// variables out can creep on by degenerate pivots that gain almost nothing:
// the limit ends such a pass.
inline constexpr int kCSharpPivotsPerRowAndColumn = 30;

// Linear-program passes of one station: the most the budget is widened.
inline constexpr int kMaxCSharpPasses = 20;

// Where the entries of a C-sharpened profile come from.
struct CSharpLayout {
  // False when the station cannot be C-sharpened within the arrays (see
  // SHARP_CS); the profile is then all SHARP_FILL.
  bool fits = true;
  // Empty when every input point keeps its place: entry NUM_SPLIT + k holds
  // input point k.  Otherwise the dropped points were left out to make the
  // profile fit: entry NUM_SPLIT + l holds the l-th kept point, which was
  // input point kept_from[l - 1], and the trailer index counts in these new
  // places.  A caller that keeps per-point values beside the profile (the
  // times) moves them the same way.
  std::vector<int> kept_from;
};

// C-sharpening of one profile.
//
// On entry: Z(1..NPTS) depths (m) and SIG(1..NPTS) conductivities (mS/m).
// On exit:  NOUT = NPTS + NUM_SPLIT entries in ZD, SIGD: NUM_SPLIT sublayers
//           on top (at depths l x ZD(1)/(NUM_SPLIT+1)), then one entry per
//           input point: a kept point at 1.25 x its rescaled depth with the
//           conductivity of the layer that ends there, a dropped point with
//           SHARP_FILL.  Entry NOUT + 1 is the trailer: SIGD the index of the
//           first input point used, ZD the number of passes (1..20).
//           Without a solution in 20 passes the conductivities are
//           SHARP_FILL and NCSFAIL is increased (also when the 20th pass
//           found one).
//           With fewer than two kept points (or a first kept depth that is
//           not positive) no program is solved: NOUT = 1 with the first
//           point, every other entry SHARP_FILL.  Without any non-negative
//           depth from ISTART on, NOUT = 0 and every entry is SHARP_FILL.
//           Z and SIG are changed (work).
//           When NPTS + NUM_SPLIT + 1 entries do not fit the arrays, the
//           dropped points, which carry no layer, are left out: NOUT =
//           NUM_SPLIT + (the number of kept points), each kept point in the
//           place the returned layout gives it, the trailer after them.
// The layout does not fit, with NOUT = 0 and every entry SHARP_FILL, when
//           the station cannot be C-sharpened within the arrays: NUM_SPLIT
//           < 0, NPTS beyond the extents, or kept points that do not fit
//           beside the sublayers and the trailer (NUM_SPLIT + the number of
//           kept points + 1 beyond the extents).  NCSFAIL is then not
//           changed.
// Precondition: ISTART >= 1.
// Trace: the kept points go to numbered output 19 (also when they do not
// fit).
[[nodiscard]] CSharpLayout SHARP_CS(FortranView1<double> Z, FortranView1<double> SIG, int ISTART,
                                    int NPTS, FortranView1<double> ZD, FortranView1<double> SIGD,
                                    int& NOUT, int NUM_SPLIT, int& NCSFAIL);

}  // namespace varn::core
