// The read-error report of the input reader (its other console lines are
// those of every program, console.hpp).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>

#include "fortio/fortran_format.hpp"
#include "frontend/shared/console.hpp"

namespace varn::frontend {

// A read failure in the input file ends the run at once, without pause,
// error code or report file.  The report goes to standard error:
//   >>>>> READ ERROR in line <line_number> of the input file (<line_kind>)
//         expected: <expected>
//         found   : <found>
//   ##### Varn ABORTED: input file cannot be read #####
// and the exit status is 1.
[[noreturn]] void read_failure(int line_number, std::string_view line_kind,
                               std::string_view expected, std::string_view found);

// What a free-format read found at `pos` of `text` when it needed a value:
// the next item between double quotes, or "end of line" when nothing but
// separators is left.
std::string found_at(std::string_view text, std::size_t pos);

// What the report adds after a value found (found_at) whose real notation is
// beyond the range of the type it is read into, e.g.
//   found   : "1e39" (out of range of single precision: magnitude above 3.4E+38)
template <class T>
constexpr std::string_view out_of_range_note() {
  static_assert(std::is_same_v<T, float> || std::is_same_v<T, double>);
  if constexpr (std::is_same_v<T, float>) {
    return " (out of range of single precision: magnitude above 3.4E+38)";
  } else {
    return " (out of range of double precision: magnitude above 1.8E+308)";
  }
}

}  // namespace varn::frontend
