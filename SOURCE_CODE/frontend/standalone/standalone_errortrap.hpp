// The standalone program's body of the error report: report files
// "VARN.ERR" and "VARN.INFO", a console line and a pause, and for errors the
// end of the run.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "frontend/shared/errortrap.hpp"
#include "frontend/shared/run_files.hpp"

namespace varn::frontend {

// Report files of the standalone program: kErrorReportFile ("VARN.ERR") and
// kInfoReportFile ("VARN.INFO"), in the list of every run's files.
inline constexpr int kReportUnit = 9;

// The standalone program's error report.
//   code 0          : nothing.
//   code 90 or more : "VARN.INFO" (code line, message line), the console line
//                     "Varn paused on warning : see VARN.INFO file." and an
//                     empty line, a pause; returns.
//   any other code  : "VARN.ERR" likewise, "Varn stopped on error." and an
//                     empty line, a pause, stop with exit status 1.
// Each report rewrites its file from the start.  The files are written in
// `directory` (empty: the current directory, as the program does).  A report
// file that cannot be opened (a missing folder, no write permission) or
// that opens but cannot be written (a full disk) is said on standard error,
// "input/output error: cannot open report file "<path>" for writing:
// <reason>" or "input/output error: cannot write report file "<path>":
// <reason>", and the report goes on as above: a warning returns, an error
// ends the run.
class StandaloneErrorReport final : public ErrorReport {
 public:
  explicit StandaloneErrorReport(std::string directory = {})
      : directory_(std::move(directory)) {}
  void trap(int IERR, std::string_view ERRORSTRING) override;

 private:
  std::string directory_;
};

// ERRORTRAP of the standalone program: StandaloneErrorReport{}.trap(...),
// report files in the current directory.
void ERRORTRAP(int IERR, std::string_view ERRORSTRING);

}  // namespace varn::frontend
