// Quasi-B estimation (IMODE 20: quasi-B alone; IMODE 22: the Z value and its
// quasi-B together, cs.fit.with_z).
//
// The culling has turned each station's Z decay (dB/dt) into quasi-B values:
// channel j's quasi-B is the sum over it and every later kept channel of
// time (s) x dB/dt.  For each kept channel one halfspace conductivity is
// sought whose modelled quasi-B (formed the same way, QB_THTL) -- and, in
// IMODE 22, whose modelled Z value -- match the observed ones.  Outside the
// loop a start search first moves each channel's start along the normalised
// time axis until the modelled quasi-B has the observed sign.
#pragma once

#include "core/core_work.hpp"
#include "core/processing_request.hpp"
#include "core/estimate/apc_inv2.hpp"

namespace varn::core {

// Further fit states of the quasi-B and in-line estimators (with
// kFlagOpen, kFlagFitted and kFlagNoModel, which there means a zero Z model).
inline constexpr int kFlagNoSecondModel = 4;   // zero quasi-B (or in-line) model
inline constexpr int kFlagStartFailed = 5;     // the start search found no start
inline constexpr int kFlagTurningChannel = 7;  // first channel of the sign reversal
inline constexpr int kFlagBetweenCritical = 8;  // tau between the 2nd and 3rd critical tau

// Start search: step in log10 tau, and the most steps away from the second
// critical time.
inline constexpr float kStartSearchStep = 0.1f;
inline constexpr int kStartSearchMaxRetries = 10;

// The request's IDAT is the data type the forward model takes (the caller
// hands dB/dt, -1, for quasi-B data).
// On exit, for channels j = 1..NCHNLZ(i) of every station: SIG1 and SIG2
// planes 1-2 the conductivity and its tau; SIG1 planes 3-4 the modelled Z
// value and its (sign-corrected) derivative, 1.0e-9 in plane 4 in IMODE 20;
// SIG2 planes 3-4 the modelled quasi-B and its derivative (-1.0e33 where never
// evaluated); IFLAG both planes the final state: 1 fitted (within the data
// error, or stalled where settle_stalled_fit counts it as fitted), 0 open,
// 2 stalled in a valley of the misfit away from the data (IMODE 22 only),
// 3 zero Z model, 4 zero quasi-B model, 5 no start found, 7 turning channel,
// 8 tau between the second and third critical taus.  With INST 0 every
// entry of CHW is 0.0.  Returns 0, or 21 at the first station
// when ISURV is 4 or 5 (the arrays then keep the entry reset).  The stations
// run on worker_thread_count() threads, with the results of the loop in
// station order.
int GET_CON2QB(const ProcessingRequest& r, CoreWorkArrays& w, const LineGeometry& g,
               const CallScalars& cs);

}  // namespace varn::core
