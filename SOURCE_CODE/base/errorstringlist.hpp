// Error codes and their fixed 70-character messages.
#pragma once

#include <array>
#include <string_view>

#include "base/constants.hpp"

namespace varn {

inline constexpr int kErrorRows = 100;  // codes 0..99

// Row `code` of the message table: exactly ERRORSTRING_LEN characters,
// blank-padded.  A code outside 0..99 has no row of its own; it yields the
// row of code 22 ("UNKNOWN ERROR").
std::string_view ERRORSTRINGLIST(int code);

// Codes 1..89 are errors, 90..99 warnings, 0 success.
constexpr bool is_error_code(int code) { return code >= 1 && code <= 89; }
constexpr bool is_warning_code(int code) { return code >= 90 && code <= 99; }

// Codes raised by the core.
inline constexpr int IERR_GET_CON2_A = 1;
inline constexpr int IERR_GET_CON2_B = 2;
inline constexpr int IERR_TOO_MANY_STATIONS = 5;
inline constexpr int IERR_TOO_MANY_CHANNELS = 6;
inline constexpr int IERR_IMODE_INVALID = 12;
inline constexpr int IERR_MISSING_DATA = 13;
inline constexpr int IERR_ISHARP_INVALID = 20;
inline constexpr int IERR_ISURV_INVALID = 21;
inline constexpr int IERR_UNKNOWN = 22;
inline constexpr int IERR_GET_CON2B = 29;

}  // namespace varn
