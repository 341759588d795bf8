// Numbered outputs: a table of the files open on unit numbers, with standard
// output and standard error behind 6 and 0 and a default file "fort.<n>" for
// any other number written before a file was opened on it.
//
// Lines to 6 and 0 go through std::cout and std::cerr (not the C streams), so
// that they keep their order with the console programs' other output.  Files
// are C streams: every failing stdio call leaves errno, so a failed write or
// close can name the system's reason.  Files stay open until closed and are
// flushed when closed (or at the end of the process).
//
// A staged result file is a unit on a temporary file beside the result; the
// table of staged files keeps, for each, the result's path and how it takes
// it.  Their temporary paths are also kept in fixed storage that a signal
// handler may read, so that a signal that ends the process removes them.
// The commit keeps what each result replaces until all are in place, so
// that a failure part way can put the earlier files back.
#include "fortio/numbered_output.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <system_error>
#include <utility>
#include <vector>

namespace varn::fortio {
namespace {

struct CloseFile {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

struct OpenFile {
  std::string name;            // as opened, for the messages
  std::filesystem::path path;  // absolute, so that close_unit finds it after a chdir
  UnitKind kind = UnitKind::Checked;
  std::unique_ptr<std::FILE, CloseFile> stream;
  bool result = false;         // opened by open_staged_unit (staged, or a device written directly)
};

std::map<int, OpenFile>& open_files() {
  static std::map<int, OpenFile> files;
  return files;
}

// Default files created by this process: a later write after a close appends
// to it instead of starting it again.
std::set<std::filesystem::path>& created_default_files() {
  static std::set<std::filesystem::path> paths;
  return paths;
}

std::filesystem::path absolute_path(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  return ec ? path : absolute;
}

// The errno of a failed stdio call; a failure that set none is an I/O error.
int failure_errno() { return errno != 0 ? errno : EIO; }

// --- Staged result files ------------------------------------------------------

struct StagedFile {
  std::string name;               // the result's name as given, for the messages
  std::filesystem::path target;   // absolute path of the result (a link there is replaced)
  std::filesystem::path temp;     // absolute path of the temporary file
  Placement placement = Placement::Overwrite;
  int unit = -1;                  // the unit while it is open on the temporary file
  bool dropped = false;           // closed for deletion: nothing to put in place
  int signal_slot = -1;           // its entry in the signal handler's storage, or -1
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

// The temporary paths as a signal handler may read them: fixed storage, and
// a slot marked used only after its path is complete.  A run stages a
// handful of files; one beyond the slots is still removed by every failure
// the process handles, only not by a fatal signal.
constexpr int kSignalSlots = 32;
char g_slot_path[kSignalSlots][PATH_MAX];
volatile std::sig_atomic_t g_slot_used[kSignalSlots];

int claim_signal_slot(const std::filesystem::path& temp) {
  const std::string& text = temp.native();
  if (text.size() >= static_cast<std::size_t>(PATH_MAX)) return -1;
  for (int i = 0; i < kSignalSlots; ++i) {
    if (g_slot_used[i] != 0) continue;
    std::memcpy(g_slot_path[i], text.c_str(), text.size() + 1);
    std::atomic_signal_fence(std::memory_order_seq_cst);  // the path is whole before the mark
    g_slot_used[i] = 1;
    return i;
  }
  return -1;
}

void release_signal_slot(int& slot) {
  if (slot >= 0) g_slot_used[slot] = 0;
  slot = -1;
}

// The signals that end a process and that a process staging files handles.
constexpr int kFatalSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE};

// Holds the fatal signals back while it lives (a commit in progress), and
// lets those that came meanwhile through at its end.
class FatalSignalsHeld {
 public:
  FatalSignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (const int sig : kFatalSignals) sigaddset(&held, sig);
    ::pthread_sigmask(SIG_BLOCK, &held, &previous_);
  }
  ~FatalSignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  FatalSignalsHeld(const FatalSignalsHeld&) = delete;
  FatalSignalsHeld& operator=(const FatalSignalsHeld&) = delete;

 private:
  sigset_t previous_{};
};

extern "C" void remove_temporary_files_and_end(int sig) {
  for (int i = 0; i < kSignalSlots; ++i) {
    if (g_slot_used[i] != 0) ::unlink(g_slot_path[i]);
  }
  // The signal's own action ends the process once this handler returns (the
  // signal is blocked while it runs).
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(sig, &action, nullptr);
  ::raise(sig);
}

// The longest part of a result's file name kept in its temporary name, so
// that the temporary name stays within the 255 bytes of a file name.
constexpr std::size_t kTempNameStem = 200;

// Creates the temporary file of `target` in its folder: ".<name>.<pid>.tmp",
// with a count before ".tmp" while such a file exists.  Returns the open
// descriptor, or -1 with errno.
int create_temporary_file(const std::filesystem::path& target, std::filesystem::path& temp) {
  std::string leaf = target.filename().native();
  if (leaf.size() > kTempNameStem) leaf.resize(kTempNameStem);
  std::string stem(".");
  stem.append(leaf).append(".").append(std::to_string(::getpid()));
  for (int count = 0; count < 1000; ++count) {
    std::string name = stem;
    if (count > 0) name.append("-").append(std::to_string(count));
    name.append(".tmp");
    temp = target.parent_path() / name;
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// What stands at `path` without following a link: its st_mode, or 0 for
// nothing.
mode_t what_stands_at(const std::filesystem::path& path) {
  struct stat entry {};
  return ::lstat(path.c_str(), &entry) == 0 ? entry.st_mode : 0;
}

// Whether the file at `path` is one a result may remove: a regular file, or
// a link that leads to a regular file or to nothing.  Never a device, a FIFO
// or a directory, nor a link to one.
bool removable_file(const std::filesystem::path& path) {
  const mode_t mode = what_stands_at(path);
  if (S_ISREG(mode)) return true;
  if (!S_ISLNK(mode)) return false;
  struct stat target {};
  return ::stat(path.c_str(), &target) == 0 ? S_ISREG(target.st_mode) : errno == ENOENT;
}

// Renames `from` to `to` only where nothing has the name `to`; returns 0 or
// -1 with errno (EEXIST when the name is taken).
int rename_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
  // A filesystem without that rename: the name checked first.
  if (what_stands_at(to) != 0) {
    errno = EEXIST;
    return -1;
  }
  return ::rename(from.c_str(), to.c_str());
}

// Renames the temporary file to the result's name; returns 0 or errno.
int put_in_place(const StagedFile& f) {
  if (f.placement != Placement::Create) {
    return ::rename(f.temp.c_str(), f.target.c_str()) == 0 ? 0 : errno;
  }
  // Only where nothing is: in one step, so that a file made there meanwhile
  // is never replaced.
  if (::renameat2(AT_FDCWD, f.temp.c_str(), AT_FDCWD, f.target.c_str(), RENAME_NOREPLACE) == 0) {
    return 0;
  }
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A filesystem without that rename: a hard link is also made only where
  // nothing is.
  if (::link(f.temp.c_str(), f.target.c_str()) != 0) return errno;
  ::unlink(f.temp.c_str());
  return 0;
}

// --- The commit, whole or not at all ----------------------------------------

// What the commit did at one result's name, for a failed commit to undo.
struct Placed {
  std::filesystem::path target;
  // What stood at the name before, under a hidden name beside it (empty:
  // nothing was set aside).
  std::filesystem::path kept;
  // `kept` is a second link to the earlier file, which kept its name until
  // the result replaced it; otherwise the earlier file was moved away.
  bool kept_by_link = false;
  bool result_placed = false;  // the result stands at the name
};

// The hidden name, beside the result, of what it replaces during a commit:
// ".<name>.<pid>.old", with a count before ".old" from the second try.
std::filesystem::path kept_name(const std::filesystem::path& target, int count) {
  std::string leaf = target.filename().native();
  if (leaf.size() > kTempNameStem) leaf.resize(kTempNameStem);
  std::string name(".");
  name.append(leaf).append(".").append(std::to_string(::getpid()));
  if (count > 0) name.append("-").append(std::to_string(count));
  return target.parent_path() / name.append(".old");
}

// Sets aside what stands at `target` under a hidden name: as a second link
// when `keep_name` (the name still holds the file until the rename that
// puts the result in place replaces it in one step), else, or where no
// second link can be made (a filesystem without them, a file of another
// user), moved away from the name.  Returns 0 or errno.
int set_aside(const std::filesystem::path& target, bool keep_name, Placed& placed) {
  for (int count = 0; count < 1000; ++count) {
    const std::filesystem::path kept = kept_name(target, count);
    if (keep_name && ::linkat(AT_FDCWD, target.c_str(), AT_FDCWD, kept.c_str(), 0) == 0) {
      placed.kept = kept;
      placed.kept_by_link = true;
      return 0;
    }
    if (keep_name && errno == EEXIST) continue;
    if (rename_without_replacing(target, kept) == 0) {
      placed.kept = kept;
      return 0;
    }
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
}

// Puts back what stood at a result's name before the commit.
void undo(const Placed& p) {
  if (p.kept.empty()) {
    if (p.result_placed) ::unlink(p.target.c_str());
  } else if (p.kept_by_link && !p.result_placed) {
    ::unlink(p.kept.c_str());  // the name still holds the earlier file
  } else {
    // The earlier file back at its name, in place of the result.  Should
    // even that fail, the earlier file stays under its hidden name.
    ::rename(p.kept.c_str(), p.target.c_str());
  }
}

// Puts one staged file in place (or removes what is at the name of one
// closed for deletion), setting aside what it replaces.  Returns 0 or errno.
int place(const StagedFile& f, Placed& p) {
  p.target = f.target;
  if (f.placement != Placement::Create) {
    // A file or a link at the name is kept until the commit is done;
    // anything else (a directory made meanwhile) is never moved, and the
    // rename onto it fails as it would.
    const mode_t mode = what_stands_at(f.target);
    const bool replaced = f.dropped ? removable_file(f.target) : S_ISREG(mode) || S_ISLNK(mode);
    if (replaced) {
      if (const int error = set_aside(f.target, !f.dropped, p); error != 0) return error;
    }
  }
  if (f.dropped) return 0;
  const int error = put_in_place(f);
  p.result_placed = error == 0;
  return error;
}

// Units open on result files (staged, or devices written directly).
std::vector<int> open_result_units() {
  std::vector<int> units;
  for (const auto& [unit, file] : open_files()) {
    if (file.result) units.push_back(unit);
  }
  return units;
}

// Leaves errno as the open failed, for the caller to report.
OpenFile* open_file(int unit, const std::string& name, UnitKind kind, const char* mode) {
  std::filesystem::path path = absolute_path(name);
  std::FILE* stream = std::fopen(name.c_str(), mode);
  if (stream == nullptr) return nullptr;
  OpenFile& file = open_files()[unit];
  file = OpenFile{name, std::move(path), kind, std::unique_ptr<std::FILE, CloseFile>(stream)};
  return &file;
}

// The default file of a unit written before anything was opened on it:
// "fort.<unit>" in the current directory, started on its first write in the
// process and appended to from then on.  A trace file.
OpenFile* open_default_file(int unit) {
  const std::string name = default_file_name(unit);
  const std::filesystem::path path = absolute_path(name);
  const bool created = created_default_files().count(path) != 0;
  OpenFile* file = open_file(unit, name, UnitKind::Trace, created ? "a" : "w");
  if (file != nullptr) created_default_files().insert(path);
  return file;
}

// Flushes and closes the file; returns 0 or the errno of the first failure.
// A write that failed earlier (also one through a flush of all C streams)
// leaves the stream's error flag, which counts as a failure here.
int flush_and_close(OpenFile& file) {
  std::FILE* stream = file.stream.release();
  errno = 0;
  int error = 0;
  if (std::fflush(stream) != 0 || std::ferror(stream) != 0) error = failure_errno();
  errno = 0;
  if (std::fclose(stream) != 0 && error == 0) error = failure_errno();
  return error;
}

}  // namespace

OutputError::OutputError(std::string file, int error_number)
    : std::runtime_error("cannot write \"" + file + "\": " +
                         std::generic_category().message(error_number)),
      file_(std::move(file)),
      error_number_(error_number) {}

std::string OutputError::reason() const { return std::generic_category().message(error_number_); }

std::string default_file_name(int unit) { return "fort." + std::to_string(unit); }

void write_line(int unit, std::string_view text) {
  auto& files = open_files();
  OpenFile* file = nullptr;
  if (const auto it = files.find(unit); it != files.end()) {
    file = &it->second;
  } else if (unit == 6) {
    std::cout << text << '\n';
    return;
  } else if (unit == 0) {
    std::cerr << text << '\n';
    return;
  } else {
    file = open_default_file(unit);
  }
  if (file == nullptr) return;  // a default file that cannot be opened
  errno = 0;
  const bool written = std::fwrite(text.data(), 1, text.size(), file->stream.get()) == text.size() &&
                       std::fputc('\n', file->stream.get()) != EOF;
  if (written || file->kind != UnitKind::Checked) return;
  // The file has lost text: it is closed here, so that the failure is
  // reported once and nothing is left open for the caller to clean up (a
  // staged file's temporary file stays for discard_staged_files).
  const int error = failure_errno();
  OpenFile failed = std::move(*file);
  files.erase(unit);
  if (StagedFile* staged = staged_on_unit(unit)) staged->unit = -1;
  flush_and_close(failed);
  throw OutputError(failed.name, error);
}

bool open_unit(int unit, const std::string& path, UnitKind kind) {
  close_unit(unit);
  return open_file(unit, path, kind, "w") != nullptr;
}

void close_unit(int unit, bool delete_file) {
  auto& files = open_files();
  const auto it = files.find(unit);
  if (it == files.end()) return;
  OpenFile file = std::move(it->second);
  files.erase(it);
  const int error = flush_and_close(file);
  if (StagedFile* staged = staged_on_unit(unit)) {
    staged->unit = -1;
    if (delete_file) {
      // Nothing to put in place; the commit removes what is at the name.
      ::unlink(staged->temp.c_str());
      release_signal_slot(staged->signal_slot);
      staged->dropped = true;
      return;
    }
  } else if (delete_file) {
    remove_written_file(file.path);
    return;  // what the file held no longer matters
  }
  if (error != 0 && file.kind == UnitKind::Checked) throw OutputError(file.name, error);
}

void remove_written_file(const std::filesystem::path& path) {
  if (removable_file(path)) ::unlink(path.c_str());
}

bool open_staged_unit(int unit, const std::string& name, Placement placement) {
  close_unit(unit);
  const std::filesystem::path target = absolute_path(name);
  const std::string leaf = target.filename().native();
  struct stat existing {};
  const bool exists = ::stat(name.c_str(), &existing) == 0;
  if ((exists && !S_ISREG(existing.st_mode)) || leaf.empty() || leaf == "." || leaf == "..") {
    // A device or a FIFO is written as it is, a directory refuses the open;
    // nothing of theirs is ever replaced.
    OpenFile* file = open_file(unit, name, UnitKind::Checked, "w");
    if (file == nullptr) return false;
    file->result = true;
    return true;
  }
  if (exists && placement == Placement::Overwrite && ::access(name.c_str(), W_OK) != 0) return false;
  struct stat taken {};
  if (placement == Placement::Create && ::lstat(name.c_str(), &taken) == 0) {
    errno = EEXIST;  // taken already, if only by a link to nothing
    return false;
  }

  std::filesystem::path temp;
  const int fd = create_temporary_file(target, temp);
  if (fd < 0) return false;
  // The result keeps the permissions of the file it replaces.
  if (exists) ::fchmod(fd, existing.st_mode & 0777);
  std::FILE* stream = ::fdopen(fd, "w");
  if (stream == nullptr) {
    const int error = errno;
    ::close(fd);
    ::unlink(temp.c_str());
    errno = error;
    return false;
  }
  auto& staged = staged_files();
  for (auto it = staged.begin(); it != staged.end(); ++it) {
    if (it->target != target) continue;
    // Staged again (a unit opened anew on the same result): the later text counts.
    if (it->unit >= 0) close_unit(it->unit, /*delete_file=*/true);
    ::unlink(it->temp.c_str());
    release_signal_slot(it->signal_slot);
    staged.erase(it);
    break;
  }
  OpenFile& file = open_files()[unit];
  file = OpenFile{name, temp, UnitKind::Checked, std::unique_ptr<std::FILE, CloseFile>(stream),
                  /*result=*/true};
  StagedFile entry{.name = name, .target = target, .temp = temp, .placement = placement, .unit = unit};
  entry.signal_slot = claim_signal_slot(temp);
  staged.push_back(std::move(entry));
  return true;
}

void commit_staged_files() {
  auto& staged = staged_files();
  // Each file complete first: a close that fails throws before anything is
  // in place.  The staged files in their order, then a device written
  // directly.
  for (StagedFile& f : staged) {
    if (f.unit >= 0) close_unit(f.unit);
  }
  for (const int unit : open_result_units()) close_unit(unit);
  // A signal now would leave part of the set in place: it waits.
  const FatalSignalsHeld held;
  std::vector<Placed> done;
  done.reserve(staged.size());
  for (const StagedFile& f : staged) {
    Placed p;
    if (const int error = place(f, p); error != 0) {
      // Every name as it was before the commit; the files stay staged.
      undo(p);
      for (auto it = done.rbegin(); it != done.rend(); ++it) undo(*it);
      throw OutputError(f.name, error);
    }
    done.push_back(std::move(p));
  }
  for (const Placed& p : done) {
    if (!p.kept.empty()) ::unlink(p.kept.c_str());
  }
  for (StagedFile& f : staged) release_signal_slot(f.signal_slot);
  staged.clear();
}

void discard_staged_files() {
  auto& staged = staged_files();
  auto& files = open_files();
  for (const int unit : open_result_units()) {
    const auto it = files.find(unit);
    OpenFile file = std::move(it->second);
    files.erase(it);
    flush_and_close(file);  // what it held no longer matters
  }
  for (StagedFile& f : staged) {
    f.unit = -1;
    ::unlink(f.temp.c_str());
    release_signal_slot(f.signal_slot);
  }
  staged.clear();
}

void discard_staged_files_on_fatal_signals() {
  for (const int sig : kFatalSignals) {
    struct sigaction current {};
    if (::sigaction(sig, nullptr, &current) != 0) continue;
    if ((current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = remove_temporary_files_and_end;
    sigemptyset(&action.sa_mask);
    ::sigaction(sig, &action, nullptr);
  }
}

void close_all_units() {
  auto& files = open_files();
  std::string unclosed;                // the first result file still open
  std::optional<OutputError> failure;  // the first other checked file that failed
  for (auto& entry : files) {
    OpenFile& file = entry.second;
    if (file.result && unclosed.empty()) unclosed = file.name;
    const int error = flush_and_close(file);
    if (error != 0 && file.kind == UnitKind::Checked && !file.result && !failure) {
      failure.emplace(file.name, error);
    }
  }
  files.clear();
  std::string unplaced;  // the first staged file neither committed nor discarded
  if (!staged_files().empty()) {
    unplaced = staged_files().front().name;
    discard_staged_files();
  }
  if (!unclosed.empty()) {
    throw std::logic_error("result file \"" + unclosed +
                           "\" still open at the end of the run: its close would go unchecked");
  }
  if (!unplaced.empty()) {
    throw std::logic_error("result file \"" + unplaced +
                           "\" neither put in place nor discarded at the end of the run");
  }
  if (failure) throw *failure;
}

void abandon_all_units() {
  discard_staged_files();
  auto& files = open_files();
  for (auto& entry : files) flush_and_close(entry.second);
  files.clear();
}

}  // namespace varn::fortio
