// Conversion of the apparent conductivities of one station's gates to
// depths.
//
// Loop data: the depth read off the normalised depth curve of the core
// (base/depth_curve.hpp) for the gate's normalised time, or for B-field
// data with a turn-off ramp longer than 0.4 ms the diffusion depth with a
// ramp correction.  Infinitem data (KCOMP 4): the depth at which the
// horizontal electric field of a halfspace, driven by two source points on
// the line, peaks (dB/dt) or changes sign (other data), by a Hankel
// transform with the filter of hankel_j0.hpp.
#pragma once

#include <array>

#include "base/fortran_view.hpp"

namespace varn::emrec {

// S_DEPTHCONV: depths of the gates whose conductivity ASIG(i) (S/m) is above
// 1e-6; the other elements of DEPTH keep the caller's values.
//
//   MODE    |MODE| 1 dB/dt, 2 B field, 3 quasi-B
//   STN     station, ICH0 gate number of the first element (trace output only)
//   RAMP    turn-off ramp length, s
//   TIMES   gate times, s (shifted by half the ramp)
//   KCOMP   4: the electric-field depth search; TMI its geometry (receiver
//           offsets 1, 2 and loop extents 3, 4, m)
// Reads HALF_X, HALF_Y (loop) and WJ0 (BLOCKDATA2 must have run for KCOMP 4).
//
// A gate whose ramp window starts at or before switch-off (TIMES(i) <=
// RAMP/2) is converted as the step response at TIMES(i), that is as for an
// abrupt switch-off, and gets no depth when TIMES(i) <= 0.  A depth that does
// not come out finite (a loop without area) is not set.  The electric-field
// search writes its warnings (no peak in the depth range, Hankel accuracy not
// reached) to numbered output 2.
void S_DEPTHCONV(int MODE, int STN, int ICH0, float RAMP, FortranView1<const double> TIMES,
                 FortranView1<const float> ASIG, FortranView1<float> DEPTH, int KCOMP,
                 const std::array<double, 4>& TMI);

namespace depthconv_detail {

// The horizontal electric field of one source point at normalised distance
// P and depth Z (the Hankel transform of the search), for |MODE| 1 (dB/dt)
// or other data; accuracy warnings go to numbered output 2.
double hankel_field(int MODE, double P, double Z);

}  // namespace depthconv_detail
}  // namespace varn::emrec
