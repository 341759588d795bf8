// Records of an input text file (see text_input.hpp).
#include "frontend/shared/text_input.hpp"

#include <algorithm>
#include <ios>
#include <streambuf>

namespace varn::frontend {

RecordStatus read_record_checked(std::istream& in, std::string& line, std::size_t max_length) {
  line.clear();
  const std::istream::sentry ok(in, /*noskipws=*/true);
  if (!ok) return in.bad() ? RecordStatus::Error : RecordStatus::EndOfFile;

  using Traits = std::istream::traits_type;
  std::streambuf& buffer = *in.rdbuf();
  bool extracted = false;
  bool too_long = false;
  try {
    for (;;) {
      const Traits::int_type c = buffer.sgetc();
      if (Traits::eq_int_type(c, Traits::eof())) {
        in.setstate(std::ios::eofbit);
        break;
      }
      extracted = true;
      buffer.sbumpc();
      if (Traits::to_char_type(c) == '\n') break;
      // One character more than the cap is kept for the CR of a CR LF end.
      if (line.size() > max_length) {
        too_long = true;
        break;
      }
      line.push_back(Traits::to_char_type(c));
    }
  } catch (...) {
    // A device error: as std::getline, the stream goes bad; nothing escapes.
    line.clear();
    in.setstate(std::ios::badbit);
    return RecordStatus::Error;
  }
  if (!extracted) {
    // The end of the input before any character: no record.
    in.setstate(std::ios::failbit);
    return RecordStatus::EndOfFile;
  }
  if (!too_long && !line.empty() && line.back() == '\r') line.pop_back();  // CRLF line end
  if (too_long || line.size() > max_length) {
    line.resize(max_length);
    std::replace(line.begin(), line.end(), '\0', kNulReplacement);
    return RecordStatus::TooLong;
  }
  if (line.find('\0') == std::string::npos) return RecordStatus::Ok;
  std::replace(line.begin(), line.end(), '\0', kNulReplacement);
  return RecordStatus::Binary;
}

bool read_record(std::istream& in, std::string& line) {
  const RecordStatus status = read_record_checked(in, line);
  return status == RecordStatus::Ok || status == RecordStatus::Binary;
}

}  // namespace varn::frontend
