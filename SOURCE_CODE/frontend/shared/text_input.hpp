// Records of an input text file, one line each.
//
// A record is a whole line of any length: nothing is cut, so a data record of
// 200 channels (several thousand characters, beyond any fixed buffer) is
// never split inside a number.  The line end is "\n" or "\r\n" (the file reads
// the same either way); a last line without a line end is a record; an empty
// file has no records.
//
// NUL bytes do not occur in a text file.  A record that holds any is still
// delivered, with each NUL replaced by '?': the '?' is neither a digit nor a
// separator, so a free-format read of a value that touches it fails with a
// read error, and the text stays printable.  read_record_checked also reports
// such a record as Binary, for a reader that prefers to refuse the file.
#pragma once

#include <istream>
#include <string>

namespace varn::frontend {

// The character that stands for a NUL byte in a delivered record.
inline constexpr char kNulReplacement = '?';

enum class RecordStatus {
  Ok,         // a record was read into `line`
  Binary,     // a record was read, but it held NUL bytes (replaced by '?')
  EndOfFile,  // no record left; `line` is empty
  Error,      // the stream failed (I/O error); `line` is empty
};

// Reads the next record into `line` (without its line end).
RecordStatus read_record_checked(std::istream& in, std::string& line);

// Reads the next record into `line` (without its line end); false at the end
// of the file or on a stream error.  A Binary record counts as read (true).
bool read_record(std::istream& in, std::string& line);

}  // namespace varn::frontend
