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

// Sentinels.
inline constexpr int NULL_VALUE = -9999999;       // missing value in station data
inline constexpr float NULL_REAL = -9999999.0f;   // the same as a real
inline constexpr float NO_CRIT = -9999.0f;        // absent critical time
inline constexpr int ICRIT_NONE = -99999;         // unset critical channel
inline constexpr float ICRIT_NONE_REAL = -99999.0f;
inline constexpr float ZERO_DATA = 1.0e-6f;       // stands in for an exact zero Z value
inline constexpr float SHARP_FILL = -999.25f;     // removed profile points

// Magnetic constant, H/m.  The analytic halfspace response works in double
// precision with the full value.
inline constexpr double kMu0 = 1.2566370614359173e-6;
// The normalised-time definitions of the core are single precision and use
// 1.2566371e-6: one unit in the last place above the float nearest 4 pi e-7.
inline constexpr float kMu0Single = 1.2566371e-6f;

}  // namespace varn
