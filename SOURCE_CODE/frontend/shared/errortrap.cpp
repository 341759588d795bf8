// Reporting a coded error through whichever error report the program has.
#include "frontend/shared/errortrap.hpp"

#include "base/errorstringlist.hpp"
#include "frontend/shared/console.hpp"

namespace varn::frontend {

void trap_error(ErrorReport& report, int code) {
  report.trap(code, ERRORSTRINGLIST(code));
  stop(kExitError);
}

}  // namespace varn::frontend
