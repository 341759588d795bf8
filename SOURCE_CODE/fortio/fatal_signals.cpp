// The fatal signals of a process that stages result files: one handler, the
// fixed storage of the temporary paths it removes, and the hold of a commit.
//
// The handler runs in signal context: it reads only the fixed storage and
// calls only unlink, sigaction and raise, which may be called there.
#include "fortio/fatal_signals.hpp"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

namespace varn::fortio {
namespace {

// The faults of the program itself: a handler that returned would run the
// faulting instruction again, so they always end the process.
constexpr int kFaultSignals[] = {SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGSEGV, SIGSYS};

// The fatal signals that come from outside the program's own instructions
// (the real-time signals are added at run time: their range is the C
// library's).
constexpr int kOutsideSignals[] = {
    SIGHUP,  SIGINT,  SIGQUIT,   SIGUSR1, SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGXCPU,
    SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

std::vector<int> outside_signals() {
  std::vector<int> signals(std::begin(kOutsideSignals), std::end(kOutsideSignals));
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) signals.push_back(sig);
  return signals;
}

sigset_t outside_signal_set() {
  sigset_t set;
  sigemptyset(&set);
  for (const int sig : outside_signals()) sigaddset(&set, sig);
  return set;
}

bool is_fault(int sig) {
  for (const int fault : kFaultSignals) {
    if (sig == fault) return true;
  }
  return false;
}

// The temporary paths as the handler may read them: fixed storage, and a
// slot marked used only after its path is complete.  A run stages a handful
// of files.
constexpr int kSlots = 32;
char g_slot_path[kSlots][PATH_MAX];
volatile std::sig_atomic_t g_slot_used[kSlots];

// Set while the results of the last commit are in place, and the first
// signal that came then.
volatile std::sig_atomic_t g_results_in_place = 0;
volatile std::sig_atomic_t g_signal_after_commit = 0;

extern "C" void on_fatal_signal(int sig) {
  if (g_results_in_place != 0 && !is_fault(sig)) {
    if (g_signal_after_commit == 0) g_signal_after_commit = sig;
    return;
  }
  const int saved_errno = errno;
  for (int i = 0; i < kSlots; ++i) {
    if (g_slot_used[i] != 0) ::unlink(g_slot_path[i]);
  }
  // The signal's own action ends the process once this handler returns (the
  // signal is blocked while it runs).
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(sig, &action, nullptr);
  ::raise(sig);
  errno = saved_errno;
}

void install(int sig, const sigset_t& mask) {
  struct sigaction current {};
  if (::sigaction(sig, nullptr, &current) != 0) return;
  const bool ours = (current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == on_fatal_signal;
  const bool default_action = (current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_DFL;
  if (!ours && !default_action) return;  // ignored, or another's handler
  struct sigaction action {};
  action.sa_handler = on_fatal_signal;
  // One fatal signal at a time; no SA_RESTART, so that a signal noted after
  // the commit ends a wait at the closing pause.
  action.sa_mask = mask;
  ::sigaction(sig, &action, nullptr);
}

}  // namespace

void discard_staged_files_on_fatal_signals() {
  const sigset_t mask = outside_signal_set();
  for (const int sig : outside_signals()) install(sig, mask);
  for (const int sig : kFaultSignals) install(sig, mask);
}

int signal_after_commit() { return g_signal_after_commit; }

void hold_fatal_signals_to_the_end() {
  const sigset_t held = outside_signal_set();
  ::pthread_sigmask(SIG_BLOCK, &held, nullptr);
}

namespace detail {

int register_temporary_file(const std::filesystem::path& temp) {
  const std::string& text = temp.native();
  if (text.size() >= static_cast<std::size_t>(PATH_MAX)) return -1;
  for (int i = 0; i < kSlots; ++i) {
    if (g_slot_used[i] != 0) continue;
    std::memcpy(g_slot_path[i], text.c_str(), text.size() + 1);
    std::atomic_signal_fence(std::memory_order_seq_cst);  // the path is whole before the mark
    g_slot_used[i] = 1;
    return i;
  }
  return -1;
}

void release_temporary_file(int& slot) {
  if (slot >= 0) g_slot_used[slot] = 0;
  slot = -1;
}

FatalSignalsHeld::FatalSignalsHeld() {
  const sigset_t held = outside_signal_set();
  ::pthread_sigmask(SIG_BLOCK, &held, &previous_);
}

FatalSignalsHeld::~FatalSignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

void note_results_in_place() { g_results_in_place = 1; }

void note_results_staged() {
  g_results_in_place = 0;
  g_signal_after_commit = 0;
}

}  // namespace detail

}  // namespace varn::fortio
