// Error report (ERRORTRAP): one interface, one body per program.
//
// Every part of a front-end program that detects a coded error or warning
// (the input reader and its parameter checks, the main program, the result
// writer) reports it through the ErrorReport of the program it is built into.
// The standalone program's body writes the report files "VARN.ERR" and
// "VARN.INFO"; the interface program supplies a body of its own that reports
// on the console only.  The shared routines therefore take an ErrorReport&
// and never name a program.
//
// Contract of trap(IERR, ERRORSTRING), for every body:
//   - code 0: nothing is reported; returns.
//   - a warning (90..99): reported; returns, so the caller goes on.
//   - an error (1..89): reported; the run ends through stop() (RunStopped,
//     exit status 1).  trap() does not return for an error.
#pragma once

#include <string>
#include <string_view>

namespace varn::frontend {

class ErrorReport {
 public:
  virtual ~ErrorReport() = default;
  // ERRORSTRING is the 70-character row of the error table (or the message
  // that VARN_DLL returned), trailing blanks included.
  virtual void trap(int IERR, std::string_view ERRORSTRING) = 0;
};

// Reports the error `code` (1..89) with its row of the error table and ends
// the run.  The stop after the report only guards against a body that
// returns for an error: the caller never goes on past a coded error.
[[noreturn]] void trap_error(ErrorReport& report, int code);

}  // namespace varn::frontend
