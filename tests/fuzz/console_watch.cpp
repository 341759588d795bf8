#include "fuzz/console_watch.hpp"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <vector>

// Where the sanitizers write their reports (sanitizer/common_interface_defs.h),
// declared weak: a build without sanitizers has none, and its address is null.
extern "C" __attribute__((weak)) void __sanitizer_set_report_fd(void* fd);

namespace varn::fuzz {
namespace {

using SetReportFd = void (*)(void*);

// Each sanitizer runtime's report setting in the process, once each; none
// without sanitizers.  clang links one runtime into the program, but gcc
// loads AddressSanitizer and UndefinedBehaviorSanitizer as two shared
// libraries, each with its own report file, and a reference by name binds
// only the first: UndefinedBehaviorSanitizer's reports would stay on
// descriptor 2.  So every loaded object is asked for its own.
const std::vector<SetReportFd>& report_fd_setters() {
  static const std::vector<SetReportFd> setters = [] {
    std::vector<SetReportFd> found;
    const auto add = [&found](SetReportFd set) {
      if (set != nullptr && std::find(found.begin(), found.end(), set) == found.end()) {
        found.push_back(set);
      }
    };
    add(&__sanitizer_set_report_fd);
    std::vector<std::string> objects;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* names) {
          static_cast<std::vector<std::string>*>(names)->emplace_back(
              info->dlpi_name != nullptr ? info->dlpi_name : "");
          return 0;
        },
        &objects);
    for (const std::string& name : objects) {
      // Only what is loaded already; the program itself has the empty name.
      void* object = dlopen(name.empty() ? nullptr : name.c_str(), RTLD_LAZY | RTLD_NOLOAD);
      if (object == nullptr) continue;
      add(reinterpret_cast<SetReportFd>(dlsym(object, "__sanitizer_set_report_fd")));
      dlclose(object);
    }
    return found;
  }();
  return setters;
}

void* as_report_fd(int fd) { return reinterpret_cast<void*>(static_cast<std::intptr_t>(fd)); }

// Sends each runtime's reports to a descriptor of its own on `fd` and
// returns those.  Not one shared: gcc's UndefinedBehaviorSanitizer, starting
// up at its first report, closes AddressSanitizer's report descriptor.
std::vector<int> send_reports_to_copies_of(int fd) {
  std::vector<int> copies;
  for (const SetReportFd set : report_fd_setters()) {
    // Not inherited by the programs libFuzzer runs (-fork, -minimize_crash).
    const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) std::abort();
    set(as_report_fd(copy));
    copies.push_back(copy);
  }
  return copies;
}

// Set by keep_reports_on_stderr(): the watches leave the reports alone.
bool reports_kept = false;

}  // namespace

ConsoleWatch::ConsoleWatch() {
  flush_all();
  char name[] = "/tmp/varn_console_watch_XXXXXX";
  sink_ = mkstemp(name);
  if (sink_ < 0) std::abort();
  unlink(name);
  saved_out_ = dup(1);
  saved_err_ = dup(2);
  if (saved_out_ < 0 || saved_err_ < 0) std::abort();
  if (!reports_kept) report_fds_ = send_reports_to_copies_of(saved_err_);
  if (dup2(sink_, 1) < 0 || dup2(sink_, 2) < 0) std::abort();
}

ConsoleWatch::~ConsoleWatch() {
  flush_all();
  dup2(saved_out_, 1);
  dup2(saved_err_, 2);
  // Back to descriptor 2 itself, wherever it points (a test may have sent it
  // to a file), as the sanitizers have it by default; a log_path of their
  // options gives way to it.  No runtime has dropped its copy: only a report
  // makes one do that, and in the sanitizer builds every report ends the
  // process (-fno-sanitize-recover=all).
  if (!report_fds_.empty()) {
    for (const SetReportFd set : report_fd_setters()) set(as_report_fd(2));
  }
  for (const int fd : report_fds_) close(fd);
  close(saved_out_);
  close(saved_err_);
  close(sink_);
}

void ConsoleWatch::flush_all() {
  std::cout.flush();
  std::cerr.flush();
  std::clog.flush();
  std::fflush(nullptr);
}

std::string ConsoleWatch::written() {
  flush_all();
  const off_t end = lseek(sink_, 0, SEEK_END);
  if (end <= 0) return {};
  std::string text(static_cast<std::size_t>(std::min<off_t>(end, 400)), '\0');
  const ssize_t got = pread(sink_, text.data(), text.size(), 0);
  text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return text;
}

std::FILE* keep_reports_on_stderr() {
  static std::FILE* const stream = [] {
    reports_kept = true;
    send_reports_to_copies_of(2);  // open to the end
    const int fd = fcntl(2, F_DUPFD_CLOEXEC, 0);
    std::FILE* s = fd >= 0 ? fdopen(fd, "w") : nullptr;
    if (s == nullptr) std::abort();
    std::setvbuf(s, nullptr, _IONBF, 0);
    return s;
  }();
  return stream;
}

}  // namespace varn::fuzz
