// The interface program's error report: console lines only.
#include "interface/interface_errortrap.hpp"

#include <cstdint>
#include <iostream>

#include "fortio/fortran_format.hpp"
#include "frontend/shared/console.hpp"

namespace varn::iface {
namespace {

using fortio::ListWrite;
using frontend::say;
using frontend::say_blank;

// The lowest code of a warning; codes below it (and above 0) are errors.
constexpr int kFirstWarningCode = 90;

// Writes the code as a 32-bit integer; errors and warnings both show this line.
void number_line(int IERR) { say(ListWrite() << "number : " << static_cast<std::int32_t>(IERR)); }

}  // namespace

void InterfaceErrorReport::trap(int IERR, std::string_view ERRORSTRING) {
  // Zero and negative codes write nothing at all.
  if (IERR <= 0) return;
  say_blank();
  say(kDotLine);
  // Codes 1 to 89 get the abort block, then a pause so the console can be read, then exit status
  // 1.
  if (IERR < kFirstWarningCode) {
    say(">>>>> AN ERROR HAS OCCURRED !");
    number_line(IERR);
    say(ListWrite() << "error  : " << ERRORSTRING);
    say("....................aborting....................");
    say_blank();
    say_blank();
    std::cout.flush();
    frontend::pause();
    frontend::stop(frontend::kExitError);
  }
  say("Warning !");
  number_line(IERR);
  // Code 91 is the only warning that pauses, after the lock-up advice, so the user sees it before
  // the run goes on.
  if (IERR == IERR_LINE_DIRECTION) {
    say(ListWrite() << "error  : " << ERRORSTRING);
    say("THIS MAY LOCK UP THE PROGRAM - ");
    say("     IF SO YOU WILL NEED TO <ctrl-c>.");
    say(kDotLine);
    say_blank();
    std::cout.flush();
    frontend::pause();
    return;
  }
  // Any other warning is labelled as a message and returns without a pause.
  say(ListWrite() << "message: " << ERRORSTRING);
  say(kDotLine);
  say_blank();
  std::cout.flush();
}

void ERRORTRAP(int IERR, std::string_view ERRORSTRING) {
  InterfaceErrorReport().trap(IERR, ERRORSTRING);
}

}  // namespace varn::iface
