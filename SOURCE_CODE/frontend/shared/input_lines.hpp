// The input file as the reader sees it: its lines, counted so that a read
// error can name its line, and the free-format values read from them.  A
// line or a value that cannot be read ends the run with a read-error report
// (input_console.hpp).
//
// Internal to the reader (read_input_data.cpp, read_data_records.cpp).
#pragma once

#include <cmath>
#include <istream>
#include <string>
#include <string_view>
#include <type_traits>

#include "fortio/fortran_format.hpp"
#include "frontend/shared/input_console.hpp"
#include "frontend/shared/line_data.hpp"

namespace varn::frontend::reader {

// Lines of the input file, counted so that a read error can name its line.
class InputLines {
 public:
  explicit InputLines(std::istream& in) : in_(in) {}

  // Reads the next line whole; false at the end of the file.  An input error
  // of the stream and a line holding NUL bytes (a binary file) are read
  // failures, not an end of file.  A UTF-8 byte-order mark at the start of
  // the file is not part of its first line and is dropped.
  bool next(std::string& line, std::string_view kind);

  // Reads a line that the file must hold; the end of the file before it is a
  // read failure.
  void require(std::string& line, std::string_view kind);

  int number() const { return number_; }

 private:
  std::istream& in_;
  int number_ = 0;
};

// What a station value below the single-precision range (-1e39, -1e400) is
// read as.  Such a value lies far below the mark of missing readings
// (kInvalidBelow) and is a missing reading like every value below that mark.
// It is read as -1.0e30, a value below the mark that single precision holds,
// so that the line is processed exactly as with -1.0e30 in the file, also in
// the UTEM scaling, which comes before the missing values are made NULL.
inline constexpr float kMissingBeyondRange = -1.0e30f;
static_assert(kMissingBeyondRange < kInvalidBelow);

// The line a value is read from, for the read-error report: its number, its
// kind, and where in it the text being read starts (0-based; the report
// counts characters of the line from 1).
struct Where {
  int line;
  std::string_view kind;
  std::size_t offset = 0;
};

// What the report says of an empty field: a comma (at `comma`, 0-based in the
// text read) with no value between it and the separator before it or the
// start of the values.
std::string empty_field_at(const Where& where, std::size_t comma);

namespace detail {

// read_number and read_station_value; `missing_below_range` makes a value
// below the range of T a missing reading.
template <class T, class Describe>
void read_value(fortio::ListRead& in, std::string_view text, T& v, const Where& where,
                Describe describe, bool missing_below_range) {
  const std::size_t before = in.position();
  T value = v;
  fortio::ReadStatus status;
  if constexpr (std::is_floating_point_v<T>) {
    status = in.next_saturated(value);
  } else {
    status = in.next(value);
  }
  if (status == fortio::ReadStatus::Slashed) return;
  if (in.null_value()) {
    read_failure(where.line, where.kind, describe(),
                 empty_field_at(where, text.find(',', before)));
  }
  if constexpr (std::is_floating_point_v<T>) {
    if (in.out_of_range()) {
      if (missing_below_range && value < 0) {
        v = kMissingBeyondRange;
        return;
      }
      read_failure(where.line, where.kind, describe(),
                   found_at(text, before) + std::string(out_of_range_note<T>()));
    }
  }
  bool finite = true;
  if constexpr (std::is_floating_point_v<T>) finite = std::isfinite(value);
  if (status == fortio::ReadStatus::Failed || !finite) {
    std::string found = found_at(text, before);
    if (status == fortio::ReadStatus::Ok) found += " (not a finite number)";
    read_failure(where.line, where.kind, describe(), found);
  }
  v = value;
}

}  // namespace detail

// Reads one free-format value into v.  A "/" leaves v (and every later value
// of the same read) unchanged.  A missing value, an empty field (a comma with
// no value before it, which would leave its value as it was, 0.0, and move
// every later value of the line one place on), text that is not a number of
// T, a real beyond the range of T (the report says it is out of range) and a
// value that is not finite (the processing never sees a NaN or an infinity)
// end the run with a read-error report; describe() tells what was expected.
template <class T, class Describe>
void read_number(fortio::ListRead& in, std::string_view text, T& v, const Where& where,
                 Describe describe) {
  detail::read_value(in, text, v, where, describe, false);
}

// Reads a station value (a channel value) into v as read_number does, except
// that a value below the single-precision range is read as
// kMissingBeyondRange, a missing reading like every station value below
// -1.0e29 (kInvalidBelow), and the read goes on.  A value above the range
// ends the run as in read_number.
template <class Describe>
void read_station_value(fortio::ListRead& in, std::string_view text, float& v,
                        const Where& where, Describe describe) {
  detail::read_value(in, text, v, where, describe, true);
}

}  // namespace varn::frontend::reader
