// Source positions and depths from the peaks of the total field along a line.
//
// Over a compact conductor the total field sqrt(Z^2 + H^2), H the along-line
// Hilbert transform of Z, has a single peak above the source whose width
// grows with the source's depth (for a line current at depth z the amplitude
// goes as 1/sqrt(x^2 + z^2)).  Each peak of the total field along the line so
// gives a position and, from the distance w at which the field has fallen to
// half the peak, a depth: 1.06 w, the empirical rule of the source-mapping
// method.
#pragma once

#include "base/constants.hpp"
#include "base/fortran_view.hpp"
#include "frontend/shared/hilbert.hpp"

namespace varn::frontend {

// Peaks held per channel.  A noisy line has more; the first kMaxPeaks along
// the line are kept and the rest ignored.
inline constexpr int kMaxPeaks = 50;

using PeakArray = FortranArray2<float, MAX_CHANNELS, kMaxPeaks>;
using StationCoordinates = FortranArray2<float, MAX_STATIONS, 2>;

// Finds the peaks of the total field of channels 1..NCHMAX along the line and
// the depth of the source under each.
//
// On entry: LINEDIR_SRC 1 or 2, the column of COORDEN that is the position
// along the line; NSTN stations; VZ_DATA the vertical data (null samples
// -9999999) and HDATA their along-line Hilbert transform.
// On exit: X_TOT_MAX all SHARP_FILL and NPEAK all 0, except for channels
// j = 1..NCHMAX: NPEAK(j) peaks (at most kMaxPeaks) with their positions
// X_TOT_MAX(j, 1..NPEAK(j)), midway between the station where the rise to
// the peak ended and the last station before its fall, and their depths
// SDEPTH(j, 1..NPEAK(j)): 1.06 times the half-width of the peak (the mean of
// the two sides when both are found), SHARP_FILL when the total field does
// not fall to half the peak on either side.  SDEPTH beyond NPEAK(j) is not
// written.
//
// A null station repeats the total of the station before it (leading nulls
// take the first valid total), so it never makes a rise or a fall.  A channel
// of null values only has no peak.
void FIND_TOT_MAX(int LINEDIR_SRC, int NSTN, int NCHMAX, const StationCoordinates& COORDEN,
                  const StationChannelArray& VZ_DATA, const StationChannelArray& HDATA,
                  PeakArray& X_TOT_MAX, PeakArray& SDEPTH, FortranArray1<int, MAX_CHANNELS>& NPEAK);

// Index order of X(1..N), largest first: on exit X(IX(1)) >= X(IX(2)) >= ...
// (a bubble sort of the index list, stable for equal values).  Returns 0, or
// 1 when the passes did not settle (values that do not compare).
int ISORT(int N, FortranView1<const float> X, FortranView1<int> IX);

}  // namespace varn::frontend
