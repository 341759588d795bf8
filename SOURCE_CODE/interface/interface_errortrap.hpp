// The interface program's body of the error report: a block on the console,
// no report file.  Errors end the run after a pause; the line-direction
// warning pauses, the other warnings only report.
#pragma once

#include <string_view>

#include "frontend/shared/errortrap.hpp"

namespace varn::iface {

// The line that frames every report block: 48 full stops.
inline constexpr std::string_view kDotLine = "................................................";

// The warning that pauses: the line direction could not be found, and the
// soundings of such a line may take very long.
inline constexpr int IERR_LINE_DIRECTION = 91;

// The interface program's error report, all lines free-format on standard
// output:
//   code 0 or less : nothing; returns.
//   code 1..89     : an empty line, the dot line, ">>>>> AN ERROR HAS
//                    OCCURRED !", "number : " with the code, "error  : " with
//                    the message, "....................aborting....................",
//                    two empty lines; a pause; stop with exit status 1.
//   code 91        : an empty line, the dot line, "Warning !", the number
//                    line, "error  : " with the message, the two lock-up
//                    lines, the dot line, an empty line; a pause; returns.
//   other codes of 90 or more: as 91 with "message: " in place of
//                    "error  : ", without the lock-up lines and the pause;
//                    returns.
// ERRORSTRING is written as passed (the 70-character row, trailing blanks
// included).
class InterfaceErrorReport final : public frontend::ErrorReport {
 public:
  void trap(int IERR, std::string_view ERRORSTRING) override;
};

// ERRORTRAP of the interface program: InterfaceErrorReport{}.trap(...).
void ERRORTRAP(int IERR, std::string_view ERRORSTRING);

}  // namespace varn::iface
