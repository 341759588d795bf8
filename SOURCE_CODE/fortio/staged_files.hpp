// Staged result files and their commit.
//
// A result is written under a temporary name beside it and takes its name
// only when the run's results are complete, all together: a run that fails
// (an error stop, a failed write, a fatal signal: fortio/fatal_signals.hpp)
// leaves every result name as it was.
//
//   open_staged_unit       a checked unit on a temporary file beside the
//                          result, ".<file name>.<process id>.tmp";
//   commit_staged_files    every staged file to its name, whole or not at
//                          all;
//   discard_staged_files   the temporary files removed, no name touched.
//
// The commit keeps what each result replaces under a hidden name beside it,
// ".<file name>.<process id>.old", until every result is in place, so that
// a failure part way can put the earlier files back; commits of processes
// that write into one folder take turns, so that each leaves a whole set.
//
// A process killed outright (SIGKILL, a power loss) can leave hidden .tmp
// files; killed during a commit, also .old files holding earlier results,
// and a set of result names in which some hold new and some earlier
// results.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "fortio/numbered_output.hpp"

namespace varn::fortio {

// How a staged file takes its result name when it is committed.
enum class Placement {
  // Whatever is at the name (a file, a link) is replaced.  An existing file
  // that the user may not write (no write permission) is refused at the
  // open, as opening it for writing would be.
  Overwrite,
  // The same, whatever the existing file's permissions: the user asked for
  // this name to be replaced.
  Replace,
  // The name must still be free at the commit; nothing there is replaced.
  Create,
};

// Whether a result of the name `name` is written directly instead of
// staged: a name that exists and is not a regular file, also through a link
// (a device such as /dev/null, a FIFO: written as it is, never replaced or
// removed; a directory: its open fails), and a name that can only be a
// folder's (one that ends in "/", "." or "..").
bool written_directly(const std::string& name);

// Why a result cannot be written under `name`.
struct NameRefusal {
  int error_number = 0;  // the errno a failed open reports for it
  std::string reason;    // what to tell the user
};

// Whether a result can be staged under `name`, asked before anything of the
// run is created; nothing when it can.  Refused:
//   - a name whose entry would lie in /dev or /proc (also through a link
//     among its folders), for a result is never created, renamed over or
//     removed there: "/dev/null.FLA", "/dev/stdout" leading to a file;
//   - a link whose target lies in /dev or /proc (at any step of its chain),
//     such as a link to /proc/self/fd/1: it is never replaced by a result;
//   - a name too long for its folder, or whose temporary or hidden name of
//     the commit would be (ENAMETOOLONG).
// A name that exists and is not a regular file, also through a link (a
// device such as /dev/null, a FIFO: written_directly), is refused for none
// of these; a missing folder is left to the open, which names it.
std::optional<NameRefusal> result_name_refusal(const std::string& name);

// Opens a checked unit for the result file `name`.  Its text goes to a
// temporary file in the same folder, ".<file name>.<process id>.tmp" (a
// count before ".tmp" when that exists), created with the permissions a new
// file gets, or those of the regular file it replaces.  Failed writes and
// closes throw OutputError naming `name`.  The temporary file is put in
// place by commit_staged_files and removed by discard_staged_files; one
// whose write or close failed is never put in place.
//   A name written directly (written_directly) is opened as open_unit does,
// and is never replaced or removed.
// Returns false, with errno telling why, when the file cannot be opened
// (result_name_refusal refuses the name, its folder is missing or not
// writable, a directory is in the way, the existing file may not be written
// with Placement::Overwrite, the name is taken with Placement::Create).  A
// file already open on `unit` is closed first.  A result staged under a name
// staged already replaces the earlier text.
bool open_staged_unit(int unit, const std::string& name, Placement placement = Placement::Overwrite);

// What a result name holds after a commit that failed.
struct ResultLeft {
  enum class Holds {
    AsBefore,   // what it held before the commit (its earlier file, or nothing)
    NewResult,  // the run's new result
    Nothing,    // nothing: its earlier file is under `earlier_kept_as`
  };
  std::string name;  // the result's name as given
  Holds holds = Holds::AsBefore;
  // The hidden file, beside the result and named as the result's name is
  // given, that holds the earlier file (or a second link to it); empty
  // when none was left.
  std::string earlier_kept_as;
};

// A commit that failed: the result it could not put in place and why
// (OutputError), and what each result name holds after the commit put back
// what it could.  When putting back fails too, some names hold new results
// or nothing, and hidden files hold earlier ones.
class CommitError : public OutputError {
 public:
  CommitError(std::string file, int error_number, std::vector<ResultLeft> results);
  // Every result of the commit, in the order they were staged.
  const std::vector<ResultLeft>& results() const { return results_; }
  // Every name holds what it held before the commit, and no hidden file
  // was left.
  bool nothing_changed() const;

 private:
  std::vector<ResultLeft> results_;
};

// What a commit that went through left besides the results: the hidden
// files of earlier results that could not be removed afterwards.
struct CommitReport {
  std::vector<ResultLeft> earlier_files_left;  // holds == NewResult, earlier_kept_as set
};

// Puts every staged file in place, in the order they were opened: every
// result unit still open (staged, or a device written directly) is closed
// (and so checked), then each temporary file is renamed to its result
// name.  A staged file closed for deletion instead removes what is at its
// name (a file, or a link: never a device), except with Placement::Create,
// which never touches what is there.
//   A close that fails throws OutputError before any name is touched, and so
// does a staged file whose write or close had failed before (the failure
// was thrown then; the file is cut short).  A name that cannot take its
// result throws CommitError, once what the commit had already replaced or
// removed is put back; every staged file stays staged for
// discard_staged_files.
//   While the names change, the fatal signals from outside wait; once all
// results are in place they no longer end the process
// (fortio/fatal_signals.hpp).  The commits of processes that share a folder
// take turns: each holds an advisory lock (flock) on the folders of its
// results while it changes names there.  A folder that cannot be locked (one
// the user may not read, a filesystem that takes no such lock) is named on
// standard error, "Cannot lock the folder "<folder>" of the result files
// (<reason>): runs into it at the same time are not kept apart.", and the
// commit goes on without its lock.
CommitReport commit_staged_files();

// Closes every result unit still open (staged, or a device written
// directly), unchecked, and removes every temporary file; nothing at a
// result name is touched.  Never throws.
void discard_staged_files();

// --- For tests of the commit -----------------------------------------------

// A step of the commit: the lock of a folder, and the steps that change a
// name.
enum class CommitStep {
  LockFolder,     // a result folder opened and locked (`from` the folder)
  SetAside,       // what stands at a result's name kept under its hidden name
  PutInPlace,     // a temporary file renamed to its result's name
  TakeBack,       // a result removed from a name that held nothing before
  PutBack,        // an earlier file back at its name (or its second link removed)
  RemoveEarlier,  // the hidden file of an earlier result removed, the commit done
};

// When set, called before each such step with the paths it changes (`to`
// empty for a removal and a lock): an errno it returns makes the step fail
// as the system would have failed it, 0 lets the step go on.  The programs never
// set it.  Null clears it.
using CommitStepProbe = int (*)(CommitStep step, const std::filesystem::path& from,
                                const std::filesystem::path& to);
void set_commit_step_probe(CommitStepProbe probe);

}  // namespace varn::fortio
