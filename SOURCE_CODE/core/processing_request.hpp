// The processing request of VARN_DLL as the stages see it.
//
// The C entry point receives 52 arguments by address; it unpacks them once
// into this struct of 1-based, column-major views with the declared extents,
// so that the stages index NAME(station, channel) exactly as the algorithms
// are written.  Scalars that the call only reads are copied; the three scalars
// that come back changed (NCSFAIL, IMODE, IERR) are references to the
// caller's variables.
//
// On exit (besides the results): the channel counts, loop and receiver
// coordinates and channel values come back culled / rotated in place, IMODE 5
// comes back as 2, AUXVEC is rotated (IMODE 3) or completed (IMODE 4).
#pragma once

#include "base/constants.hpp"
#include "base/fortran_view.hpp"
#include "core/mode_plan.hpp"

namespace varn::core {

struct ProcessingRequest {
  int NTIMMAX;                          // channel times read (not used by the core)
  FortranView1<const float> TIMES_INVARN;  // (200) channel times, ms
  FortranView1<const float> CHW_IN;        // (200) channel widths, ms
  int NSTN;                             // stations on the line
  FortranView1<int> NCHNLX, NCHNLY, NCHNLZ;  // (1000) channels per station, in-out
  FortranView1<const int> NTXVERTEX;    // (1000) not used
  FortranView2<float> TXX, TXY;         // (1000,4) loop vertices, m; rotated in place
  FortranView1<const int> NRXPOINT;     // (1000) not used
  FortranView1<float> RXX, RXY;         // (1000) receiver, m; rotated in place
  FortranView2<float> VX_DATA, VY_DATA, VZ_DATA;  // (1000,200) channel values, in-out
  int NCX, NCY;                         // horizontal components used
  int ISURV;                            // survey geometry 1..5
  FortranView1<const double> TXCURRENT;  // (1000) transmitter current
  float RXAREA;                         // response scale, m2 (x turns)
  float PCERR, PERT, TOL, CUTOFF;       // fit controls
  int ITMAX;
  float SIG_ST;                         // start conductivity, S/m
  FortranView1<const float> MINDELTA;   // (1000) branch-separation threshold
  int INST, NOPULS;
  float OFFTIM;                         // ms per earlier pulse
  int ISHARP, NUM_SPLIT;
  int& NCSFAIL;                         // in-out: C-sharpening failures
  int IDAT;
  int& IMODE;                           // in-out: 5 comes back as 2
  int IEDIT, TXTURNS, RXTURNS;
  float ROFF;                           // turn-off ramp, ms
  FortranView1<float> AUXVEC;           // (4) in-out
  float XOFF, YOFF;
  FortranView2<float> COND_OUT, DEP_OUT, TIM_OUT;  // (1000,200) results
  FortranView1<int> NTOT_OUT;           // (1000) points per station
  FortranView2<float> COORDEN, MIDPT;   // (1000,2)
  FortranView2<float> CRIT_TAU;         // (1000,3) in-out
  int& IERR;
};

// What the entry point works out once per call and hands to the stages: the
// loop frame of station 1 (LineGeometry), and for the estimators the ramp,
// the data error as passed and the mode plan's options of the fits
// (CallScalars).
struct LineGeometry {
  float XCEN = 0.0f, YCEN = 0.0f;  // loop centre in the loop frame
  float XLEN = 0.0f, YLEN = 0.0f;  // loop extents in the loop frame
  float DXOFF = 0.0f, DYOFF = 0.0f;  // station 1's receiver offset (moving loop)
  int IDIR = 1;                    // 2 when DYOFF > DXOFF, else 1
};

struct CallScalars {
  float RAMP = 0.0f;   // ROFF / 1000, seconds
  float PCERR_IN = 0.0f;
  FitOptions fit;      // ModePlan::fit
};

}  // namespace varn::core
