// The signals that end a process, in a process that stages result files
// (fortio/staged_files.hpp).
//
// A fatal signal is any catchable signal whose default action ends the
// process (the list is in fatal_signals.cpp).  Two kinds:
//   - those that come from outside the program's own instructions: the
//     terminal's and the system's, the resource limits', the timers', the
//     user's and the real-time signals;
//   - the faults of the program itself (a crash): a handler that returned
//     would run the faulting instruction again, so they always end the
//     process, and no hold keeps them back.
//
// Before the results are in place, a fatal signal removes the temporary
// files of the staged results, then ends the process as it would have: the
// result names keep what they held.  Once a commit has put the results in
// place, the run is complete whatever comes: a signal that is not a fault
// of the program no longer ends it but is only noted
// (signal_after_commit), so that the run ends as a complete run, and its
// exit status tells the truth about its files.  Staging a new result ends
// that time.
#pragma once

#include <csignal>
#include <filesystem>

namespace varn::fortio {

// Installs the handler of the fatal signals.  A signal the process ignores
// stays ignored, and one that already has a handler of another's (a
// sanitizer's) keeps it.  Installing again changes nothing.
void discard_staged_files_on_fatal_signals();

// The first fatal signal that came after the last commit had put the
// results in place (and so did not end the process), or 0.
int signal_after_commit();

// Holds back the fatal signals from outside for the rest of the process,
// for the last steps of a complete run: one that comes later stays pending
// until the process ends, and so is never noted after the run's last look
// at signal_after_commit.  The calling thread's hold: no other thread may be
// alive.
void hold_fatal_signals_to_the_end();

namespace detail {

// Keeps a temporary file's path where the signal handler can read it (fixed
// storage: the handler may not allocate).  Returns the slot, or -1 when
// every slot is taken or the path is too long for one: such a file is still
// removed by every failure the process handles, only not by a signal.  The
// caller holds the fatal signals (FatalSignalsHeld) from before it creates
// the file until this returns, so that no signal finds the file made and
// not yet known.
int register_temporary_file(const std::filesystem::path& temp);

// Forgets the path of `slot` (the file was put in place or removed); sets
// `slot` to -1.  -1 does nothing.
void release_temporary_file(int& slot);

// Holds back the fatal signals that come from outside (not the faults of
// the program) while it lives, and lets through at its end those that came
// meanwhile.  It blocks them for the calling thread only: no other thread
// may be alive while a hold is in force, or such a signal would reach that
// thread instead.  The programs run the stations' threads only inside the
// processing call, never while result files are created or committed.
class FatalSignalsHeld {
 public:
  FatalSignalsHeld();
  ~FatalSignalsHeld();
  FatalSignalsHeld(const FatalSignalsHeld&) = delete;
  FatalSignalsHeld& operator=(const FatalSignalsHeld&) = delete;

 private:
  sigset_t previous_{};
};

// Called, inside a hold, by a commit that has put every result in place:
// from then on a fatal signal from outside is noted, not fatal.
void note_results_in_place();

// Called when a result is staged: a new set of results is on its way, and a
// fatal signal ends the process again.  Clears the noted signal.
void note_results_staged();

}  // namespace detail

}  // namespace varn::fortio
