// Children of the interface tests: a body or a program run with a
// pseudo-terminal as its console (the way a user runs the dialogues), or a
// program run with its standard input from /dev/null.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace varn::iface::test_support {

struct ChildOutcome {
  int exit_status = -1;  // exit status, or -1 when the child died on a signal
  int signal = 0;        // the signal that ended it (SIGALRM: it hung and was stopped)
  std::string out;       // what it wrote on its console (standard output)
  std::string err;       // standard error
};

// Runs `body` in a child process whose standard input and output are a
// pseudo-terminal, in canonical mode without echo and without output
// processing, so that `out` holds exactly what the child wrote.  `typed` is
// what the user types, written to the terminal as the child reads it: lines
// ended by "\n", and "\x04" (the end-of-file character) at the start of a
// line for the end of input.  Standard error goes to its own capture.  The
// child's current directory is `dir`.  A RunStopped ends the child with its
// exit status, a normal return with 0, any other exception with 98.  A child
// still running after 60 s is killed (a hang shows as SIGALRM).
ChildOutcome run_on_terminal(const std::string& dir, const std::string& typed,
                             const std::function<void()>& body);

// The same for a program: `program` run with `args` on the terminal.
ChildOutcome run_program_on_terminal(const std::string& dir, const std::string& program,
                                     const std::vector<std::string>& args,
                                     const std::string& typed);

// Runs `program` with `args` in `dir`, standard input from /dev/null (every
// pause ends at once), standard output and error captured; killed after 60 s.
ChildOutcome run_program(const std::string& dir, const std::string& program,
                         const std::vector<std::string>& args);

}  // namespace varn::iface::test_support
