// Alternative sharpening of one station's conductivity-depth profile
// (ISHARP 11): a gradient sharpening that also keeps the depths of
// neighbouring stations consistent along the line.
//
// For one station the depths are rescaled with the conductivity contrast,
// shifted so that the shallowest point keeps its depth, thinned to points
// more than 1 % deeper than the last kept one; each conductivity moves along
// its forward depth gradient, a three-point running mean smooths the result,
// the depths are scaled by 0.75 and a depth shift carried from station to
// station is added.
#pragma once

#include "base/fortran_view.hpp"

namespace varn::core {

// Running mean in place.  NW is made odd (an even value is increased by 1 and
// written back); each V(i), i = I1..I2, becomes the mean of the NW values
// around it, all taken from V before smoothing, with V extended at both ends
// of the whole array (elements 1 and N) by odd reflection:
// V(1 - m) = 2 V(1) - V(1 + m), V(N + m) = 2 V(N) - V(N - m).
// Nothing happens when I2 < I1.
// Preconditions: NW >= 1, 1 <= I1, I2 <= N <= V's extent, NW / 2 < N.
void RAV(FortranView1<double> V, int& NW, int I1, int I2, int N);

// The line state that one station leaves for the next.
inline constexpr int kNoPreviousStation = 2000;  // IMIN1 before the first station
inline constexpr int kLinkTableSize = 51;        // VALSMISC2 entries

// On entry: Z(1..NPTS) depths (m), SIG(1..NPTS) conductivities (mS/m);
//           IMIN1, VALSMISC2(1..51) and SHIFT as the previous station of
//           the line left them (kNoPreviousStation, all SHARP_FILL and 0.0
//           before the first).
// On exit:  ZD(1..NOUT), SIGD(1..NOUT) the sharpened profile, one entry per
//           input position up to NOUT (the input position of the last point
//           returned); a dropped point shows SHARP_FILL.  Entry NOUT + 1 is
//           simply the next entry.  IMIN1, VALSMISC2 and SHIFT hold this
//           station's state for the next.  Z and SIG are changed (work).
//           No usable point before the last input point: NOUT = 0, ZD and
//           SIGD all SHARP_FILL, line state unchanged.
// Preconditions: 1 <= ISTART, NPTS <= the extents of the four arrays,
// VALSMISC2 of 51 entries.
// Trace: the kept points go to kSharpeningTraceUnit (19).
void SHARP2_ALT(FortranView1<double> Z, FortranView1<double> SIG, int ISTART, int NPTS,
                FortranView1<double> ZD, FortranView1<double> SIGD, int& NOUT, int& IMIN1,
                FortranView1<double> VALSMISC2, double& SHIFT);

}  // namespace varn::core
