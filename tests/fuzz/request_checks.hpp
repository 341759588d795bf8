// Checks on a processing request that the fuzz targets and the hostile-input
// tests share: whether the counts lie within the fixed extents, filling the
// elements outside the declared counts, and comparing two calls' results
// within the counts.
#pragma once

#include <string>

#include "support/request_fixture.hpp"

namespace varn::fuzz {

using test_support::RequestArrays;

// True when 0 <= NSTN <= 1000 and every channel count of stations 1..NSTN
// lies in 0..200: the call then reaches the processing, whose arrays the
// counts index.
bool counts_within_extents(const RequestArrays& a);

// Fills every element that a call has no business reading with `value` (the
// integer arrays with `int_value`): the stations after NSTN in every station
// array, the channels after each station's count in the channel values, the
// channel times and widths after the largest count, and every output array.
// Needs counts_within_extents(a).
void pad_beyond_counts(RequestArrays& a, float value, int int_value);

// Compares the results of two calls of the same request, made with different
// padding, within the counts: the code and message, the mode, the failure
// count, and for stations 1..NSTN the channel counts, the culled channel
// values, the rotated geometry, the positions, the critical times and the
// sounding points (with the C-sharpening trailer).  Floats are compared bit
// for bit.  Returns an empty text when they agree, else the first difference.
std::string compare_within_counts(const RequestArrays& x, const RequestArrays& y);

// The first point 1..NTOT_OUT(i) of a station 1..NSTN whose conductivity,
// depth or time is not a finite number, as a text; empty when there is none.
std::string non_finite_point(const RequestArrays& a);

}  // namespace varn::fuzz
