// Numbered outputs (units).  Unit 6 is standard output and unit 0 standard
// error; a program opens files on other numbers.  Text written to a number on
// which no file was opened goes to a default file "fort.<n>" in the current
// directory, created (or started again) on the first write of the process and
// appended to by every later write, also after a close_unit.  The processing
// writes its trace text this way (units 2, 19, 901); it never opens a named
// file.  Lines to 6 and 0 go through std::cout and std::cerr.  Not
// thread-safe: the system writes from one thread.
//
// Two kinds of file, by what a lost line costs:
//   - trace files (the default files, and files opened as UnitKind::Trace)
//     are best-effort: a file that cannot be opened or written loses that
//     text and nothing else, so the processing never fails because of them;
//   - checked files (files opened by name, unless opened as a trace) hold
//     results or reports: a write or a close that does not reach the file
//     throws OutputError, naming the file and the system's reason.  Their
//     writes are buffered, so a full disk may show only at the close:
//     close_unit is the last check of a checked file.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace varn::fortio {

enum class UnitKind {
  Checked,  // failed writes and closes throw OutputError
  Trace,    // failed writes and closes lose their text quietly
};

// A write, flush or close of a checked file that failed.
class OutputError : public std::runtime_error {
 public:
  // `file` as it was opened; `error_number` the errno value of the failure.
  OutputError(std::string file, int error_number);
  const std::string& file() const { return file_; }
  int error_number() const { return error_number_; }
  // The system's text for error_number ("No space left on device").
  std::string reason() const;

 private:
  std::string file_;
  int error_number_;
};

// Writes one record (text + newline) to `unit`.  Throws OutputError when the
// unit is a checked file and the record cannot be written; the unit is then
// closed (a later write to its number goes to the default file).
void write_line(int unit, std::string_view text);

// Opens `path` on `unit` for writing (created, or truncated when it exists).
// Returns false when the file cannot be opened, with errno telling why.  A
// file already open on `unit` is closed first (close_unit).
bool open_unit(int unit, const std::string& path, UnitKind kind = UnitKind::Checked);

// Closes `unit`; with delete_file the file is removed after closing.  Closing
// a unit with nothing open does nothing.  Throws OutputError when the unit is
// a checked file whose buffered text cannot be written or whose close fails
// (the unit is closed all the same); a file closed for deletion never throws.
void close_unit(int unit, bool delete_file = false);

// Removes a file that was written through a unit (or the link that stood
// for it), whatever it holds; a device or a directory that was written
// through is never removed, and a missing file is no failure.  Never throws.
void remove_written_file(const std::filesystem::path& path);

// Closes every open unit and never throws: for the end of a process or of a
// stopped run.  A checked file that fails here loses its failure: close each
// result file with close_unit when it is complete.
void close_all_units();

}  // namespace varn::fortio
