#include "core/prepare/geometry.hpp"

#include <algorithm>
#include <cmath>

#include "base/vocabulary.hpp"

namespace varn::core {

void FIND_MIDPT(int NSTN, FortranView2<const float> TXX, FortranView2<const float> TXY,
                FortranView2<const float> COORD, FortranView2<float> MIDPT) {
  for (int i = 1; i <= NSTN; ++i) {
    float xmax = -1.0e15f, xmin = 1.0e15f, ymax = -1.0e15f, ymin = 1.0e15f;
    for (int k = 1; k <= N_LOOP_VERTICES; ++k) {
      if (TXX(i, k) >= xmax) xmax = TXX(i, k);
      if (TXX(i, k) <= xmin) xmin = TXX(i, k);
      if (TXY(i, k) >= ymax) ymax = TXY(i, k);
      if (TXY(i, k) <= ymin) ymin = TXY(i, k);
    }
    // Loop centre as the mid-range of the vertices (not their mean): only a
    // plotting position, independent of the model geometry.
    const float cx = (xmax + xmin) * 0.5f;
    const float cy = (ymax + ymin) * 0.5f;
    MIDPT(i, 1) = (cx + COORD(i, 1)) * 0.5f;
    MIDPT(i, 2) = (cy + COORD(i, 2)) * 0.5f;
  }
}

namespace {

// Shift by (x0, y0), then turn by the angle whose cosine and sine are c, s.
struct FrameTransform {
  float x0, y0, c, s;
  void apply(float& x, float& y) const {
    const float dx = x - x0;
    const float dy = y - y0;
    x = dx * c - dy * s;
    y = dx * s + dy * c;
  }
};

}  // namespace

LineGeometry set_up_loop_frame(ProcessingRequest& r, CoreWorkArrays& w, AuxVector aux) {
  const int NSTN = r.NSTN;
  for (int i = 1; i <= NSTN; ++i) {
    r.COORDEN(i, 1) = r.RXX(i);
    r.COORDEN(i, 2) = r.RXY(i);
  }
  FIND_MIDPT(NSTN, r.TXX, r.TXY, r.COORDEN, r.MIDPT);

  // Frame angle from station 1's first loop side.  Equal first and second
  // vertices give atan2(0, 0) = 0: no turn.
  const float x0 = r.TXX(1, 1);
  const float y0 = r.TXY(1, 1);
  const float theta = std::atan2(r.TXY(1, 2) - y0, r.TXX(1, 2) - x0);
  const FrameTransform frame{x0, y0, std::cos(-theta), std::sin(-theta)};

  // Every station, also a moving loop of another orientation, is shifted by
  // station 1's first vertex and turned by station 1's angle.
  for (int i = 1; i <= NSTN; ++i) {
    for (int k = 1; k <= N_LOOP_VERTICES; ++k) frame.apply(r.TXX(i, k), r.TXY(i, k));
    frame.apply(r.RXX(i), r.RXY(i));
  }
  if (aux == AuxVector::AmbientField) {
    // The ambient-field direction turns with the frame, without shift.
    const float a1 = r.AUXVEC(1);
    const float a2 = r.AUXVEC(2);
    r.AUXVEC(1) = a1 * frame.c - a2 * frame.s;
    r.AUXVEC(2) = a1 * frame.s + a2 * frame.c;
  }
  for (int i = 1; i <= NSTN; ++i) {
    w.COORD(i, 1) = r.RXX(i);
    w.COORD(i, 2) = r.RXY(i);
  }

  // Model geometry from station 1's loop: centre as the mean of the four
  // vertices, extents as the ranges.
  LineGeometry g;
  g.XCEN = (((r.TXX(1, 1) + r.TXX(1, 2)) + r.TXX(1, 3)) + r.TXX(1, 4)) * 0.25f;
  g.YCEN = (((r.TXY(1, 1) + r.TXY(1, 2)) + r.TXY(1, 3)) + r.TXY(1, 4)) * 0.25f;
  const auto range = [](float a, float b, float c, float d) {
    return std::max({a, b, c, d}) - std::min({a, b, c, d});
  };
  g.XLEN = range(r.TXX(1, 1), r.TXX(1, 2), r.TXX(1, 3), r.TXX(1, 4));
  g.YLEN = range(r.TXY(1, 1), r.TXY(1, 2), r.TXY(1, 3), r.TXY(1, 4));
  if (aux == AuxVector::InfinitemDepth) {
    r.AUXVEC(3) = g.XLEN;
    r.AUXVEC(4) = g.YLEN;
  }

  // A moving loop that carries its own receiver keeps station 1's receiver
  // offset for the whole line.
  if (keeps_receiver_offset(r.ISURV)) {
    g.DXOFF = std::fabs(r.RXX(1) - g.XCEN);
    g.DYOFF = std::fabs(r.RXY(1) - g.YCEN);
  } else {
    g.DXOFF = 0.0f;
    g.DYOFF = 0.0f;
  }
  g.IDIR = g.DYOFF > g.DXOFF ? 2 : 1;
  return g;
}

}  // namespace varn::core
