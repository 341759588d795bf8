// Halfspace forward model of the module: the transient field of a
// rectangular transmitter loop on the surface of a homogeneous halfspace,
// seen by a receiver on the surface after the loop current is switched off.
//
// The loop has half sides a = HALF_X, b = HALF_Y and its corners at (+-a,
// +-b); the receiver sits at (x0, y0) = (RX_DX, RX_DY) from the loop centre;
// the halfspace has conductivity sigma = SIG_HS (all from emrec_state()).
// With theta = sqrt(mu0 sigma / (4 t)) the field depends on sigma and the
// delay t only through theta, so every component obeys the scaling identity
// dB/dsigma = -(t / sigma) dB/dt.
//
//  - X and Y (horizontal): line integrals along the loop sides parallel to y
//    (for X) and to x (for Y) of the kernel of integrand.hpp, by Romberg
//    integration to 1 %.
//  - Z (vertical): closed-form corner terms F (B), DF (dB/dt) and their
//    conductivity derivatives FDS, DFDS, summed over the four corners
//    (corner_terms.hpp).
//
// Units: time s, length m, conductivity S/m, B in T per ampere before the
// output scaling; "dB/dt" components are minus the time derivative of B.
#pragma once

#include "base/fortran_view.hpp"

namespace varn::emrec {

// S_HALFSPACE: response at time TIMES(NT) for one conductivity.
//
//   NT      index of the time whose response is returned
//   MODE    |MODE| 1 dB/dt, 2 B field (both averaged over the turn-off ramp
//           RAMP_LEN), 3 quasi-B (no ramp averaging; the response at every
//           time from TIMES(NT) on)
//   NCX     X components modelled when |NCX| = 1, else 0; NCY likewise for Y
//   TIMES   delay times, s
//   TXI     transmitter current (the total-field anomaly only)
//   KCOMP   4: two-point difference, the response at (x0, y0) minus the one
//           at (x0 - TMI(1), y0 - TMI(2)), without Z when NCX or NCY is -1;
//           other values: one point
//   TMI     mode vector (4 values; needed for KCOMP 4 and outputs 17, 18),
//           or nullptr
// Outputs (each may be nullptr; value and derivative come as pairs):
//   C_B, C_BDC        |B| and d|B|/dsigma, times UNIT_MULT            (9, 10)
//   C_Q, C_QDC        |quasi-B| and its derivative (|MODE| 3 only):    (11, 12)
//                     1e12 |sum_{j>=NT} t_j dB/dt(t_j)|
//   C_BDT, C_BDTDC    |dB/dt| and its derivative, times RESP_NORM 1e6  (13, 14)
//   C_BXDT, C_BXDTDC  X dB/dt and its derivative, times RESP_NORM 1e6 (15, 16)
//   C_BS, C_BSDC      total-field anomaly (|G| - TMI(4)) 1000 / TXI of  (17, 18)
//                     G = B UNIT_MULT TXI / 1000 + TMI(4) TMI(1..3), and its
//                     derivative
// Which outputs are present decides what is computed (B components for 9 or
// 17, X dB/dt for 15, 13 or 11, Y and Z dB/dt for 13 or 11).
//
// Turn-off ramp of length r (|MODE| 1 and 2), t = TIMES(NT), window
// [t - r/2, t + r/2]:
//  - window after switch-off: the step-off response averaged over the window
//    by the trapezoid rule: one point at t when r < (t - r/2)/10, three when
//    r < (t - r/2)/3, else nint(r/(t - r/2)) + 3, at most 1001;
//  - window starting at or before switch-off, t > 0: while the current is
//    on the field is the loop's static field (vertical only at the surface)
//    and dB/dt is 0; the window mean is that share of the static field plus
//    the mean of the step-off response over the part after switch-off;
//  - t <= 0: every output 0.
// A zero magnitude gives a derivative of 0; TXI = 0 gives an anomaly and
// derivative of 0.  A conductivity that is not a finite positive number gives
// every output 0.  Changes no module state except QROMB_IERR / QROMB_MSG.
void S_HALFSPACE(int NT, int MODE, int NCX, int NCY, FortranView1<const double> TIMES, double TXI,
                 int KCOMP, const double* TMI, double* C_B, double* C_BDC, double* C_Q,
                 double* C_QDC, double* C_BDT, double* C_BDTDC, double* C_BXDT, double* C_BXDTDC,
                 double* C_BS, double* C_BSDC);

// S_QUASIB: Q(i) = sum over j = i..n of T(j) 1e6 V(j), i = 1..n (T, V, Q of
// equal length n).
void S_QUASIB(FortranView1<const double> T, FortranView1<const double> V, FortranView1<double> Q);

// The X, Y, Z components of the model at one time, in T/A (B) and T/s/A
// (dB/dt), and their conductivity derivatives.
struct FieldComponents {
  double bx = 0.0, by = 0.0, bz = 0.0;
  double bxdc = 0.0, bydc = 0.0, bzdc = 0.0;
  double bxdt = 0.0, bydt = 0.0, bzdt = 0.0;  // minus the time derivative of B
  double bxdtdc = 0.0, bydtdc = 0.0, bzdtdc = 0.0;
};

// Which components one evaluation computes.
struct ComponentRequest {
  bool b = false;     // B components and derivatives
  bool xdt = false;   // X dB/dt and derivative
  bool yzdt = false;  // Y and Z dB/dt and derivatives
};

// The components that S_HALFSPACE combines for |MODE| 1 and 2 (with the
// ramp rule, both passes of KCOMP 4, X / Y / Z selection by NCX, NCY,
// KCOMP) at delay t, from the module state.  Components not requested or not
// modelled are 0.
FieldComponents halfspace_components(double t, int NCX, int NCY, int KCOMP, const double* TMI,
                                     ComponentRequest want);

}  // namespace varn::emrec
