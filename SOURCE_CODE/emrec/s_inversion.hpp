// Per-gate halfspace inversion: for every gate of one station, the
// conductivity of the homogeneous halfspace whose modelled response matches
// the observed value of that gate (an apparent conductivity per gate).
//
// A one-parameter Gauss-Newton iteration on sigma with step limiting, the
// model averaged across the gate.  Each gate starts from the conductivity
// the previous gate ended with; a station's results are kept (BKSIG) as the
// start values of the next station.
#pragma once

#include <array>

#include "base/fortran_view.hpp"

namespace varn::emrec {

// S_INVERSION: fits gates ICH0..n (n = TM.extent()) of station STN.
//
//   MODE      |MODE| 1 dB/dt, 2 B field, 3 quasi-B
//   KCOMP     the survey mode IMODE (0, 3 or 4): selects the B-field output
//             (|B|; total-field anomaly for 3) and the two-point model (4)
//   NCX, NCY  X and Y selectors of the model
//   OBSERVED  observed value per gate, in the units of the model output
//   TM        gate times, s;  CHWM gate widths, s
//   TXI       transmitter current (total-field anomaly)
//   TMI       the mode vector (MODE_VEC)
// Reads the module state: SIG_START, BKSIG and the fit settings INV_ITMAX,
// INV_PERT, INV_TOL, INV_PCERR, INV_CUTOFF; writes SIG_HS, INV_FLAG, BKSIG.
//
// Per gate g: data error SDEV = |OBSERVED(g)| INV_PCERR / 100, at least
// INV_CUTOFF / 2.  The model value P and its derivative D are the mean of
// three evaluations across the gate (weights 1/4, 1/2, 1/4 at the gate's
// start, middle and end) for dB/dt and B data, one evaluation for quasi-B.
// The gate converges when ((OBSERVED - P) / SDEV)^2 < 1; it fails above
// 10 S/m, after INV_ITMAX steps (at once when INV_ITMAX <= 0), when a step
// falls below INV_TOL relative, when a step leaves sigma not positive, or
// when a sample of the gate lies at or before t = 0.  A zero data error with
// a zero residual is a misfit of 0.
//
// On exit: ASIG(g) = the conductivity of each converged gate (S/m), NULL
// elsewhere; BKSIG(1..200) = ASIG(1..200) (NULL beyond n).  NLAST is not read.
void S_INVERSION(int STN, int MODE, int KCOMP, int NCX, int NCY, int ICH0, int NLAST,
                 FortranView1<const double> OBSERVED, FortranView1<const double> TM, double TXI,
                 FortranView1<const double> CHWM, const std::array<double, 4>& TMI,
                 FortranView1<float> ASIG);

// INV_FLAG values.
inline constexpr char kFlagIterating = '-';
inline constexpr char kFlagLimited = '+';
inline constexpr char kFlagConverged = '0';
inline constexpr char kFlagIterationLimit = '1';
inline constexpr char kFlagStalled = '2';
inline constexpr char kFlagTooConductive = '3';

}  // namespace varn::emrec
