// Area of a station's transmitter loop from its four vertices.
#pragma once

#include <cmath>

#include "base/constants.hpp"
#include "base/fortran_view.hpp"

namespace varn {

// The shoelace formula in double precision, where the product of two
// single-precision values is exact.  Not a number when a vertex is not one;
// 0 for vertices on one line.
inline double loop_area(FortranView2<const float> TXX, FortranView2<const float> TXY, int station) {
  double twice = 0.0;
  for (int k = 1; k <= N_LOOP_VERTICES; ++k) {
    const int next = k % N_LOOP_VERTICES + 1;
    twice += static_cast<double>(TXX(station, k)) * TXY(station, next) -
             static_cast<double>(TXX(station, next)) * TXY(station, k);
  }
  return 0.5 * std::fabs(twice);
}

}  // namespace varn
