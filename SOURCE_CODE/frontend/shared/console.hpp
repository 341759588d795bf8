// Pause and stop of the console programs.
//
// A pause writes a one-line prompt on standard output and reads one line (or
// end of input) from standard input; what it reads is discarded, never run.
// A stop ends the run: it throws RunStopped, which the program's main()
// catches and turns into the process exit status (0 for a normal end, 1 after
// an error).  Nothing in the processing library pauses or stops.
#pragma once

#include <string_view>

namespace varn::frontend {

struct RunStopped {
  int exit_status;
};

inline constexpr int kExitOk = 0;
inline constexpr int kExitError = 1;

void pause();

// Ends the run with `exit_status`; the text, when given, goes to standard
// error as one line first.
[[noreturn]] void stop(int exit_status = kExitError);
[[noreturn]] void stop(std::string_view text, int exit_status = kExitError);

}  // namespace varn::frontend
