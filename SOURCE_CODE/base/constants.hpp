// Fixed extents, sentinels and physical constants shared by the core and the
// front ends.
#pragma once

namespace varn {

// Fixed extents of the processing request and of the core's work arrays.
inline constexpr int MAX_STATIONS = 1000;    // stations per component
inline constexpr int MAX_CHANNELS = 200;     // channels (gates) per station
inline constexpr int N_LOOP_VERTICES = 4;    // transmitter loop vertices
inline constexpr int N_TAU = 201;            // normalised-time grid, -5..5 step 0.05
inline constexpr int N_CRIT = 3;             // critical times per station
inline constexpr int N_WT = 41;              // gate-integration weights
inline constexpr int ERRORSTRING_LEN = 70;   // one row of the error table
inline constexpr int VERSIONCHAR_LEN = 79;   // version text
inline constexpr int REC_LEN = 2000;         // input-file record buffer
inline constexpr int FILENAME_LEN = 256;

// Bounds of the fit controls, far above any survey's setting.  The fits of a
// channel converge in tens of iterations (ITMAX 20 to 50 is usual); earlier
// transmitter pulses add a decaying tail of which a few pulses, rarely tens,
// are worth modelling.  Each bound caps the work of a call at that many times
// the work of a single iteration or pulse: ITMAX 2^31 would run for days and
// NOPULS near 2^31 would not end.
inline constexpr int MAX_ITMAX = 1000;   // iterations of a conductivity fit
inline constexpr int MAX_NOPULS = 100;   // transmitter pulses superposed

// The largest number of extra splits of a C-sharpened sounding's top layer
// (NUM_SPLIT).  A station's row holds MAX_CHANNELS entries: the sublayers,
// then one entry per point of the sounding up to its last kept point, then
// the sharpening trailer.  Beyond this value not even a sounding of two
// points fits, so the run is capped here; a longer sounding whose kept points
// do not fit beside the sublayers is left unsharpened and reported.
inline constexpr int MAX_NUM_SPLIT_FIT = MAX_CHANNELS - 3;

// Sentinels.
inline constexpr int NULL_VALUE = -9999999;       // missing value in station data
inline constexpr float NULL_REAL = -9999999.0f;   // the same as a real
inline constexpr float NO_CRIT = -9999.0f;        // absent critical time
inline constexpr int ICRIT_NONE = -99999;         // unset critical channel
inline constexpr float ICRIT_NONE_REAL = -99999.0f;
inline constexpr float ZERO_DATA = 1.0e-6f;       // stands in for an exact zero Z value
inline constexpr float SHARP_FILL = -999.25f;     // removed profile points

// ---------------------------------------------------------------------------
// Physical constants.  The processing uses several roundings of mu0 and pi on
// purpose: each stage keeps the value its arithmetic was built and verified
// with, and changing one moves results in the last digits.

// Magnetic constant, H/m.  The analytic halfspace response and the halfspace
// module work in double precision with the full value.
inline constexpr double kMu0 = 1.2566370614359173e-6;
// The normalised-time definitions of the core are single precision and use
// 1.2566371e-6: one unit in the last place above the float nearest 4 pi e-7
// (1.2566370e-6).
inline constexpr float kMu0Single = 1.2566371e-6f;
// mu0 x 1000 as the characteristic curves write it (time in ms): again one
// unit in the last place above the nearest float of 4 pi e-4.
inline constexpr float kMu0MsSingle = 0.0012566372f;
// 2 mu0 in single precision, the scale of the coincident-loop late-time
// voltage.
inline constexpr float kTwoMu0Single = 2.5132742e-6f;
// The halfspace module's depth conversion takes mu0 to twelve significant
// digits.
inline constexpr double kMu0DepthConversion = 1.25663706144e-6;
// pi as the nearest float (3.14159274), used by the single-precision depth
// conversion and the line preparation.
inline constexpr float kPiSingle = 3.1415927f;
// pi rounded to ten decimals, whose square root the halfspace module's depth
// conversion uses as sqrt(pi) (1.7724538509083954, not 1.7724538509055159).
inline constexpr double kPiTenDecimals = 3.1415926536;

// ---------------------------------------------------------------------------
// Start values of the two-branch conductivity fits, in log10 normalised
// time.  The halfspace response changes sign (and its conductivity
// derivative vanishes) at the critical times; a fit started on the wrong side
// of one converges to the other branch.  A branch that must start beyond a
// critical time starts 0.7 decades past it (a factor of five in time, well
// clear of the 0.05-decade resolution of the curves); one that must start
// between two critical times starts halfway between them.  Branch-1 starts
// are limited to 10 S/m, above any ground the method resolves.
inline constexpr float kBranchStartBeyond = 0.7f;
inline constexpr float kBranchStartMidway = 0.5f;
inline constexpr float kBranchStartMaxSigma = 10.0f;  // S/m

}  // namespace varn
