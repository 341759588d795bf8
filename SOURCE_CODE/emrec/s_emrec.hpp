// The halfspace model's entry for the in-line X-component fit of the core:
// the X component of dB/dt of a rectangular loop on a halfspace at one delay
// time, and its conductivity derivative.
#pragma once

namespace varn::emrec {

// S_EMREC: loads the loop (centre XCEN, YCEN, sides XLEN, YLEN, m), the
// receiver (XREC, YREC, m, same frame), the conductivity SIGMA (S/m), the
// receiver area factor RXAREA and the ramp RAMP (s) into the module state
// (HALF_X, HALF_Y, RX_DX, RX_DY, SIG_HS, RESP_NORM, RAMP_LEN) and evaluates
// S_HALFSPACE at TIME_MS (ms) with MODE = IDAT, KCOMP = IMODE, X / Y
// selectors NCX, NCY and current TXI, no mode vector.
//
// On exit: C_BXDT = X dB/dt x RXAREA x 1e6 (uV/A for a receiver of area
// RXAREA m^2, minus the time derivative) and C_BXDTDC its derivative with
// respect to SIGMA, in single precision (saturated at the largest float).
// Both are 0 when |NCX| is not 1.  The fit settings, SIG_START, UNIT_MULT and
// MODE_VEC are left alone.
void S_EMREC(int IDAT, int NCX, int NCY, float XCEN, float YCEN, float XLEN, float YLEN,
             float SIGMA, float XREC, float YREC, double TXI, int IMODE, float RXAREA,
             float TIME_MS, float RAMP, float& C_BXDT, float& C_BXDTDC);

// A double narrowed to single precision, saturated at the largest float (a
// double beyond the float range has no float value); NaN stays NaN.
float narrow_to_float(double v);

}  // namespace varn::emrec
