// Total-field station driver: one station's decay turned into apparent
// conductivities and depths per gate, for the survey modes whose estimation
// runs in the halfspace module (IMODE 0: X, Y, Z vector magnitude; 3:
// total-field anomaly with an ambient field; 4: Infinitem two-point
// difference).
#pragma once

#include <string_view>

#include "base/fortran_view.hpp"

namespace varn::emrec {

// One station as the core hands it over.  Arrays: one element per gate (n
// = GATE_TIM.extent(), equal lengths); reals single precision unless said.
struct TotalbStation {
  FortranView1<const float> GATE_TIM;  // gate times, ms
  FortranView1<const float> GATE_CHW;  // gate widths, ms
  FortranView1<const float> X_DATA, Y_DATA, Z_DATA;  // component values per gate
  float XCEN = 0.0f, YCEN = 0.0f;      // loop centre, m
  float XLEN = 0.0f, YLEN = 0.0f;      // loop sides, m
  float XREC = 0.0f, YREC = 0.0f;      // receiver, m (frame of the centre)
  double TXI = 0.0;                    // transmitter current (total-field anomaly)
  float RXAREA = 0.0f;                 // receiver area factor
  float SIG_ST = 0.0f;                 // signed start conductivity, S/m
  float PERT = 0.0f, TOL = 0.0f, PCERR = 0.0f, CUTOFF = 0.0f;  // fit settings (first call)
  float RAMP = 0.0f;                   // turn-off ramp, s
  FortranView1<const float> AUXVEC;    // 4: the mode vector
  int ITMAX = 0;                       // iteration limit (first call)
  int I_STN = 0;                       // station number
  int IDAT = 0;                        // |IDAT| 1 dB/dt, 2 B field, 3 quasi-B
  int IMODE = 0;                       // 0, 3 or 4
  int NCX = 0, NCY = 0;                // X and Y selectors
  std::string_view UNIT_PREFIX;        // 5 characters: data-unit prefix word
};

// S_TOTALB: loads the station into the module state (geometry, start
// conductivity, ramp, receiver area, mode vector, unit multiplier; the five
// fit settings on the first call of the process only), forms the observed
// value per gate (IMODE 3: Z; quasi-B: |sum of t x value over later gates| x
// 1e6 / RXAREA; otherwise |(X, Y, Z)|), drops the early B-field gates that
// the loop's static field would dominate (IMODE 0 and 3), fits the gates
// (S_INVERSION) and converts them to depth (S_DEPTHCONV).
//
// On exit: ASIG(j) conductivity (S/m) and ADEP(j) depth (m) of gate j, NULL
// where there is none.  With IMODE 3 and a current of 0 (no anomaly per
// ampere) no gate is fitted.
void S_TOTALB(const TotalbStation& in, FortranView1<float> ASIG, FortranView1<float> ADEP);

// The data-unit multiplier of a unit-prefix word: the first of "milli",
// "micro", "nano", "pico", "femto" whose characters all occur in the word
// gives 1e3, 1e6, 1e9, 1e12 or 1e15; none gives 1e6.
double unit_multiplier(std::string_view UNIT_PREFIX);

// The static vertical field of the loop at the receiver per unit current,
// times UNIT_MULT: the field below which B-field data are fitted.  Terms
// whose divisor is 0 (a receiver on the line of a side) are left out.
double static_vertical_field(double HALF_X, double HALF_Y, double RX_DX, double RX_DY,
                             double UNIT_MULT);

}  // namespace varn::emrec
