// Loop frame, station geometry and plotting midpoints.
//
// The halfspace models describe a rectangular loop whose sides run along the
// x and y axes of its own frame.  The whole line is shifted and turned so that
// station 1's first vertex is the origin and its first loop side lies along
// x; station 1's loop then gives the centre and extents used by all stages.
#pragma once

#include "core/core_work.hpp"
#include "core/mode_plan.hpp"
#include "core/processing_request.hpp"

namespace varn::core {

// Midpoint between each station's loop centre (mid-range of its own vertices,
// input frame) and its receiver COORD(i, 1..2).  Writes MIDPT(i, 1..2) for
// i = 1..NSTN and nothing else.
void FIND_MIDPT(int NSTN, FortranView2<const float> TXX, FortranView2<const float> TXY,
                FortranView2<const float> COORD, FortranView2<float> MIDPT);

// Geometry stage of the processing call.
//
// On entry TXX, TXY, RXX, RXY hold the coordinates as passed.
// On exit  COORDEN holds the receivers as passed, MIDPT the midpoints,
//          TXX, TXY, RXX, RXY and w.COORD the coordinates in station 1's loop
//          frame; AUXVEC(1..2) is turned with the frame when it carries the
//          ambient-field direction (IMODE 3), and AUXVEC(3..4) holds the loop
//          extents when it carries the Infinitem geometry (IMODE 4).
// Returns the loop centre, extents, station 1's receiver offset and IDIR.
LineGeometry set_up_loop_frame(ProcessingRequest& r, CoreWorkArrays& w, AuxVector aux);

}  // namespace varn::core
