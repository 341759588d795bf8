// The read-error report of the input reader (its other console lines are
// those of every program, console.hpp).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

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

}  // namespace varn::frontend
