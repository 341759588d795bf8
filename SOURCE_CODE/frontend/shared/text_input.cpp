// Records of an input text file (see text_input.hpp).
#include "frontend/shared/text_input.hpp"

#include <algorithm>

namespace varn::frontend {

RecordStatus read_record_checked(std::istream& in, std::string& line) {
  line.clear();
  if (!std::getline(in, line)) {
    // getline fails without extracting anything at the end of the input; a
    // last line without "\n" was delivered by the call before, with eof set.
    line.clear();
    return in.bad() ? RecordStatus::Error : RecordStatus::EndOfFile;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();  // CRLF line end
  if (line.find('\0') == std::string::npos) return RecordStatus::Ok;
  std::replace(line.begin(), line.end(), '\0', kNulReplacement);
  return RecordStatus::Binary;
}

bool read_record(std::istream& in, std::string& line) {
  const RecordStatus status = read_record_checked(in, line);
  return status == RecordStatus::Ok || status == RecordStatus::Binary;
}

}  // namespace varn::frontend
