// Internal inconsistency of the processing: a precondition that the code
// itself should have guaranteed does not hold.  It is never the user's input
// (input is checked at the reader and the entry point).  The exception
// carries where it was raised; the C shell of the library maps it to error
// 22 so that nothing escapes into a C caller.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <version>

#if defined(__cpp_lib_source_location)
#include <source_location>
#endif

namespace varn {

#if defined(__cpp_lib_source_location)
using SourceLocation = std::source_location;
#else
// Compilers whose standard library offers no std::source_location (clang 14
// with libstdc++, the fuzzing build) take the call site from the builtins
// that std::source_location is made of.
class SourceLocation {
 public:
  static constexpr SourceLocation current(const char* file = __builtin_FILE(),
                                          int line = __builtin_LINE(),
                                          const char* function = __builtin_FUNCTION()) noexcept {
    SourceLocation l;
    l.file_ = file;
    l.line_ = static_cast<std::uint_least32_t>(line);
    l.function_ = function;
    return l;
  }
  constexpr const char* file_name() const noexcept { return file_; }
  constexpr std::uint_least32_t line() const noexcept { return line_; }
  constexpr const char* function_name() const noexcept { return function_; }

 private:
  const char* file_ = "";
  std::uint_least32_t line_ = 0;
  const char* function_ = "";
};
#endif

class InternalError : public std::logic_error {
 public:
  explicit InternalError(const std::string& what,
                         SourceLocation where = SourceLocation::current())
      : std::logic_error(std::string(where.file_name()) + ":" + std::to_string(where.line()) +
                         " (" + where.function_name() + "): " + what),
        where_(where) {}
  const SourceLocation& where() const { return where_; }

 private:
  SourceLocation where_;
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
