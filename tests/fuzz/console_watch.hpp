// Watches the process's standard output and standard error (the file
// descriptors 1 and 2, whatever writes to them: C++ streams, C stdio or the
// descriptors themselves) for the span of a call.  A sanitizer's report of a
// fault inside the call (AddressSanitizer, UndefinedBehaviorSanitizer) still
// reaches the standard error: the process ends with it, and a report in the
// scratch file would be lost with the file.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace varn::fuzz {

class ConsoleWatch {
 public:
  // Sends descriptors 1 and 2 into a scratch file until the destructor
  // restores them; the sanitizers' reports meanwhile go to the standard
  // error as it was (or stay where keep_reports_on_stderr() sent them).
  ConsoleWatch();
  ~ConsoleWatch();
  ConsoleWatch(const ConsoleWatch&) = delete;
  ConsoleWatch& operator=(const ConsoleWatch&) = delete;

  // What was written so far (its first bytes; empty when nothing was).
  std::string written();

 private:
  void flush_all();
  int saved_out_ = -1;
  int saved_err_ = -1;
  int sink_ = -1;
  std::vector<int> report_fds_;  // the sanitizers' descriptors meanwhile
};

// For a program whose faults show up at any moment, in a watch or between
// watches (the libFuzzer programs, whose timeouts and crashes arrive in mid
// call): a descriptor of its own on the standard error as it is at the first
// call, kept open to the end, and an unbuffered stream on it.  From then on
// the sanitizers' reports go there, inside watches and outside; the program
// sends its own messages of a failure there too.  Call it before the first
// watch.
std::FILE* keep_reports_on_stderr();

}  // namespace varn::fuzz
