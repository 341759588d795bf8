// Watches the process's standard output and standard error (the file
// descriptors 1 and 2, whatever writes to them: C++ streams, C stdio or the
// descriptors themselves) for the span of a call.
#pragma once

#include <string>

namespace varn::fuzz {

class ConsoleWatch {
 public:
  // Sends descriptors 1 and 2 into a scratch file until the destructor
  // restores them.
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
};

}  // namespace varn::fuzz
