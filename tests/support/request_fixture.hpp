// Owns every array of a processing request with its declared extents, so a
// test can fill a line, build the ProcessingRequest (or call VARN_DLL through
// the C interface) and read the results.  Heap-allocate it: it is ~6 MB.
#pragma once

#include <cstring>
#include <memory>

#include "base/constants.hpp"
#include "base/fortran_view.hpp"
#include "core/processing_request.hpp"
#include "varn_dll.h"

namespace varn::test_support {

struct RequestArrays {
  static constexpr int S = MAX_STATIONS, C = MAX_CHANNELS;

  int NTIMMAX = 0;
  FortranArray1<float, C> TIMES_INVARN, CHW_IN;
  int NSTN = 0;
  FortranArray1<int, S> NCHNLX, NCHNLY, NCHNLZ, NTXVERTEX, NRXPOINT;
  FortranArray2<float, S, N_LOOP_VERTICES> TXX, TXY;
  FortranArray1<float, S> RXX, RXY;
  FortranArray2<float, S, C> VX_DATA, VY_DATA, VZ_DATA;
  int NCX = 0, NCY = 0, ISURV = 1;
  FortranArray1<double, S> TXCURRENT;
  float RXAREA = 1.0f, PCERR = 1.0f, PERT = 0.5f, TOL = 1.0e-4f, CUTOFF = 0.0f;
  int ITMAX = 20;
  float SIG_ST = 0.01f;
  FortranArray1<float, S> MINDELTA;
  int INST = 0, NOPULS = 1;
  float OFFTIM = 0.0f;
  int ISHARP = 0, NUM_SPLIT = -999999, NCSFAIL = 0, IDAT = -1, IMODE = 2,
      IEDIT = 0, TXTURNS = 1, RXTURNS = 1;
  float ROFF = 0.0f;
  FortranArray1<float, 4> AUXVEC;
  float XOFF = 0.0f, YOFF = 0.0f;
  FortranArray2<float, S, C> COND_OUT, DEP_OUT, TIM_OUT;
  FortranArray1<int, S> NTOT_OUT;
  FortranArray2<float, S, 2> COORDEN, MIDPT;
  FortranArray2<float, S, N_CRIT> CRIT_TAU;
  int IERR = 0;
  char ERRORSTRING[ERRORSTRING_LEN];

  RequestArrays() {
    NTXVERTEX.fill(4);
    NRXPOINT.fill(1);
    std::memset(ERRORSTRING, '#', sizeof ERRORSTRING);
  }

  // The request as the stages see it (views into this object).
  core::ProcessingRequest request() {
    return core::ProcessingRequest{
        .NTIMMAX = NTIMMAX,
        .TIMES_INVARN = {TIMES_INVARN.data(), C},
        .CHW_IN = {CHW_IN.data(), C},
        .NSTN = NSTN,
        .NCHNLX = NCHNLX.view(), .NCHNLY = NCHNLY.view(), .NCHNLZ = NCHNLZ.view(),
        .NTXVERTEX = {NTXVERTEX.data(), S},
        .TXX = TXX.view(), .TXY = TXY.view(),
        .NRXPOINT = {NRXPOINT.data(), S},
        .RXX = RXX.view(), .RXY = RXY.view(),
        .VX_DATA = VX_DATA.view(), .VY_DATA = VY_DATA.view(), .VZ_DATA = VZ_DATA.view(),
        .NCX = NCX, .NCY = NCY, .ISURV = ISURV,
        .TXCURRENT = {TXCURRENT.data(), S},
        .RXAREA = RXAREA, .PCERR = PCERR, .PERT = PERT, .TOL = TOL, .CUTOFF = CUTOFF,
        .ITMAX = ITMAX, .SIG_ST = SIG_ST,
        .MINDELTA = {MINDELTA.data(), S},
        .INST = INST, .NOPULS = NOPULS, .OFFTIM = OFFTIM,
        .ISHARP = ISHARP, .NUM_SPLIT = NUM_SPLIT, .NCSFAIL = NCSFAIL,
        .IDAT = IDAT, .IMODE = IMODE, .IEDIT = IEDIT,
        .TXTURNS = TXTURNS, .RXTURNS = RXTURNS, .ROFF = ROFF,
        .AUXVEC = AUXVEC.view(), .XOFF = XOFF, .YOFF = YOFF,
        .COND_OUT = COND_OUT.view(), .DEP_OUT = DEP_OUT.view(), .TIM_OUT = TIM_OUT.view(),
        .NTOT_OUT = NTOT_OUT.view(),
        .COORDEN = COORDEN.view(), .MIDPT = MIDPT.view(),
        .CRIT_TAU = CRIT_TAU.view(),
        .IERR = IERR,
    };
  }

  // The whole call through the exported C entry point.
  void call_varn_dll() {
    VARN_DLL(&NTIMMAX, TIMES_INVARN.data(), CHW_IN.data(), &NSTN, NCHNLX.data(),
             NCHNLY.data(), NCHNLZ.data(), NTXVERTEX.data(), TXX.data(), TXY.data(),
             NRXPOINT.data(), RXX.data(), RXY.data(), VX_DATA.data(), VY_DATA.data(),
             VZ_DATA.data(), &NCX, &NCY, &ISURV, TXCURRENT.data(), &RXAREA, &PCERR,
             &PERT, &TOL, &CUTOFF, &ITMAX, &SIG_ST, MINDELTA.data(), &INST, &NOPULS,
             &OFFTIM, &ISHARP, &NUM_SPLIT, &NCSFAIL, &IDAT, &IMODE, &IEDIT, &TXTURNS,
             &RXTURNS, &ROFF, AUXVEC.data(), &XOFF, &YOFF, COND_OUT.data(),
             DEP_OUT.data(), TIM_OUT.data(), NTOT_OUT.data(), COORDEN.data(),
             MIDPT.data(), CRIT_TAU.data(), &IERR, ERRORSTRING, ERRORSTRING_LEN);
  }

  // A square fixed loop (side `side` m, first side running east from
  // (x0, y0)) for stations 1..n.
  void set_fixed_loop(int n, float x0, float y0, float side) {
    for (int i = 1; i <= n; ++i) {
      TXX(i, 1) = x0;        TXY(i, 1) = y0;
      TXX(i, 2) = x0 + side; TXY(i, 2) = y0;
      TXX(i, 3) = x0 + side; TXY(i, 3) = y0 + side;
      TXX(i, 4) = x0;        TXY(i, 4) = y0 + side;
    }
  }
};

inline std::unique_ptr<RequestArrays> make_request_arrays() {
  return std::make_unique<RequestArrays>();
}

// Whether an output time t (ms) is one of the line's gate times: a point
// fitted at a channel, not a critical point placed between channels.
inline bool at_gate_time(const RequestArrays& a, float t) {
  for (int k = 1; k <= a.NTIMMAX; ++k) {
    if (a.TIMES_INVARN(k) == t) return true;
  }
  return false;
}

}  // namespace varn::test_support
