// Running a console program of the project as a child process, the way the
// program tests do: in a scratch directory, with a given console input (or
// none), a time limit, its standard output and error captured, and the bytes
// of the files it must not change checked afterwards.
#pragma once

#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/writer_test_util.hpp"

namespace varn::test_support {

struct ProgramCall {
  std::string program;                   // path of the executable
  std::filesystem::path dir;             // the run's working directory
  std::vector<std::string> args;         // command-line arguments
  // Console input: pauses read its lines, then the end of input.  Without
  // one the input is /dev/null (a pause returns at once).
  std::optional<std::string> console_input;
  int timeout_seconds = 300;             // a hung run is ended (exit status -1)
  // When above 0, the run's file-size limit (ulimit -f of /bin/sh: blocks of
  // 512 bytes with dash, 1024 with bash).
  int file_size_limit_blocks = 0;
  // Files in `dir` the run must leave byte for byte as they were.
  std::vector<std::string> guarded_files;
};

struct ProgramRun {
  int exit_status = -1;  // -1: killed, or ended by the time limit
  std::string out, err;
  bool guarded_file_changed = false;
};

// Quotes a word for the shell.
inline std::string shell_quoted(const std::string& s) {
  std::string q = "'";
  for (const char c : s) {
    if (c == '\'') {
      q += "'\\''";
    } else {
      q += c;
    }
  }
  return q + "'";
}

// With VARN_KEEP_RUNS set to a directory, every run's working directory, its
// console output and its command line (.io/) are copied to
// <VARN_KEEP_RUNS>/<suite.test>/<n>, so that the files two builds write for
// the same test lines can be compared (dates and CPU times aside).
inline void keep_run(const ProgramCall& call) {
  namespace fs = std::filesystem;
  const char* keep = std::getenv("VARN_KEEP_RUNS");
  if (keep == nullptr || *keep == '\0') return;
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = info != nullptr
                         ? std::string(info->test_suite_name()) + "." + info->name()
                         : std::string("outside_a_test");
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  const fs::path base = fs::path(keep) / name;
  int n = 1;
  while (fs::exists(base / std::to_string(n))) ++n;
  const fs::path to = base / std::to_string(n);
  fs::create_directories(to);
  std::error_code ec;
  fs::copy(call.dir, to, fs::copy_options::recursive | fs::copy_options::skip_symlinks, ec);
  std::string args = fs::path(call.program).filename().string();
  for (const std::string& a : call.args) args.append("\n").append(a);
  write_file((to / ".io" / "args").string(), args + "\n");
}

// Runs the call; its console files live in `dir`/.io while it runs.
inline ProgramRun run_program(const ProgramCall& call) {
  namespace fs = std::filesystem;
  const fs::path io = call.dir / ".io";
  fs::create_directories(io);
  std::map<std::string, std::string> before;
  for (const std::string& name : call.guarded_files) before[name] = read_file(call.dir / name);

  std::string stdin_path = "/dev/null";
  if (call.console_input) {
    stdin_path = (io / "stdin").string();
    write_file(stdin_path, *call.console_input);
  }
  std::string cmd;
  if (call.file_size_limit_blocks > 0) {
    cmd.append("ulimit -f ").append(std::to_string(call.file_size_limit_blocks)).append(" && ");
  }
  cmd.append("cd ").append(shell_quoted(call.dir.string())).append(" && timeout -k 5 ");
  cmd.append(std::to_string(call.timeout_seconds)).append(" ").append(shell_quoted(call.program));
  for (const std::string& a : call.args) cmd.append(" ").append(shell_quoted(a));
  cmd.append(" < ").append(shell_quoted(stdin_path));
  cmd.append(" > ").append(shell_quoted((io / "stdout").string()));
  cmd.append(" 2> ").append(shell_quoted((io / "stderr").string()));
  const int status = std::system(cmd.c_str());

  ProgramRun r;
  // timeout(1) reports a run it had to end with status 124 (137 after -k).
  if (WIFEXITED(status) && WEXITSTATUS(status) != 124 && WEXITSTATUS(status) != 137) {
    r.exit_status = WEXITSTATUS(status);
  }
  r.out = read_file((io / "stdout").string());
  r.err = read_file((io / "stderr").string());
  keep_run(call);  // console output included, in .io
  fs::remove_all(io);
  for (const auto& [name, bytes] : before) {
    if (read_file(call.dir / name) != bytes) r.guarded_file_changed = true;
  }
  return r;
}

}  // namespace varn::test_support
