// Lines of the input file and the free-format values read from them.
#include "frontend/shared/input_lines.hpp"

#include "frontend/shared/text_input.hpp"

namespace varn::frontend::reader {
namespace {

// The UTF-8 byte-order mark (U+FEFF as EF BB BF) that some editors write at
// the start of a file names the file's encoding; it is not text of the first
// line.  Anywhere else the same bytes are text and are kept.
constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

bool InputLines::next(std::string& line, std::string_view kind) {
  switch (read_record_checked(in_, line)) {
    case RecordStatus::Ok:
      ++number_;
      if (number_ == 1 && line.starts_with(kUtf8ByteOrderMark)) {
        line.erase(0, kUtf8ByteOrderMark.size());
      }
      return true;
    case RecordStatus::Binary:
      ++number_;
      read_failure(number_, kind, "a line of text", "binary data (NUL bytes)");
    case RecordStatus::TooLong:
      ++number_;
      read_failure(number_, kind,
                   "a line of at most " + std::to_string(kMaxRecordLength) + " characters",
                   "a longer line (no line end within " + std::to_string(kMaxRecordLength) +
                       " characters)");
    case RecordStatus::Error:
      read_failure(number_ + 1, kind, "a readable line",
                   "an input/output error of the file");
    case RecordStatus::EndOfFile:
      break;
  }
  return false;
}

void InputLines::require(std::string& line, std::string_view kind) {
  if (!next(line, kind)) {
    read_failure(number_ + 1, kind,
                 "the " + std::string(kind) +
                     "; an input file starts with six lines (comment, a second "
                     "line, parameter record, channel times, channel widths, "
                     "column header) before its data records",
                 "end of file");
  }
}

std::string empty_field_at(const Where& where, std::size_t comma) {
  return "an empty field (no value before the comma at character " +
         std::to_string(where.offset + comma + 1) + " of the line)";
}

}  // namespace varn::frontend::reader
