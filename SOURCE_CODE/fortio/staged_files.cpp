// Staged result files: a unit on a temporary file beside each result, the
// table of what each temporary file stands for, and the commit that puts
// them in place whole or not at all.
//
// The temporary paths are also known to the fatal-signal handler, so that a
// signal that ends the process removes them.  The commit keeps what each
// result replaces until all are in place, so that a failure part way can
// put the earlier files back.
#include "fortio/staged_files.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <iostream>
#include <string_view>
#include <system_error>
#include <utility>

#include "fortio/fatal_signals.hpp"
#include "fortio/unit_table.hpp"

namespace varn::fortio {
namespace {

namespace fs = std::filesystem;
using detail::open_files;

struct StagedFile {
  std::string name;             // the result's name as given, for the messages
  fs::path target;              // absolute path of the result (a link there is replaced)
  fs::path temp;                // absolute path of the temporary file
  Placement placement = Placement::Overwrite;
  int unit = -1;                // the unit while it is open on the temporary file
  bool dropped = false;         // closed for deletion: nothing to put in place
  int failed = 0;               // errno of a write or close that failed: never put in place
  int signal_slot = -1;         // its entry in the signal handler's storage, or -1
};

std::vector<StagedFile>& staged_files() {
  static std::vector<StagedFile> files;
  return files;
}

StagedFile* staged_on_unit(int unit) {
  for (StagedFile& f : staged_files()) {
    if (f.unit == unit) return &f;
  }
  return nullptr;
}

CommitStepProbe g_probe = nullptr;

// Runs one step of the commit, `call` (0 or -1 with errno), unless the
// probe fails it first.
template <class Call>
int commit_step(CommitStep step, const fs::path& from, const fs::path& to, Call&& call) {
  if (g_probe != nullptr) {
    if (const int error = g_probe(step, from, to); error != 0) {
      errno = error;
      return -1;
    }
  }
  return call();
}

// --- Names -------------------------------------------------------------------

// The longest part of a result's file name kept in its temporary and hidden
// names, so that they stay within the 255 bytes of a file name.
constexpr std::size_t kHiddenNameStem = 200;

// ".<name>.<pid>", the stem of a result's temporary and hidden names.
std::string hidden_stem(const fs::path& target) {
  std::string leaf = target.filename().native();
  if (leaf.size() > kHiddenNameStem) leaf.resize(kHiddenNameStem);
  return "." + leaf + "." + std::to_string(::getpid());
}

// The temporary (".tmp") or hidden (".old") name of try `count` beside the
// result: a count before the ending from the second try on.
fs::path hidden_name(const fs::path& target, std::string_view ending, int count) {
  std::string name = hidden_stem(target);
  if (count > 0) name.append("-").append(std::to_string(count));
  name.append(ending);
  return target.parent_path() / name;
}

constexpr int kNameTries = 1000;

// /dev and /proc hold the system's devices and its view of the processes:
// a result is never created, renamed over or removed there.
constexpr std::string_view kSystemFolders[] = {"/dev", "/proc"};

// The system folder that holds `folder` after its links are followed, or
// an empty view.  A folder that cannot be resolved is in none.
std::string_view system_folder_of(const fs::path& folder) {
  char* real = ::realpath(folder.c_str(), nullptr);
  if (real == nullptr) return {};
  const std::string resolved(real);
  std::free(real);
  for (const std::string_view system : kSystemFolders) {
    if (resolved.compare(0, system.size(), system) == 0 &&
        (resolved.size() == system.size() || resolved[system.size()] == '/')) {
      return system;
    }
  }
  return {};
}

// The system folder a link at `path` leads into, at any step of its chain
// (a link to /dev/stdout, which leads on to /proc/self/fd/1), or an empty
// view.
std::string_view system_folder_on_the_way(const fs::path& path) {
  fs::path at = path;
  for (int hop = 0; hop < 40; ++hop) {  // the system's own limit of links in a chain
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(at, ec))) return {};
    fs::path next = fs::read_symlink(at, ec);
    if (ec) return {};
    if (next.is_relative()) next = at.parent_path() / next;
    if (const std::string_view system = system_folder_of(next.parent_path()); !system.empty()) {
      return system;
    }
    at = next;
  }
  return {};
}

// The longest a file name may be in `folder` (255 where the folder does not
// say).
std::size_t longest_file_name(const fs::path& folder) {
  const long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  return limit > 0 ? static_cast<std::size_t>(limit) : 255;
}

// --- Opening -----------------------------------------------------------------

// Creates the temporary file of `target` in its folder: ".<name>.<pid>.tmp",
// with a count before ".tmp" while such a file exists.  Returns the open
// descriptor, or -1 with errno.
int create_temporary_file(const fs::path& target, fs::path& temp) {
  for (int count = 0; count < kNameTries; ++count) {
    temp = hidden_name(target, ".tmp", count);
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// What stands at a result's name, followed through links.
struct NameAtStart {
  bool exists = false;      // stat found something
  struct stat found {};     // what it found
  bool written_directly = false;
};

// Examines the name of a result before it is opened (the rule of
// written_directly in staged_files.hpp).
NameAtStart examine_name(const std::string& name) {
  NameAtStart at;
  at.exists = ::stat(name.c_str(), &at.found) == 0;
  const std::string leaf = fs::path(name).filename().native();
  at.written_directly = (at.exists && !S_ISREG(at.found.st_mode)) || leaf.empty() ||
                        leaf == "." || leaf == "..";
  return at;
}

// Forgets a staged file: its temporary file removed, its slot released.
void unstage(StagedFile& f) {
  f.unit = -1;
  ::unlink(f.temp.c_str());
  detail::release_temporary_file(f.signal_slot);
}

// --- The steps of opening a staged unit -------------------------------------

// A name that is not a regular file is opened and written as it is (a
// device, a FIFO): nothing of theirs is ever replaced.
bool open_directly(int unit, const std::string& name) {
  detail::OpenFile* file = detail::open_file(unit, name, UnitKind::Checked, "w");
  if (file == nullptr) return false;
  file->result = true;
  return true;
}

// Whether a result may be staged under `name` as `placement` asks: an
// existing file the user may not write is refused (Overwrite), a name taken
// already, if only by a link to nothing, too (Create).  False with errno.
bool may_stage(const std::string& name, const NameAtStart& at, Placement placement) {
  if (at.exists && placement == Placement::Overwrite && ::access(name.c_str(), W_OK) != 0) {
    return false;
  }
  struct stat taken {};
  if (placement == Placement::Create && ::lstat(name.c_str(), &taken) == 0) {
    errno = EEXIST;
    return false;
  }
  return true;
}

// A temporary file made and known to the signal handler.
struct TemporaryFile {
  fs::path path;
  int fd = -1;
  int signal_slot = -1;
};

// Creates the temporary file of `target` and registers it with the signal
// handler; nothing (errno set) when it cannot be created.  Staging a result
// starts a new set of results: a fatal signal ends the run again.
std::optional<TemporaryFile> create_known_temporary_file(const fs::path& target) {
  TemporaryFile temp;
  {
    // No signal may find the file made and not yet known to the handler.
    const detail::FatalSignalsHeld held;
    temp.fd = create_temporary_file(target, temp.path);
    if (temp.fd >= 0) temp.signal_slot = detail::register_temporary_file(temp.path);
    detail::note_results_staged();
  }
  if (temp.fd < 0) return std::nullopt;
  return temp;
}

// A C stream on the temporary file; where none can be made, the file is
// removed and forgotten, and null returned with errno.
std::FILE* stream_on(TemporaryFile& temp) {
  std::FILE* stream = ::fdopen(temp.fd, "w");
  if (stream != nullptr) return stream;
  const int error = errno;
  ::close(temp.fd);
  ::unlink(temp.path.c_str());
  detail::release_temporary_file(temp.signal_slot);
  errno = error;
  return nullptr;
}

// A result staged again (a unit opened anew on the same result): the later
// text counts, the earlier temporary file goes.
void forget_earlier_staging(const fs::path& target) {
  auto& staged = staged_files();
  for (auto it = staged.begin(); it != staged.end(); ++it) {
    if (it->target != target) continue;
    if (it->unit >= 0) close_unit(it->unit, /*delete_file=*/true);
    unstage(*it);
    staged.erase(it);
    return;
  }
}

// What stands at `path` without following a link: its st_mode, or 0 for
// nothing.
mode_t what_stands_at(const fs::path& path) {
  struct stat entry {};
  return ::lstat(path.c_str(), &entry) == 0 ? entry.st_mode : 0;
}

// --- The commit, whole or not at all ----------------------------------------

// Renames `from` to `to` only where nothing has the name `to`, in one step,
// so that a file made at `to` meanwhile is never replaced; returns 0 or -1
// with errno (EEXIST when the name is taken).
int rename_where_nothing_is(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
  // A filesystem without that rename: a hard link is also made only where
  // nothing is, and the old name then goes.
  if (::link(from.c_str(), to.c_str()) != 0) return -1;
  if (::unlink(from.c_str()) != 0) {
    const int error = errno;
    ::unlink(to.c_str());
    errno = error;
    return -1;
  }
  return 0;
}

// Renames the temporary file to the result's name; returns 0 or errno.
int put_in_place(const StagedFile& f) {
  const int status = commit_step(CommitStep::PutInPlace, f.temp, f.target, [&f] {
    return f.placement == Placement::Create ? rename_where_nothing_is(f.temp, f.target)
                                            : ::rename(f.temp.c_str(), f.target.c_str());
  });
  return status == 0 ? 0 : errno;
}

// What the commit did at one result's name, for a failed commit to undo.
struct Placed {
  std::string name;  // as given
  fs::path target;
  // What stood at the name before, under a hidden name beside it (empty:
  // nothing was set aside).
  fs::path kept;
  // `kept` is a second link to the earlier file, which kept its name until
  // the result replaced it; otherwise the earlier file was moved away.
  bool kept_by_link = false;
  bool result_placed = false;  // the result stands at the name
};

// The hidden file `kept` as the user would name it: beside the result, in
// the folder its name gives.
std::string shown_beside(const std::string& name, const fs::path& kept) {
  return (fs::path(name).parent_path() / kept.filename()).string();
}

// Sets aside what stands at `target` under a hidden name: as a second link
// when `keep_name` (the name still holds the file until the rename that
// puts the result in place replaces it in one step), else, or where no
// second link can be made (a filesystem without them, a file of another
// user), moved away from the name.  Returns 0 or errno.
int set_aside(const fs::path& target, bool keep_name, Placed& placed) {
  for (int count = 0; count < kNameTries; ++count) {
    const fs::path kept = hidden_name(target, ".old", count);
    const int linked = keep_name ? commit_step(CommitStep::SetAside, target, kept, [&] {
      return ::linkat(AT_FDCWD, target.c_str(), AT_FDCWD, kept.c_str(), 0);
    }) : -1;
    if (linked == 0) {
      placed.kept = kept;
      placed.kept_by_link = true;
      return 0;
    }
    if (keep_name && errno == EEXIST) continue;
    if (commit_step(CommitStep::SetAside, target, kept,
                    [&] { return rename_where_nothing_is(target, kept); }) == 0) {
      placed.kept = kept;
      return 0;
    }
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
}

ResultLeft as_before(const std::string& name) {
  ResultLeft left;
  left.name = name;
  return left;
}

// Puts back what stood at a result's name before the commit, and says what
// the name holds then: as before, or, where putting back failed too, the
// new result or nothing, with the earlier file left under its hidden name.
ResultLeft undo(const Placed& p) {
  ResultLeft left = as_before(p.name);
  if (p.kept.empty()) {
    if (p.result_placed &&
        commit_step(CommitStep::TakeBack, p.target, {},
                    [&] { return ::unlink(p.target.c_str()); }) != 0) {
      left.holds = ResultLeft::Holds::NewResult;
    }
  } else if (p.kept_by_link && !p.result_placed) {
    // The name still holds the earlier file: only its second link goes.
    if (commit_step(CommitStep::PutBack, p.kept, {},
                    [&] { return ::unlink(p.kept.c_str()); }) != 0) {
      left.earlier_kept_as = shown_beside(p.name, p.kept);
    }
  } else if (commit_step(CommitStep::PutBack, p.kept, p.target, [&] {
               return ::rename(p.kept.c_str(), p.target.c_str());
             }) != 0) {
    // The earlier file stays under its hidden name.
    left.holds = p.result_placed ? ResultLeft::Holds::NewResult : ResultLeft::Holds::Nothing;
    left.earlier_kept_as = shown_beside(p.name, p.kept);
  }
  return left;
}

// Puts one staged file in place (or removes what is at the name of one
// closed for deletion), setting aside what it replaces.  Returns 0 or errno.
int place(const StagedFile& f, Placed& p) {
  p.name = f.name;
  p.target = f.target;
  if (f.placement != Placement::Create) {
    // A file or a link at the name is kept until the commit is done;
    // anything else (a directory made meanwhile) is never moved, and the
    // rename onto it fails as it would.
    const mode_t mode = what_stands_at(f.target);
    const bool replaced =
        f.dropped ? detail::removable_file(f.target) : S_ISREG(mode) || S_ISLNK(mode);
    if (replaced) {
      if (const int error = set_aside(f.target, !f.dropped, p); error != 0) return error;
    }
  }
  if (f.dropped) return 0;
  const int error = put_in_place(f);
  p.result_placed = error == 0;
  return error;
}

// Advisory locks (flock) on the folders of the staged files, for the time
// of a commit: two processes committing results into one folder take turns,
// so that neither interleaves its renames with the other's.  The locks are
// taken in one order (by device and inode) so that two commits never wait
// for each other.  Nothing is created: the lock is on the folder itself.
//   A lock needs the folder open, and a folder can be opened only by a user
// who may read it: in a folder the user may write and search but not read
// (mode 0733), or on a filesystem that takes no such lock (some network
// filesystems), the commit goes on unlocked and says so on standard error,
// one line per folder, for runs into it at the same time may then leave a
// mix of their results.
class FolderLocks {
 public:
  explicit FolderLocks(const std::vector<StagedFile>& files) {
    std::vector<Folder> folders;
    for (const StagedFile& f : files) {
      const fs::path folder = f.target.parent_path();
      struct stat st {};
      if (::stat(folder.c_str(), &st) != 0) continue;  // gone: the renames say so
      const bool known = std::any_of(folders.begin(), folders.end(), [&st](const Folder& d) {
        return d.device == st.st_dev && d.inode == st.st_ino;
      });
      if (!known) folders.push_back({st.st_dev, st.st_ino, folder, shown_folder(f.name)});
    }
    std::sort(folders.begin(), folders.end(), [](const Folder& a, const Folder& b) {
      return a.device != b.device ? a.device < b.device : a.inode < b.inode;
    });
    for (const Folder& d : folders) {
      if (const int error = lock(d.path); error != 0) say_unlocked(d.shown, error);
    }
  }
  ~FolderLocks() {
    for (const int fd : fds_) ::close(fd);  // closing releases the lock
  }
  FolderLocks(const FolderLocks&) = delete;
  FolderLocks& operator=(const FolderLocks&) = delete;

 private:
  struct Folder {
    dev_t device;
    ino_t inode;
    fs::path path;      // absolute
    std::string shown;  // as the result's name gives it
  };

  // The folder of a result as the user named it ("." for none).
  static std::string shown_folder(const std::string& name) {
    const fs::path folder = fs::path(name).parent_path();
    return folder.empty() ? "." : folder.string();
  }

  // Takes the lock on `folder`, waiting for another commit's; returns 0 or
  // the errno of the open or the lock that failed.
  int lock(const fs::path& folder) {
    int fd = -1;
    int status = commit_step(CommitStep::LockFolder, folder, {}, [&] {
      fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (fd < 0) return -1;
      int locked;
      do {
        locked = ::flock(fd, LOCK_EX);
      } while (locked != 0 && errno == EINTR);
      return locked;
    });
    const int error = status == 0 ? 0 : errno;
    if (error != 0) {
      if (fd >= 0) ::close(fd);
      return error;
    }
    fds_.push_back(fd);
    return 0;
  }

  static void say_unlocked(const std::string& folder, int error) {
    std::cerr << "Cannot lock the folder \"" << folder << "\" of the result files ("
              << std::generic_category().message(error)
              << "): runs into it at the same time are not kept apart.\n";
  }

  std::vector<int> fds_;
};

// Units open on result files (staged, or devices written directly).
std::vector<int> open_result_units() {
  std::vector<int> units;
  for (const auto& [unit, file] : open_files()) {
    if (file.result) units.push_back(unit);
  }
  return units;
}

}  // namespace

namespace detail {

void result_unit_closed(int unit, bool delete_file, int write_error) {
  StagedFile* staged = staged_on_unit(unit);
  if (staged == nullptr) return;  // a device written directly
  staged->unit = -1;
  if (delete_file) {
    // Nothing to put in place; the commit removes what is at the name.
    unstage(*staged);
    staged->dropped = true;
  } else if (write_error != 0) {
    // Its text did not all reach the file: it never takes the result's name.
    staged->failed = write_error;
  }
}

std::string first_unplaced_result() {
  return staged_files().empty() ? std::string() : staged_files().front().name;
}

}  // namespace detail

CommitError::CommitError(std::string file, int error_number, std::vector<ResultLeft> results)
    : OutputError(std::move(file), error_number), results_(std::move(results)) {}

bool CommitError::nothing_changed() const {
  return std::all_of(results_.begin(), results_.end(), [](const ResultLeft& r) {
    return r.holds == ResultLeft::Holds::AsBefore && r.earlier_kept_as.empty();
  });
}

namespace {

// Why a result cannot be staged under `name`, a name not written directly
// (the refusals of result_name_refusal).
std::optional<NameRefusal> staging_refusal(const std::string& name) {
  const fs::path target = detail::absolute_path(name);
  const std::string leaf = target.filename().native();
  const fs::path folder = target.parent_path();
  if (const std::string_view system = system_folder_of(folder); !system.empty()) {
    return NameRefusal{EPERM, "its folder is in " + std::string(system) +
                                  ", where a run never creates, replaces or removes a file"};
  }
  if (const std::string_view system = system_folder_on_the_way(target); !system.empty()) {
    return NameRefusal{EPERM, "it is a link that leads into " + std::string(system) +
                                  ", and a run never replaces such a link with a result"};
  }
  // The name, and the temporary and hidden names the run gives it on the
  // way, must each fit the folder (the longest tries counted).  A hidden
  // name keeps at most kHiddenNameStem bytes of the name, so it is at most
  // 217 bytes long (a 7-digit process id, the count "-999"): it can be too
  // long only in a folder whose names are shorter than that (eCryptfs, for
  // one, takes 143 bytes).
  const std::size_t longest = longest_file_name(folder);
  const std::string too_long = std::generic_category().message(ENAMETOOLONG);
  if (leaf.size() > longest) return NameRefusal{ENAMETOOLONG, too_long};
  for (const std::string_view ending : {".tmp", ".old"}) {
    const fs::path hidden = hidden_name(target, ending, kNameTries - 1);
    if (hidden.filename().native().size() > longest) {
      return NameRefusal{ENAMETOOLONG, too_long + " (the run writes it first as \"" +
                                           hidden.filename().string() + "\")"};
    }
    if (hidden.native().size() >= static_cast<std::size_t>(PATH_MAX)) {
      return NameRefusal{ENAMETOOLONG, too_long};
    }
  }
  return std::nullopt;
}

}  // namespace

bool written_directly(const std::string& name) { return examine_name(name).written_directly; }

std::optional<NameRefusal> result_name_refusal(const std::string& name) {
  if (written_directly(name)) return std::nullopt;
  return staging_refusal(name);
}

bool open_staged_unit(int unit, const std::string& name, Placement placement) {
  close_unit(unit);
  const NameAtStart at = examine_name(name);
  if (at.written_directly) return open_directly(unit, name);
  if (const std::optional<NameRefusal> refusal = staging_refusal(name)) {
    errno = refusal->error_number;
    return false;
  }
  if (!may_stage(name, at, placement)) return false;
  const fs::path target = detail::absolute_path(name);
  std::optional<TemporaryFile> temp = create_known_temporary_file(target);
  if (!temp) return false;
  // The result keeps the permissions of the file it replaces.
  if (at.exists) ::fchmod(temp->fd, at.found.st_mode & 0777);
  std::FILE* stream = stream_on(*temp);
  if (stream == nullptr) return false;
  forget_earlier_staging(target);
  open_files()[unit] = detail::OpenFile{name, temp->path, UnitKind::Checked,
                                        std::unique_ptr<std::FILE, detail::CloseFile>(stream),
                                        /*result=*/true};
  staged_files().push_back(StagedFile{.name = name, .target = target, .temp = temp->path,
                                      .placement = placement, .unit = unit,
                                      .signal_slot = temp->signal_slot});
  return true;
}

CommitReport commit_staged_files() {
  auto& staged = staged_files();
  // Each file complete first: a close that fails throws before anything is
  // in place.  The staged files in their order, then a device written
  // directly.
  for (StagedFile& f : staged) {
    if (f.unit >= 0) close_unit(f.unit);
  }
  for (const int unit : open_result_units()) close_unit(unit);
  // A result cut short by a write or close that failed earlier (the failure
  // was reported then) is never put in place, nor is any other of the set.
  for (const StagedFile& f : staged) {
    if (f.failed != 0) throw OutputError(f.name, f.failed);
  }

  CommitReport report;
  {
    // Another process's commit into the same folders first; a signal while
    // waiting ends this run with nothing of it in place.
    const FolderLocks locks(staged);
    // From here a signal would leave part of the set in place: it waits.
    // The hold is this thread's: no other thread may be alive now (the
    // stations' threads live only inside the processing call).
    const detail::FatalSignalsHeld held;
    std::vector<Placed> done;
    done.reserve(staged.size());
    for (const StagedFile& f : staged) {
      Placed p;
      if (const int error = place(f, p); error != 0) {
        // Every name back as it was before the commit, as far as it goes;
        // the files stay staged.
        done.push_back(std::move(p));
        std::vector<ResultLeft> results;
        for (const StagedFile& g : staged) results.push_back(as_before(g.name));
        for (std::size_t i = done.size(); i-- > 0;) results[i] = undo(done[i]);
        throw CommitError(f.name, error, std::move(results));
      }
      done.push_back(std::move(p));
    }
    detail::note_results_in_place();
    for (const Placed& p : done) {
      if (p.kept.empty()) continue;
      if (commit_step(CommitStep::RemoveEarlier, p.kept, {},
                      [&p] { return ::unlink(p.kept.c_str()); }) != 0) {
        report.earlier_files_left.push_back({.name = p.name,
                                             .holds = ResultLeft::Holds::NewResult,
                                             .earlier_kept_as = shown_beside(p.name, p.kept)});
      }
    }
  }
  for (StagedFile& f : staged) detail::release_temporary_file(f.signal_slot);
  staged.clear();
  return report;
}

void discard_staged_files() {
  auto& files = open_files();
  for (const int unit : open_result_units()) {
    const auto it = files.find(unit);
    detail::OpenFile file = std::move(it->second);
    files.erase(it);
    detail::flush_and_close(file);  // what it held no longer matters
  }
  for (StagedFile& f : staged_files()) unstage(f);
  staged_files().clear();
}

void set_commit_step_probe(CommitStepProbe probe) { g_probe = probe; }

}  // namespace varn::fortio
