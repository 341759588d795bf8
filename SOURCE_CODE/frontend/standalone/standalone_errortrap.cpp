// The standalone program's error report: report file, console line, pause,
// and for errors the end of the run.
#include "frontend/standalone/standalone_errortrap.hpp"

#include <cerrno>
#include <cstdint>
#include <iostream>
#include <string>
#include <system_error>

#include "fortio/fortran_format.hpp"
#include "fortio/numbered_output.hpp"
#include "frontend/shared/console.hpp"

namespace varn::frontend {
namespace {

// The report file holds two records: the code as a free-format integer, then
// the message exactly as passed (trailing blanks included).  A file that
// cannot be opened, or opens but cannot be written, is said on standard
// error and the report goes on: the console already carries the report, and
// a full disk or a folder without write permission must not turn a warning
// into a stop.
void write_report_file(const std::string& path, int IERR,
                       std::string_view ERRORSTRING) {
  errno = 0;
  if (!fortio::open_unit(kReportUnit, path)) {
    const int error = errno != 0 ? errno : EIO;
    std::cerr << "input/output error: cannot open report file \"" << path
              << "\" for writing: " << std::generic_category().message(error) << '\n';
    return;
  }
  try {
    fortio::write_line(kReportUnit,
                       (fortio::ListWrite() << static_cast<std::int32_t>(IERR)).str());
    fortio::write_line(kReportUnit, fortio::Record().A(ERRORSTRING).str());
    fortio::close_unit(kReportUnit);
  } catch (const fortio::OutputError& failure) {  // the unit is closed by then
    std::cerr << "input/output error: cannot write report file \"" << path
              << "\": " << failure.reason() << '\n';
  }
}

void console_line(std::string_view text) {
  std::cout << (fortio::ListWrite() << text).str() << '\n';
}

}  // namespace

void StandaloneErrorReport::trap(int IERR, std::string_view ERRORSTRING) {
  if (IERR == 0) return;
  const std::string prefix = directory_.empty() ? std::string() : directory_ + "/";
  if (IERR >= 90) {
    write_report_file(prefix + kInfoReportFile, IERR, ERRORSTRING);
    console_line("Varn paused on warning : see VARN.INFO file.");
    std::cout << (fortio::ListWrite()).str() << '\n';
    std::cout.flush();
    pause();
    return;
  }
  // Codes 1..89, and any negative code, are errors.
  write_report_file(prefix + kErrorReportFile, IERR, ERRORSTRING);
  console_line("Varn stopped on error.");
  std::cout << (fortio::ListWrite()).str() << '\n';
  std::cout.flush();
  pause();
  stop(kExitError);
}

void ERRORTRAP(int IERR, std::string_view ERRORSTRING) {
  StandaloneErrorReport().trap(IERR, ERRORSTRING);
}

}  // namespace varn::frontend
