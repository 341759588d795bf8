// In-loop B-field estimation for moving-loop surveys (B field, receiver at a
// fixed offset inside the loop, ISURV 2).
//
// Every station of such a survey has the geometry of station 1, and the B
// response of a halfspace depends on time and conductivity only through the
// normalised time tau = t / (mu0 sigma L^2).  The fit therefore needs no
// forward model: the characteristic curves (log10 |B| and log10 |sigma dB/dsigma|
// against log10 tau) are splined once per station and interpolated, and each
// channel runs a damped Newton iteration in conductivity.  Only one branch is
// produced, in SIG1.
#pragma once

#include "core/core_work.hpp"
#include "core/processing_request.hpp"

namespace varn::core {

// Relative misfit at which a channel counts as converged, and the most
// updates of one channel.
inline constexpr float kInLoopBRelativeMisfit = 1.0e-4f;
inline constexpr int kInLoopBMaxUpdates = 20;

// On exit, for channels j = 1..NCHNLZ(i) of every station:
//   SIG1(i,j,1) the conductivity (S/m) of a converged channel, 0 for one that
//               did not converge or whose observed value is below CUTOFF;
//   IFLAG(i,j,1) 1 for a converged channel not below CUTOFF, else 0;
//   every other entry of SIG1, SIG2 and IFLAG 0 (the entry reset); with
//   INST 0 every entry of CHW is 0.0.
// Returns 0, or 29 at the first station when ISURV is not 2 (the arrays then
// keep the entry reset).  NSTN 0 raises no error.  The stations run on
// worker_thread_count() threads, with the results of the loop in station
// order.
int GET_CON2B(const ProcessingRequest& r, CoreWorkArrays& w, const LineGeometry& g,
              const CallScalars& cs);

}  // namespace varn::core
