// Machine constants of IEEE 754 arithmetic, in the form the linear-programming
// solver's library has always offered them: the machine epsilon, the smallest
// normal and the largest finite number of each precision, the natural
// logarithm of the epsilon, and the range of arguments the exponential takes
// without overflow or underflow to below the smallest normal.
//
// The values are literals rather than expressions of <limits> so that they are
// the same on every platform and readable here; the tests compare them with
// std::numeric_limits.  The solver uses only DPMPAR(3), as the "infinite"
// start of its minimum searches.
#pragma once

namespace varn::simplex {

// Single precision.  I = 1: epsilon 2^-23; I = 2: smallest normal 2^-126;
// I = 3: largest finite.  Any other I: 0.
float SPMPAR(int I);

// ln(2^-23): the natural logarithm of the single-precision epsilon.
float EPSLN();

// L = 0: the largest x for which exp(x) is finite in single precision,
// ln(largest finite); any other L: the most negative x for which exp(x) is
// still a normal number, ln(smallest normal).
float EXPARG(int L);

// Double precision.  I = 1: epsilon 2^-52; I = 2: smallest normal 2^-1022;
// I = 3: largest finite.  Any other I: 0.
double DPMPAR(int I);

// ln(2^-52): the natural logarithm of the double-precision epsilon.
double DEPSLN();

// As EXPARG, in double precision.
double DXPARG(int L);

}  // namespace varn::simplex
