// Along-line Hilbert transform of the vertical data of a survey line.
//
// For a fixed loop, the horizontal in-line field along a line of stations is,
// to a good approximation, the Hilbert transform of the vertical field along
// the same line (the two are the real and imaginary parts of one analytic
// function of position over a two-dimensional source).  The source-mapping
// modes use the transform as an in-line companion of the Z data: the core
// fits it as its in-line component, and the source-depth routine combines it
// with Z into a total field.
#pragma once

#include "base/constants.hpp"
#include "base/fortran_view.hpp"

namespace varn::frontend {

using StationChannelArray = FortranArray2<float, MAX_STATIONS, MAX_CHANNELS>;

// Filter length both programs use.
inline constexpr int kHilbertFilterLength = 11;

// Applies the odd filter 1/k (k = 1..h, h = NFILT/2, sign LOOP_DIR on the
// far side and -LOOP_DIR on the near side of each station) along the stations
// of every channel, channel by channel.
//
// On entry: NFILT the filter length; NSTN stations (at most MAX_STATIONS);
// NCHANARRAY(1..NSTN) the channels per station; VDATA the vertical data, a
// sample being missing when its nearest integer is that of NULL_ or it lies
// below kInvalidBelow; LOOP_DIR +1 or -1.  VDATA is not changed.
// On exit: NFILT = 2*(NFILT/2) + 1, the odd length used (1 for an NFILT
// below 2).  IERR = 1 when NSTN is below that length, and nothing else is
// done; else IERR = 0 and HDATA(i, j) holds the transform for stations
// 1..NSTN and channels 1..M, M the largest NCHANARRAY(i); other elements
// keep their values.  An empty filter (NFILT below 3) gives 0 everywhere.
//
// Missing samples are bridged, channel by channel and for the filter's input
// only: linearly by station index between the nearest readings on either
// side, and with the nearest reading before the first or after the last one.
// A channel without any reading gives 0 at every station.
//
// The line is extended at both ends by odd reflection about the end station
// (2 V(1) - V(1 + m) before the first station, from the bridged samples),
// each reflected sample clipped to the channel's largest reading in
// magnitude, so that the transform does not ring at the ends of a line.
void HILBERT(int& NFILT, int NSTN, const FortranArray1<int, MAX_STATIONS>& NCHANARRAY,
             const StationChannelArray& VDATA, int LOOP_DIR, float NULL_, StationChannelArray& HDATA,
             int& IERR);

}  // namespace varn::frontend
