/*
 * Runs test children after a fork, either a function body or an exec'd program, with a
 * pseudo-terminal as console or with files as the standard streams. Both terminal variants go
 * through run_terminal_child, which configures the terminal, forks, and in the parent writes the
 * typed text while draining output until the terminal closes or the child exits. Every path then
 * waits for the child, reads standard error from a file in `dir`, removes that file and scans both
 * captures for sanitizer reports.
 */
#include "interface/terminal_child.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "frontend/shared/console.hpp"
#include "support/frontend_support.hpp"

namespace varn::iface::test_support {
namespace {

constexpr unsigned kChildSeconds = 60;  // guard against a hang only

// Called before each fork so buffered output is not written twice, once by the parent and once by
// the child's copy of the buffer; finish_child calls it again because _exit skips stdio flushing.
void flush_all() {
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
}

[[noreturn]] void exec_program(const std::string& program, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execv(program.c_str(), argv.data());
  // execv returns only on failure, so 96 marks a program that could not be started, apart from 97
  // (child setup failed) and 98 (exception).
  _exit(96);
}

// Runs the body in the child and ends the child with its status.
[[noreturn]] void finish_child(const std::function<void()>& body) {
  // Stays 0 when the body returns normally.
  int status = 0;
  try {
    body();
  } catch (const frontend::RunStopped& s) {
    status = s.exit_status;
  } catch (...) {
    status = 98;
  }
  flush_all();
  _exit(status);
}

void collect_status(pid_t pid, ChildOutcome& outcome) {
  int wstatus = 0;
  // Retries the wait while a signal interrupts it.
  while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  // exit_status keeps -1 when the child died on a signal.
  if (WIFEXITED(wstatus)) outcome.exit_status = WEXITSTATUS(wstatus);
  if (WIFSIGNALED(wstatus)) outcome.signal = WTERMSIG(wstatus);
}

void check_sanitizers(ChildOutcome& outcome) {
  for (const char* mark : {"AddressSanitizer", "LeakSanitizer", "runtime error:"}) {
    if (outcome.err.find(mark) != std::string::npos ||
        outcome.out.find(mark) != std::string::npos) {
      ADD_FAILURE_AT(__FILE__, __LINE__) << "sanitizer report in the child:\n" << outcome.err;
      // A signal of -1 marks the report, so a test expecting signal 0 fails too.
      outcome.signal = -1;
    }
  }
}

ChildOutcome run_terminal_child(const std::string& dir, const std::string& typed,
                                const std::function<void()>& child_body) {
  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) std::abort();
  termios t{};
  tcgetattr(slave, &t);
  // ICANON delivers whole lines and makes VEOF at a line start an end of input; echo is off so
  // typed text never shows up in `out`.
  t.c_lflag |= ICANON;
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL | ECHOCTL);
  // Without OPOST a written "\n" is not turned into "\r\n".
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  t.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR);
  // 4 is Ctrl-D, the "\x04" that tests type.
  t.c_cc[VEOF] = 4;
  tcsetattr(slave, TCSANOW, &t);

  const std::string err_path = dir + "/.terminal_stderr";
  flush_all();
  const pid_t pid = fork();
  if (pid < 0) std::abort();
  if (pid == 0) {
    close(master);
    // Opened before chdir, so a relative `dir` still resolves.
    const int err_fd = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // login_tty makes the slave the controlling terminal and all three standard streams; standard
    // error is then redirected to its file.
    if (login_tty(slave) != 0 || err_fd < 0 || chdir(dir.c_str()) != 0) _exit(97);
    dup2(err_fd, 2);
    close(err_fd);
    alarm(kChildSeconds);
    child_body();
    // Reached only if child_body returns; both callers pass bodies that end in _exit.
    _exit(99);
  }
  // With the parent's copy closed, reads on the master fail with EIO once the child closes its
  // side.
  close(slave);

  // Feed the typed text while draining the child's output: a child blocked on
  // a full terminal must never wait for us.
  ChildOutcome outcome;
  std::size_t fed = 0;
  for (;;) {
    // POLLOUT is asked for only while typed text remains, so a fully fed terminal does not wake
    // the loop.
    pollfd p{master, static_cast<short>(POLLIN | (fed < typed.size() ? POLLOUT : 0)), 0};
    if (poll(&p, 1, 1000) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (p.revents & POLLIN) {
      char buf[4096];
      const ssize_t n = read(master, buf, sizeof buf);
      if (n > 0) {
        outcome.out.append(buf, static_cast<std::size_t>(n));
        // Output is drained before more input is written.
        continue;
      }
      break;  // EIO: the child has closed the terminal
    }
    if ((p.revents & POLLOUT) && fed < typed.size()) {
      const ssize_t n = write(master, typed.data() + fed, typed.size() - fed);
      if (n > 0) fed += static_cast<std::size_t>(n);
      continue;
    }
    if (p.revents & (POLLHUP | POLLERR)) break;
    int wstatus = 0;
    // No event within the 1 s timeout, so the child is checked without blocking.
    if (p.revents == 0 && waitpid(pid, &wstatus, WNOHANG) == pid) {
      // Exited while its terminal stays quiet: collect what is left.
      if (WIFEXITED(wstatus)) outcome.exit_status = WEXITSTATUS(wstatus);
      if (WIFSIGNALED(wstatus)) outcome.signal = WTERMSIG(wstatus);
      close(master);
      outcome.err = frontend::test_support::read_file(err_path);
      std::remove(err_path.c_str());
      check_sanitizers(outcome);
      return outcome;
    }
  }
  close(master);
  // Break paths wait for the child, blocking.
  collect_status(pid, outcome);
  outcome.err = frontend::test_support::read_file(err_path);
  std::remove(err_path.c_str());
  check_sanitizers(outcome);
  return outcome;
}

}  // namespace

ChildOutcome run_on_terminal(const std::string& dir, const std::string& typed,
                             const std::function<void()>& body) {
  // finish_child keeps the child from returning into the test's code after the fork.
  return run_terminal_child(dir, typed, [&body] { finish_child(body); });
}

ChildOutcome run_program_on_terminal(const std::string& dir, const std::string& program,
                                     const std::vector<std::string>& args,
                                     const std::string& typed) {
  return run_terminal_child(dir, typed, [&] { exec_program(program, args); });
}

ChildOutcome run_program(const std::string& dir, const std::string& program,
                         const std::vector<std::string>& args) {
  const std::string out_path = dir + "/.program_stdout";
  const std::string err_path = dir + "/.program_stderr";
  flush_all();
  const pid_t pid = fork();
  if (pid < 0) std::abort();
  if (pid == 0) {
    // Standard input from /dev/null gives end of input on the first read.
    const int in_fd = open("/dev/null", O_RDONLY);
    const int out_fd = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err_fd = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in_fd < 0 || out_fd < 0 || err_fd < 0 || chdir(dir.c_str()) != 0) _exit(97);
    dup2(in_fd, 0);
    dup2(out_fd, 1);
    dup2(err_fd, 2);
    alarm(kChildSeconds);
    exec_program(program, args);
  }
  ChildOutcome outcome;
  collect_status(pid, outcome);
  outcome.out = frontend::test_support::read_file(out_path);
  outcome.err = frontend::test_support::read_file(err_path);
  std::remove(out_path.c_str());
  std::remove(err_path.c_str());
  check_sanitizers(outcome);
  return outcome;
}

}  // namespace varn::iface::test_support
