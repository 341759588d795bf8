// Console lines, pause and stop of the console programs.
//
// The pause reads one line through std::cin and discards it.  It never hands
// the line to a command processor: a run with redirected input must neither
// execute the input's lines nor wait at its end, so end of input (or a failed
// input stream) simply ends the pause.
#include "frontend/shared/console.hpp"

#include <iostream>
#include <limits>

namespace varn::frontend {
namespace {
constexpr std::string_view kPausePrompt = " Press Enter to continue.";
}  // namespace

void say(std::string_view text) { say(fortio::ListWrite() << text); }

void say(const fortio::ListWrite& record) { std::cout << record.str() << '\n'; }

void say_blank() { say(fortio::ListWrite()); }

void pause() {
  // Every console line is written whole, so the prompt starts its own line.
  std::cout << kPausePrompt << '\n' << std::flush;
  std::cin.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
}

void stop(int exit_status) { throw RunStopped{exit_status}; }

void pause_and_stop() {
  std::cout.flush();
  pause();
  stop(kExitError);
}

void stop(std::string_view text, int exit_status) {
  std::cerr << text << '\n';  // std::cerr is tied to std::cout: earlier output comes first
  throw RunStopped{exit_status};
}

}  // namespace varn::frontend
