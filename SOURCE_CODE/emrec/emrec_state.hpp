// State of the halfspace modelling module: the model being evaluated (one
// conductivity, one loop, one receiver), the settings of the per-gate fit,
// the start values carried from station to station, and the Hankel filter of
// the electric-field depth search.
//
// There is one instance for the whole process (emrec_state()).  Nothing
// resets it: values left by one call are seen by the next, also from one
// VARN_DLL call to the next.  The routines of the module read and write it
// from one thread; calls into the module must not overlap.
#pragma once

#include <array>
#include <string>

#include "base/constants.hpp"
#include "base/fortran_view.hpp"

namespace varn::emrec {

// Gates per station that the start values cover: the extent of a station's
// channel axis.
inline constexpr int N_BKSIG = MAX_CHANNELS;
// Points of the order-0 Hankel filter.
inline constexpr int N_WJ0 = 283;
// Text length of the Romberg failure message.
inline constexpr int QROMB_MSG_LEN = 255;
// Code left in QROMB_IERR by a Romberg integration that has not converged.
inline constexpr int QROMB_NOT_CONVERGED = 623;

struct EmrecState {
  // The modelled halfspace and geometry (S_HALFSPACE reads them).
  double SIG_HS = 0.0;     // conductivity, S/m (a magnitude)
  double SIG_START = 0.0;  // signed start conductivity of the fit, S/m
  double HALF_X = 0.0;     // half loop sides a, b, m
  double HALF_Y = 0.0;
  double RX_DX = 0.0;      // receiver offset from the loop centre, m
  double RX_DY = 0.0;
  double RESP_NORM = 0.0;  // receiver area factor of the dB/dt outputs, m^2
  double RAMP_LEN = 0.0;   // linear turn-off ramp, s

  // Settings of the per-gate fit, stored by the first station of the process.
  int INV_ITMAX = 0;
  double INV_PERT = 0.0;
  double INV_TOL = 0.0;
  double INV_PCERR = 0.0;
  double INV_CUTOFF = 0.0;
  bool settings_stored = false;  // S_TOTALB has stored the five settings

  double UNIT_MULT = 1.0e6;  // data-unit multiplier of the B-field outputs
  // IMODE 3: ambient-field direction cosines (1..3) and magnitude (4).
  // IMODE 4: receiver offsets (1, 2) and loop extents (3, 4).
  std::array<double, 4> MODE_VEC{};

  // Conductivities of the previous station by gate, the start values of the
  // next one; NULL where that gate had no fit.
  FortranArray1<float, N_BKSIG> BKSIG = all_null();
  char INV_FLAG = ' ';       // status of the gate being fitted
  bool DEBUG_EMREC = false;  // never switched on

  int QROMB_IERR = -1;  // QROMB_NOT_CONVERGED once a Romberg integration failed
  std::string QROMB_MSG = std::string(QROMB_MSG_LEN, ' ');

  // Order-0 Hankel filter weights, loaded by BLOCKDATA2.
  std::array<double, N_WJ0> WJ0{};

 private:
  static FortranArray1<float, N_BKSIG> all_null() {
    FortranArray1<float, N_BKSIG> a;
    a.fill(NULL_REAL);
    return a;
  }
};

// The module state of the process.
EmrecState& emrec_state();

// BKSIG(j), reading an index outside 1..N_BKSIG as NULL.
float bksig_at(const EmrecState& s, int j);

}  // namespace varn::emrec
