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
  struct stat entry {};
  if (::lstat(path.c_str(), &entry) != 0) return;
  if (S_ISLNK(entry.st_mode)) {
    // What the link leads to decides: a regular file or nothing.
    struct stat target {};
    if (::stat(path.c_str(), &target) == 0 ? !S_ISREG(target.st_mode) : errno != ENOENT) return;
  } else if (!S_ISREG(entry.st_mode)) {
    return;
  }
  ::unlink(path.c_str());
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
    return open_file(unit, name, UnitKind::Checked, "w") != nullptr;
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
  file = OpenFile{name, temp, UnitKind::Checked, std::unique_ptr<std::FILE, CloseFile>(stream)};
  StagedFile entry{.name = name, .target = target, .temp = temp, .placement = placement, .unit = unit};
  entry.signal_slot = claim_signal_slot(temp);
  staged.push_back(std::move(entry));
  return true;
}

void commit_staged_files() {
  auto& staged = staged_files();
  // Each file complete first: a close that fails throws before anything is
  // in place.
  for (StagedFile& f : staged) {
    if (f.unit >= 0) close_unit(f.unit);
  }
  while (!staged.empty()) {
    StagedFile& f = staged.front();
    if (f.dropped) {
      if (f.placement != Placement::Create) remove_written_file(f.target);
    } else if (const int error = put_in_place(f); error != 0) {
      throw OutputError(f.name, error);
    }
    release_signal_slot(f.signal_slot);
    staged.erase(staged.begin());
  }
}

void discard_staged_files() {
  auto& staged = staged_files();
  auto& files = open_files();
  for (StagedFile& f : staged) {
    if (const auto it = files.find(f.unit); f.unit >= 0 && it != files.end()) {
      OpenFile file = std::move(it->second);
      files.erase(it);
      flush_and_close(file);
    }
    ::unlink(f.temp.c_str());
    release_signal_slot(f.signal_slot);
  }
  staged.clear();
}

void discard_staged_files_on_fatal_signals() {
  for (const int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE}) {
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
  for (auto& entry : files) {
    flush_and_close(entry.second);
    if (StagedFile* staged = staged_on_unit(entry.first)) staged->unit = -1;
  }
  files.clear();
}

}  // namespace varn::fortio
