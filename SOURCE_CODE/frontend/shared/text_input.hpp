// Records of an input text file, one line each.
//
// A record is a whole line: nothing is cut, so a data record of 200 channels
// (several thousand characters, beyond any fixed buffer) is never split
// inside a number.  A line is read up to kMaxRecordLength characters: far
// above the longest record a survey line holds, and low enough that a file
// without line ends (a binary file, /dev/zero) is refused after a megabyte
// instead of being read into memory until the memory runs out.  The line end
// is "\n" or "\r\n" (the file reads the same either way); a last line without
// a line end is a record; an empty file has no records.
//
// NUL bytes do not occur in a text file.  A record that holds any is still
// delivered, with each NUL replaced by '?': the '?' is neither a digit nor a
// separator, so a free-format read of a value that touches it fails with a
// read error, and the text stays printable.  read_record_checked also reports
// such a record as Binary, for a reader that prefers to refuse the file.
#pragma once

#include <cstddef>
#include <istream>
#include <string>

namespace varn::frontend {

// The character that stands for a NUL byte in a delivered record.
inline constexpr char kNulReplacement = '?';

// The longest line read (without its line end).  A 200-channel data record
// holds 218 numbers; written with 25 characters each it is under 6 KB, so
// the cap leaves room for any layout of real values and separators.
inline constexpr std::size_t kMaxRecordLength = std::size_t{1} << 20;  // 1 MiB

enum class RecordStatus {
  Ok,         // a record was read into `line`
  Binary,     // a record was read, but it held NUL bytes (replaced by '?')
  TooLong,    // the line is longer than the cap: `line` holds its first
              // max_length characters (NULs replaced), the rest is unread
  EndOfFile,  // no record left; `line` is empty
  Error,      // the stream failed (I/O error); `line` is empty
};

// Reads the next record into `line` (without its line end), at most
// `max_length` characters of it.
RecordStatus read_record_checked(std::istream& in, std::string& line,
                                 std::size_t max_length = kMaxRecordLength);

// Reads the next record into `line` (without its line end); false at the end
// of the file, on a stream error and for a line longer than the cap.  A
// Binary record counts as read (true).
bool read_record(std::istream& in, std::string& line);

}  // namespace varn::frontend
