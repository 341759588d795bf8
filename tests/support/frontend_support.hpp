// Helpers of the front-end tests: temporary directories, runs in a child
// process (for paths that pause or stop), console capture and an error report
// that records codes.
#pragma once

#include <functional>
#include <iosfwd>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "frontend/shared/errortrap.hpp"

namespace varn::frontend::test_support {

// A fresh directory, removed with its contents at the end of the scope.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(std::string_view name) const { return path_ + "/" + std::string(name); }

 private:
  std::string path_;
};

bool file_exists(const std::string& path);
std::string read_file(const std::string& path);

// Names of the entries of `dir`, sorted; the files in which run_in_child
// captures a child's standard output and error are left out.  A test that
// compares this with the files it expects also sees a file written where
// none should be (e.g. "fort.<n>", the default file of a unit written
// without its file opened).
std::vector<std::string> files_in(const std::string& dir);

// Outcome of a body run in a child process.
struct ChildRun {
  int exit_status = -1;  // exit status, or -1 when the child died on a signal
  int signal = 0;        // the signal that ended the child (a crash, a hang);
                         // -1 when a sanitizer reported an error (also a test failure)
  std::string out;       // standard output
  std::string err;       // standard error
};

// Runs `body` in a child process whose current directory is `dir`, whose
// standard input is empty (a pause returns at once) and whose standard output
// and error are captured.  A RunStopped ends the child with its exit status;
// a normal return with 0; any other exception with 98.  A child that runs
// longer than 60 s is killed (a hang shows as signal SIGALRM).
ChildRun run_in_child(const std::string& dir, const std::function<void()>& body);

// What one pause writes on standard output when its input is empty (the
// prompt), so that a test can see where a pause happened without knowing the
// prompt's wording.
const std::string& pause_output();

// Captures std::cout for its lifetime.
class CoutCapture {
 public:
  CoutCapture();
  ~CoutCapture();
  std::string str() const { return buf_.str(); }

 private:
  std::ostringstream buf_;
  std::streambuf* old_;
};

// An error report that records every code.  Errors end the run as the real
// bodies do (RunStopped with exit status 1); warnings return.
class RecordingReport final : public ErrorReport {
 public:
  void trap(int IERR, std::string_view ERRORSTRING) override;
  std::vector<std::pair<int, std::string>> calls;
};

}  // namespace varn::frontend::test_support
