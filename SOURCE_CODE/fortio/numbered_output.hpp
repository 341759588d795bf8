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
//
// Result files are opened on units too, but staged: fortio/staged_files.hpp.
//
// Every result file is closed, and so checked, before the end of a run:
// close_all_units, which ends a complete run, refuses a result file still
// open or still staged, for its close would go unchecked; a stopped run
// ends with abandon_all_units.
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

// Name of the default file of `unit`: "fort.<unit>", in the current
// directory.
std::string default_file_name(int unit);

// Writes one record (text + newline) to `unit`.  Throws OutputError when the
// unit is a checked file and the record cannot be written; the unit is then
// closed (a later write to its number goes to the default file).
void write_line(int unit, std::string_view text);

// Opens `path` on `unit` for writing (created, or truncated when it exists).
// Returns false when the file cannot be opened, with errno telling why.  A
// file already open on `unit` is closed first (close_unit).
bool open_unit(int unit, const std::string& path, UnitKind kind = UnitKind::Checked);

// Closes `unit`; with delete_file the file is removed after closing (a
// staged result is instead dropped: staged_files.hpp).  Closing a unit with
// nothing open does nothing.  Throws OutputError when the unit is a checked
// file whose buffered text cannot be written or whose close fails (the unit
// is closed all the same); a file closed for deletion never throws.
void close_unit(int unit, bool delete_file = false);

// Removes a file that was written through a unit (or the link that stood
// for it), whatever it holds.  A link is removed when it leads to a regular
// file or to nothing; a device, a FIFO or a directory, and a link to one, is
// never removed.  A missing file is no failure.  Never throws.
void remove_written_file(const std::filesystem::path& path);

// Closes every open unit: for the end of a complete run or of a process.
// A result file (open_staged_unit) must be closed before, by close_unit,
// commit_staged_files or discard_staged_files, and a staged file committed
// or discarded: one still open or staged is a fault of the program (its
// close here could fail unseen, or its result never take its name).  Every
// unit is closed all the same and every staged file discarded, and then
// close_all_units throws std::logic_error naming the result file.  Another
// checked file still open is closed and checked: the first that fails
// throws OutputError, once every unit is closed.  Trace files are closed
// quietly.
void close_all_units();

// Ends the outputs of a run that stopped: every staged file discarded
// (discard_staged_files) and every unit closed, a checked file's failure
// unreported (the run has failed already).  Never throws.
void abandon_all_units();

}  // namespace varn::fortio
