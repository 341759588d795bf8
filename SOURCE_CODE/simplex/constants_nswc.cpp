/*
 * Hands out fixed IEEE 754 limits through numbered selectors: SPMPAR and DPMPAR map I = 1, 2, 3 to
 * epsilon, smallest normal and largest finite value, EPSLN and DEPSLN give the log of epsilon, and
 * EXPARG and DXPARG give the exponential's safe argument range. The literals live in an anonymous
 * namespace, so only these functions reach them.
 */
#include "simplex/constants_nswc.hpp"

namespace varn::simplex {

namespace {

inline constexpr float kFloatEpsilon = 1.1920929e-7f;        // 2^-23
inline constexpr float kFloatSmallestNormal = 1.1754944e-38f;  // 2^-126
inline constexpr float kFloatLargest = 3.4028235e38f;        // (2 - 2^-23) 2^127
inline constexpr float kFloatLnEpsilon = -15.942385f;        // ln 2^-23
inline constexpr float kFloatExpMax = 88.72284f;             // ln of the largest float
inline constexpr float kFloatExpMin = -87.33655f;            // ln 2^-126

inline constexpr double kDoubleEpsilon = 2.220446049250313e-16;          // 2^-52
inline constexpr double kDoubleSmallestNormal = 2.2250738585072014e-308;  // 2^-1022
inline constexpr double kDoubleLargest = 1.7976931348623157e308;         // (2 - 2^-52) 2^1023
inline constexpr double kDoubleLnEpsilon = -36.04365338911715;           // ln 2^-52
inline constexpr double kDoubleExpMax = 709.782712893384;                // ln of the largest double
inline constexpr double kDoubleExpMin = -708.3964185322641;              // ln 2^-1022

}  // namespace

float SPMPAR(int I) {
  switch (I) {
    case 1: return kFloatEpsilon;
    case 2: return kFloatSmallestNormal;
    case 3: return kFloatLargest;
    // Selectors outside 1..3, such as 0 or 4, give 0 rather than an error.
    default: return 0.0f;
  }
}

float EPSLN() { return kFloatLnEpsilon; }

// Only L == 0 picks the upper bound, so EXPARG(1) and EXPARG(-1) both give -87.33655.
float EXPARG(int L) { return L == 0 ? kFloatExpMax : kFloatExpMin; }

double DPMPAR(int I) {
  switch (I) {
    case 1: return kDoubleEpsilon;
    case 2: return kDoubleSmallestNormal;
    case 3: return kDoubleLargest;
    default: return 0.0;
  }
}

double DEPSLN() { return kDoubleLnEpsilon; }

double DXPARG(int L) { return L == 0 ? kDoubleExpMax : kDoubleExpMin; }

}  // namespace varn::simplex
