// Closed-form transient response of a horizontal rectangular transmitter loop
// lying on a homogeneous halfspace, seen by a receiver on the surface: the
// vertical field B (pT/A) or its time derivative (uV/A for a receiver of area
// SCALE), and the derivative of either with respect to the halfspace
// conductivity, for an abrupt or a linearly ramped switch-off.  This is the
// forward model of the whole processing core; its step-off corner sums are
// in hhs_terms.hpp.
#pragma once

#include "core/model/hhs_terms.hpp"

namespace varn::core {

// The geometry of a loop (centre XC, YC, sides SX, SY) and a receiver (XR,
// YR) in the loop frame; finite = false when a coordinate is not finite.
HhsGeometry make_hhs_geometry(float XC, float YC, float SX, float SY, float XR, float YR);

// HHS_ANALYTIC_SUB2: response at one delay time, optionally averaged over a
// linear turn-off ramp.
//
//   XC, YC   loop centre (m, loop frame)         SX, SY  loop sides along x, y (m)
//   SIGMA    halfspace conductivity (S/m)        XR, YR  receiver position (m)
//   SCALE    receiver area of the dB/dt form (m^2); the B form ignores it
//   TIME     delay time (ms)                     RAMP    turn-off ramp length (s)
//   IDUM     not read                            IDAT    |IDAT| = 1: dB/dt, else B
//
// On exit, dB/dt form: RESP = -SCALE dBz/dt (uV/A, positive for a decaying
// field), DRESP = dRESP/dSIGMA.  B form: RESP = Bz (pT/A, positive at the
// loop centre), DRESP = -dRESP/dSIGMA (note the sign).
//
// With a ramp the result is the mean step-off response over delays
// [TIME/1000 - RAMP/2, TIME/1000 + RAMP/2] (seconds).  Delays at or before
// switch-off mean that part of the current is still on: they contribute the
// static field of the loop to B and nothing to dB/dt.  A negative RAMP counts
// as an abrupt switch-off.  A call that cannot describe a halfspace (a
// non-finite argument, SIGMA <= 0) gives RESP = DRESP = 0.  Allocates nothing.
// No state changes a result: the geometry of the last call is kept per
// thread and reused when the next call on that thread has the same loop and
// receiver.
void HHS_ANALYTIC_SUB2(float XC, float YC, float SX, float SY, float SIGMA, float XR, float YR,
                       float SCALE, float TIME, float& RESP, float& DRESP, int IDUM, int IDAT,
                       float RAMP);

// The same for a geometry made by make_hhs_geometry: the same results, bit for
// bit, as the call with the geometry's coordinates.
void HHS_ANALYTIC_SUB2(const HhsGeometry& geo, float SIGMA, float SCALE, float TIME, float& RESP,
                       float& DRESP, int IDAT, float RAMP);

// The switch-off ramp: how many step-off responses the window mean takes.
namespace hhs_detail {

inline constexpr int kMaxRampPoints = 1001;    // largest trapezoid rule over a ramp
// Nodes of the graded midpoint rule over the part of a ramp window after
// switch-off, for a window that starts at or before t = 0.
inline constexpr int kClippedRampPoints = 128;

// Points of the trapezoid rule over a ramp window [E, E + RAMP] with E > 0
// and RAMP >= 0: 1 (a single evaluation at the window's centre) when
// RAMP < E/10, 3 when RAMP < E/3, else nint(RAMP/E) + 3, at most 1001.
int ramp_point_count(double E, double RAMP);

}  // namespace hhs_detail
}  // namespace varn::core
