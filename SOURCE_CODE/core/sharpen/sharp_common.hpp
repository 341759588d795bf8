// Values shared by the three sharpenings of a conductivity-depth profile.
#pragma once

#include <climits>

#include "base/constants.hpp"

namespace varn::core {

// The largest conductivity a sharpened profile carries, mS/m (10 S/m, above
// any rock but massive sulphide or graphite).  Larger values are capped
// before sharpening and sharpened values beyond it are capped or removed.
inline constexpr double kSharpCondMax = 10000.0;

// A profile entry holds SHARP_FILL when its value, four times negated and
// rounded to the nearest integer, is 3997 (-999.25 x -4).  Decided in
// floating point: the value may be anything, and only values in
// [-999.375, -999.125) round there.
inline bool is_sharp_fill(double v) {
  const double x = -4.0 * v;
  return x >= 3996.5 && x < 3997.5;
}

// Counts one more station for a caller's counter without passing the
// largest 32-bit integer.
inline void count_station(int& counter) {
  if (counter < INT_MAX) ++counter;
}

}  // namespace varn::core
