// Gradient sharpening of one station's conductivity-depth profile (ISHARP 1).
//
// The profile is thinned to points more than 0.1 m apart; each conductivity
// then moves along its local depth gradient in proportion to its depth below
// the first point, so that gradational changes steepen towards the depth
// where they occur; a three-point running mean takes out the noise the
// gradient step amplifies, and only conductivities between 0 and 10000 mS/m
// are kept.  No trailer follows the profile.
#pragma once

#include "base/fortran_view.hpp"

namespace varn::core {

// On entry: Z(1..NPTS) depths (m) and SIG(1..NPTS) conductivities (mS/m) of
//           the profile; points before ISTART and points with a negative
//           depth before the first non-negative one are not used.
// On exit:  ZD(1..NOUT), SIGD(1..NOUT) the sharpened profile, NOUT >= 0
//           (0 when no depth from ISTART on is non-negative);
//           SIG(1..n) holds the thinned, capped conductivities (work);
//           Z is unchanged.
// Preconditions: 1 <= ISTART, NPTS <= the extents of the four arrays.
void SHARP2(FortranView1<double> Z, FortranView1<double> SIG, int ISTART, int NPTS,
            FortranView1<double> ZD, FortranView1<double> SIGD, int& NOUT);

}  // namespace varn::core
