// Internal inconsistency of the processing: a precondition that the code
// itself should have guaranteed does not hold.  It is never the user's input
// (input is checked at the reader and the entry point).  The exception
// carries where it was raised; the C shell of the library maps it to error
// 22 so that nothing escapes into a C caller.
#pragma once

#include <source_location>
#include <stdexcept>
#include <string>

namespace varn {

class InternalError : public std::logic_error {
 public:
  explicit InternalError(const std::string& what,
                         std::source_location where = std::source_location::current())
      : std::logic_error(std::string(where.file_name()) + ":" + std::to_string(where.line()) +
                         " (" + where.function_name() + "): " + what),
        where_(where) {}
  const std::source_location& where() const { return where_; }

 private:
  std::source_location where_;
};

}  // namespace varn

// A stated precondition (array extents, counts), checked in the debug and
// sanitizer builds; release builds trust the caller, whose input the entry
// point has already checked.
#if defined(VARN_BOUNDS_CHECK)
#define VARN_EXPECTS(cond)                                                 \
  do {                                                                     \
    if (!(cond)) throw ::varn::InternalError("precondition failed: " #cond); \
  } while (0)
#else
#define VARN_EXPECTS(cond) ((void)0)
#endif
