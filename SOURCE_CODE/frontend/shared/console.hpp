// Console lines, pause and stop of the console programs.
//
// A console line is one free-format record on standard output (a text
// written alone starts with the free format's blank).
//
// A pause writes a one-line prompt on standard output and reads one line (or
// end of input) from standard input; what it reads is discarded, never run.
// A stop ends the run: it throws RunStopped, which the program's main()
// catches and turns into the process exit status (0 for a normal end, 1 after
// an error).  Nothing in the processing library pauses or stops.
#pragma once

#include <string_view>

#include "fortio/fortran_format.hpp"

namespace varn::frontend {

struct RunStopped {
  int exit_status;
};

inline constexpr int kExitOk = 0;
inline constexpr int kExitError = 1;

// The rule of 54 dashes written above and below the message block of an
// error that stops the run.
inline constexpr std::string_view kMessageRule =
    "------------------------------------------------------";
static_assert(kMessageRule.size() == 54);

// One free-format line on standard output.
void say(std::string_view text);
void say(const fortio::ListWrite& record);
// An empty line (a free-format write without items).
void say_blank();

void pause();

// Ends the run with `exit_status`; the text, when given, goes to standard
// error as one line first.
[[noreturn]] void stop(int exit_status = kExitError);
[[noreturn]] void stop(std::string_view text, int exit_status = kExitError);

// The end of an uncoded stop: the message block has been written; pause,
// then end the run with exit status 1.
[[noreturn]] void pause_and_stop();

}  // namespace varn::frontend
