// Conductivity estimation for Z data (conventional Z component, and UTEM
// data, which the core processes as mode 2).
//
// A halfspace response is not monotonic in conductivity: the same value is
// reached once on each side of the conductivity at which its derivative
// vanishes.  Every channel is therefore fitted twice, one branch started on
// each side of the station's critical normalised times, and both candidates
// are kept with their fit status for the editors.  Coincident-loop surveys
// (ISURV 4, cs.fit.coincident_loop) use the closed-form late-time estimate
// APC_COIN instead; UTEM data (cs.fit.every_pulse_flips) sum the pulse train
// with a sign flip after every pulse.
#pragma once

#include "core/core_work.hpp"
#include "core/processing_request.hpp"

namespace varn::core {

// On exit: w.SIG1, w.SIG2 (conductivity S/m, tau, modelled value, its
// derivative) and w.IFLAG for channels 1..NCHNLZ(i) of every station (a fit
// that stalled, its step below TOL, is recorded as fitted); with
// INST 0 every entry of w.CHW is 0.0.  Returns 0, or 1 / 2 when no start
// rule of the second branch applies to a channel (the arrays then keep what
// was written so far; later stations keep the entry reset).  Stations run
// on worker_thread_count() threads with the outcome of the loop in station
// order.
int GET_CON2(const ProcessingRequest& r, CoreWorkArrays& w, const LineGeometry& g,
             const CallScalars& cs);

// Closed-form coincident-loop estimate for the channels 1..N of station i.
void APC_COIN(int i, int N, FortranView1<const float> VOBS, float XLEN, float YLEN,
              CoreWorkArrays& w, float CUTOFF);

}  // namespace varn::core
