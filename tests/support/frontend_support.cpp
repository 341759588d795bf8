/*
 * Implements the front-end test helpers. TempDir makes a unique directory with mkdtemp and removes
 * it recursively when it goes out of scope. run_in_child forks, points the child's standard
 * streams at /dev/null and two capture files in the directory, and turns the body's outcome into
 * an exit status. The parent then reads that status and the captured text, and deletes the capture
 * files. pause_output runs one pause this way once and caches what it printed. CoutCapture swaps
 * std::cout's buffer and puts it back, and RecordingReport records non-zero codes.
 */
#include "support/frontend_support.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>

#include "base/errorstringlist.hpp"
#include "frontend/shared/console.hpp"

namespace varn::frontend::test_support {
namespace {

// Where run_in_child captures the child's standard output and error, in the
// directory it runs in.
constexpr const char* kChildStdout = ".child_stdout";
constexpr const char* kChildStderr = ".child_stderr";

}  // namespace

TempDir::TempDir() {
  // mkdtemp rewrites the trailing XXXXXX in place, so the string's own writable buffer is passed
  // and keeps its length.
  std::string templ = (std::filesystem::temp_directory_path() / "varn_test_XXXXXX").string();
  if (mkdtemp(templ.data()) == nullptr) std::abort();
  path_ = templ;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps the destructor from throwing when removal fails.
  std::filesystem::remove_all(path_, ec);
}

bool file_exists(const std::string& path) { return std::filesystem::exists(path); }

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> files_in(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name != kChildStdout && name != kChildStderr) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

ChildRun run_in_child(const std::string& dir, const std::function<void()>& body) {
  const std::string out_path = dir + "/" + kChildStdout;
  const std::string err_path = dir + "/" + kChildStderr;
  // Flushing before fork stops text still buffered in the parent from being written twice, once by
  // each process.
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) std::abort();
  if (pid == 0) {
    int status = 0;
    const int in_fd = open("/dev/null", O_RDONLY);
    const int out_fd = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err_fd = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Status 97 marks a failed setup, apart from the body's 0, RunStopped statuses and 98.
    if (in_fd < 0 || out_fd < 0 || err_fd < 0 || chdir(dir.c_str()) != 0) _exit(97);
    dup2(in_fd, 0);
    dup2(out_fd, 1);
    dup2(err_fd, 2);
    // SIGALRM's default action ends the child, so a hang shows as that signal.
    alarm(60);
    try {
      body();
    } catch (const RunStopped& s) {
      status = s.exit_status;
    } catch (...) {
      status = 98;
    }
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    // _exit skips the static destructors and atexit handlers copied from the test process, which
    // is why the streams are flushed just above.
    _exit(status);
  }
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  ChildRun run;
  if (WIFEXITED(wstatus)) run.exit_status = WEXITSTATUS(wstatus);
  if (WIFSIGNALED(wstatus)) run.signal = WTERMSIG(wstatus);
  run.out = read_file(out_path);
  run.err = read_file(err_path);
  std::filesystem::remove(out_path);
  std::filesystem::remove(err_path);
  // A sanitizer that stops the child exits with status 1, like a stop after
  // an error: its report on standard error tells them apart.
  for (const char* mark : {"AddressSanitizer", "LeakSanitizer", "runtime error:"}) {
    if (run.err.find(mark) != std::string::npos) {
      ADD_FAILURE() << "sanitizer report in the child:\n" << run.err;
      run.signal = -1;
    }
  }
  return run;
}

const std::string& pause_output() {
  // The static is built on the first call only; later calls return the same text without forking.
  static const std::string output = [] {
    TempDir dir;
    return run_in_child(dir.path(), [] { pause(); }).out;
  }();
  return output;
}

// buf_ is declared before old_, so it exists when its rdbuf is installed.
CoutCapture::CoutCapture() : old_(std::cout.rdbuf(buf_.rdbuf())) {}
CoutCapture::~CoutCapture() { std::cout.rdbuf(old_); }

void RecordingReport::trap(int IERR, std::string_view ERRORSTRING) {
  if (IERR == 0) return;
  calls.emplace_back(IERR, std::string(ERRORSTRING));
  // Codes below 90 are errors and stop the run; 90 and above return. For example, code 5 is
  // recorded and throws, while code 91 is recorded and returns.
  if (IERR < 90) throw RunStopped{kExitError};
}

}  // namespace varn::frontend::test_support
