// Closed-form transient response of a horizontal rectangular transmitter loop
// lying on a homogeneous halfspace, seen by a receiver on the surface: the
// vertical field B (pT/A) or its time derivative (uV/A for a receiver of area
// SCALE), and the derivative of either with respect to the halfspace
// conductivity.  This is the forward model of the whole processing core.
#pragma once

namespace varn::core {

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
// non-finite argument, SIGMA <= 0) gives RESP = DRESP = 0.  Allocation-free,
// no state.
void HHS_ANALYTIC_SUB2(float XC, float YC, float SX, float SY, float SIGMA, float XR, float YR,
                       float SCALE, float TIME, float& RESP, float& DRESP, int IDUM, int IDAT,
                       float RAMP);

// The corner terms and sums behind HHS_ANALYTIC_SUB2, in double precision.
// A, B are the receiver's offsets from a loop side (A across it, B along it),
// THETA = sqrt(mu0 SIGMA / (4 T)) (1/m), T the delay (s).
namespace hhs_detail {

inline constexpr double kSqrtPi = 1.7724538509055159;
inline constexpr double kTwoPi = 6.283185307179586;
inline constexpr double kFifteenSqrtPi = 26.586807763582737;
inline constexpr double kBScale = 0.05;        // 1e6 mu0 / (8 pi): B-form corner sum to uT/A
inline constexpr double kF1Guard = 0.001;      // m, floor of |B| in the small-|A| form of F1
inline constexpr double kF1RegimeLimit = 1.0;  // m, F1 switches form at |A| = 1
inline constexpr double kGSmallArgument = 0.01;
// Below this |B| THETA, the small-|A| form of F1 is summed from its series.
inline constexpr double kF1SmallBeta = 0.3;
// Below this |A| THETA, G uses its expansion in A THETA (see hhs_analytic.cpp).
inline constexpr double kGSmallAlpha = 0.08;
inline constexpr int kMaxRampPoints = 1001;    // largest trapezoid rule over a ramp
// Nodes of the graded midpoint rule over the part of a ramp window after
// switch-off, for a window that starts at or before t = 0.
inline constexpr int kClippedRampPoints = 128;

// dB/dt corner term.
double F1(double A, double B, double THETA);
// B corner term; 0 for A = 0 (its limit: the term is odd in A).
double G(double A, double B, double THETA);
// Conductivity derivatives of the corner terms (see DZDSIG for the scaling).
double DFDSIG(double A, double B, double THETA, double T);
double DGDSIG(double A, double B, double THETA);

// Signed corner sums.  MUTIND: SCALE/(2 pi SIGMA) S[F1] for |IDAT| = 1, else
// 0.05 S[G].  DZDSIG: SCALE/(2 pi SIGMA) S[DFDSIG] for |IDAT| = 1 (the
// derivative of MUTIND without its 1/SIGMA factor), else 1e6/(2 pi SIGMA)
// S[DGDSIG] (the derivative of MUTIND).
double MUTIND(double XS1, double YS1, double XS2, double YS2, double THETA, double SCALE,
              double SIGMA, int IDAT);
double DZDSIG(double XS1, double YS1, double XS2, double YS2, double THETA, double SCALE,
              double SIGMA, double T, int IDAT);

// B-form MUTIND while the current is on (the limit THETA -> infinity): the
// static field of the loop, corner terms -2B/(A r), 0 for A = 0.
double MUTIND_STATIC(double XS1, double YS1, double XS2, double YS2);

// Points of the trapezoid rule over a ramp window [E, E + RAMP] with E > 0
// and RAMP >= 0: 1 (a single evaluation at the window's centre) when
// RAMP < E/10, 3 when RAMP < E/3, else nint(RAMP/E) + 3, at most 1001.
int ramp_point_count(double E, double RAMP);

}  // namespace hhs_detail
}  // namespace varn::core
