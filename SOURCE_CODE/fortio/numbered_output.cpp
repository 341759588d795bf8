// Numbered outputs: a table of the files open on unit numbers, with standard
// output and standard error behind 6 and 0 and a default file "fort.<n>" for
// any other number written before a file was opened on it.
//
// Lines to 6 and 0 go through std::cout and std::cerr (not the C streams), so
// that they keep their order with the console programs' other output.  Files
// are C streams: every failing stdio call leaves errno, so a failed write or
// close can name the system's reason.  Files stay open until closed and are
// flushed when closed (or at the end of the process).
#include "fortio/numbered_output.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>
#include <optional>
#include <set>
#include <system_error>
#include <utility>

#include "fortio/staged_files.hpp"
#include "fortio/unit_table.hpp"

namespace varn::fortio {

namespace detail {

std::map<int, OpenFile>& open_files() {
  static std::map<int, OpenFile> files;
  return files;
}

std::filesystem::path absolute_path(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  return ec ? path : absolute;
}

int failure_errno() { return errno != 0 ? errno : EIO; }

OpenFile* open_file(int unit, const std::string& name, UnitKind kind, const char* mode) {
  std::filesystem::path path = absolute_path(name);
  std::FILE* stream = std::fopen(name.c_str(), mode);
  if (stream == nullptr) return nullptr;
  OpenFile& file = open_files()[unit];
  file = OpenFile{name, std::move(path), kind, std::unique_ptr<std::FILE, CloseFile>(stream)};
  return &file;
}

int flush_and_close(OpenFile& file) {
  std::FILE* stream = file.stream.release();
  errno = 0;
  int error = 0;
  if (std::fflush(stream) != 0 || std::ferror(stream) != 0) error = failure_errno();
  errno = 0;
  if (std::fclose(stream) != 0 && error == 0) error = failure_errno();
  return error;
}

bool removable_file(const std::filesystem::path& path) {
  struct stat entry {};
  if (::lstat(path.c_str(), &entry) != 0) return false;
  if (S_ISREG(entry.st_mode)) return true;
  if (!S_ISLNK(entry.st_mode)) return false;
  struct stat target {};
  return ::stat(path.c_str(), &target) == 0 ? S_ISREG(target.st_mode) : errno == ENOENT;
}

}  // namespace detail

namespace {

using detail::OpenFile;
using detail::open_files;

// Default files created by this process: a later write after a close appends
// to it instead of starting it again.
std::set<std::filesystem::path>& created_default_files() {
  static std::set<std::filesystem::path> paths;
  return paths;
}

// The default file of a unit written before anything was opened on it:
// "fort.<unit>" in the current directory, started on its first write in the
// process and appended to from then on.  A trace file.
OpenFile* open_default_file(int unit) {
  const std::string name = default_file_name(unit);
  const std::filesystem::path path = detail::absolute_path(name);
  const bool created = created_default_files().count(path) != 0;
  OpenFile* file = detail::open_file(unit, name, UnitKind::Trace, created ? "a" : "w");
  if (file != nullptr) created_default_files().insert(path);
  return file;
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
  const int error = detail::failure_errno();
  OpenFile failed = std::move(*file);
  files.erase(unit);
  if (failed.result) detail::result_unit_closed(unit, /*delete_file=*/false, error);
  detail::flush_and_close(failed);
  throw OutputError(failed.name, error);
}

bool open_unit(int unit, const std::string& path, UnitKind kind) {
  close_unit(unit);
  return detail::open_file(unit, path, kind, "w") != nullptr;
}

void close_unit(int unit, bool delete_file) {
  auto& files = open_files();
  const auto it = files.find(unit);
  if (it == files.end()) return;
  OpenFile file = std::move(it->second);
  files.erase(it);
  const int error = detail::flush_and_close(file);
  if (file.result) {
    // What a dropped result leaves at its name is the commit's to decide.
    detail::result_unit_closed(unit, delete_file, file.kind == UnitKind::Checked ? error : 0);
    if (delete_file) return;
  } else if (delete_file) {
    remove_written_file(file.path);
    return;  // what the file held no longer matters
  }
  if (error != 0 && file.kind == UnitKind::Checked) throw OutputError(file.name, error);
}

void remove_written_file(const std::filesystem::path& path) {
  if (detail::removable_file(path)) ::unlink(path.c_str());
}

void close_all_units() {
  auto& files = open_files();
  std::string unclosed;                // the first result file still open
  std::optional<OutputError> failure;  // the first other checked file that failed
  for (auto& entry : files) {
    OpenFile& file = entry.second;
    if (file.result && unclosed.empty()) unclosed = file.name;
    const int error = detail::flush_and_close(file);
    if (error != 0 && file.kind == UnitKind::Checked && !file.result && !failure) {
      failure.emplace(file.name, error);
    }
  }
  files.clear();
  const std::string unplaced = detail::first_unplaced_result();
  if (!unplaced.empty()) discard_staged_files();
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
  for (auto& entry : files) detail::flush_and_close(entry.second);
  files.clear();
}

}  // namespace varn::fortio
