// Free-format read (ListRead): separators, null values, '/', and the number
// notations an integer or a real item accepts.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <string>
#include <system_error>

#include "fortio/fortran_format.hpp"

namespace varn::fortio {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
// A value ends at a blank, a comma, a '/' or the end of the text.
bool ends_value(char c) { return is_blank(c) || c == ',' || c == '/'; }

std::size_t count_digits(std::string_view t, std::size_t from) {
  std::size_t i = from;
  while (i < t.size() && is_digit(t[i])) ++i;
  return i - from;
}

// Integer notation: an optional sign and one or more digits, within 32 bits.
bool parse_integer(std::string_view t, std::int32_t& v) {
  std::size_t i = (!t.empty() && (t[0] == '+' || t[0] == '-')) ? 1 : 0;
  const std::size_t digits = count_digits(t, i);
  if (digits == 0 || i + digits != t.size()) return false;
  if (t[0] == '+') t.remove_prefix(1);  // from_chars takes '-' but not '+'
  std::int32_t value = 0;
  const auto r = std::from_chars(t.data(), t.data() + t.size(), value);
  if (r.ec != std::errc{} || r.ptr != t.data() + t.size()) return false;  // beyond 32 bits
  v = value;
  return true;
}

// Real notation, split into its parts: [sign] mantissa [letter [sign] digits]
// with mantissa "ddd", "ddd.", "ddd.ddd" or ".ddd" and letter E, e, D or d.
struct RealText {
  bool negative = false;
  std::string_view integer_digits;
  std::string_view fraction_digits;
  std::string_view exponent;  // with its sign, without the letter
};

bool split_real(std::string_view t, RealText& out) {
  std::size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) out.negative = t[i++] == '-';
  out.integer_digits = t.substr(i, count_digits(t, i));
  i += out.integer_digits.size();
  if (i < t.size() && t[i] == '.') {
    ++i;
    out.fraction_digits = t.substr(i, count_digits(t, i));
    i += out.fraction_digits.size();
  }
  if (out.integer_digits.empty() && out.fraction_digits.empty()) return false;
  if (i < t.size() && (t[i] == 'E' || t[i] == 'e' || t[i] == 'D' || t[i] == 'd')) {
    const std::size_t start = ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    const std::size_t digits = count_digits(t, i);
    if (digits == 0) return false;
    i += digits;
    out.exponent = t.substr(start, i - start);
  }
  return i == t.size();
}

// Decimal order of a non-zero real text: the power of ten of its first
// non-zero digit.  Only its sign is used (beyond the type's range above or
// below), so the exponent saturates.
long long decimal_order(const RealText& r) {
  long long order = 0;
  bool found = false;
  for (std::size_t k = 0; k < r.integer_digits.size() && !found; ++k)
    if (r.integer_digits[k] != '0') {
      order = static_cast<long long>(r.integer_digits.size() - k) - 1;
      found = true;
    }
  for (std::size_t k = 0; k < r.fraction_digits.size() && !found; ++k)
    if (r.fraction_digits[k] != '0') {
      order = -static_cast<long long>(k) - 1;
      found = true;
    }
  long long exponent = 0;
  std::string_view e = r.exponent;
  const bool negative = !e.empty() && e.front() == '-';
  if (!e.empty() && (e.front() == '+' || e.front() == '-')) e.remove_prefix(1);
  for (char c : e) exponent = std::min(exponent * 10 + (c - '0'), 1000000000LL);
  return order + (negative ? -exponent : exponent);
}

// What parse_real made of a text.
enum class Parsed { Ok, Malformed, OutOfRange };

// Integer or real notation into a float or double.  The text is converted
// directly to T (correctly rounded, no double rounding through another type).
// A value beyond T's range is OutOfRange, with v set to the largest finite
// value of its sign; one too small for T reads as a zero of its sign.  NaN
// and infinity texts fail the notation check.
template <class T>
Parsed parse_real(std::string_view t, T& v) {
  RealText parts;
  if (!split_real(t, parts)) return Parsed::Malformed;
  std::string text;  // the notation std::from_chars reads: no sign, letter 'e'
  text.reserve(t.size());
  text += parts.integer_digits;
  if (!parts.fraction_digits.empty()) (text += '.') += parts.fraction_digits;
  if (!parts.exponent.empty()) (text += 'e') += parts.exponent;
  T value = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), value,
                                 std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) {
    if (decimal_order(parts) > 0) {  // overflow
      const T largest = std::numeric_limits<T>::max();
      v = parts.negative ? -largest : largest;
      return Parsed::OutOfRange;
    }
    value = 0;  // underflow
  } else if (r.ec != std::errc{} || r.ptr != text.data() + text.size()) {
    return Parsed::Malformed;
  }
  v = parts.negative ? -value : value;
  return Parsed::Ok;
}

}  // namespace

// Locates the next value.  Ok with token set to the value's text (pos_ still
// at its start), Ok with null_ for a null value (consumed), Slashed for a '/'
// (consumed), Failed at the end of the text.
ReadStatus ListRead::find_value(std::string_view& token) {
  null_ = false;
  out_of_range_ = false;
  if (failed_) return ReadStatus::Failed;
  if (slashed_) return ReadStatus::Slashed;
  while (pos_ < text_.size() && is_blank(text_[pos_])) ++pos_;
  if (pos_ == text_.size()) {  // missing value
    failed_ = true;
    return ReadStatus::Failed;
  }
  if (text_[pos_] == '/') {
    ++pos_;
    slashed_ = true;
    return ReadStatus::Slashed;
  }
  if (text_[pos_] == ',') {  // a comma where a value should start: null value
    ++pos_;
    while (pos_ < text_.size() && is_blank(text_[pos_])) ++pos_;
    null_ = true;
    return ReadStatus::Ok;
  }
  std::size_t end = pos_;
  while (end < text_.size() && !ends_value(text_[end])) ++end;
  token = text_.substr(pos_, end - pos_);
  return ReadStatus::Ok;
}

// Consumes a parsed value of `length` characters and the separator after it:
// blanks, at most one comma, blanks.  A second comma is left to start a null
// value; a '/' is left to end the next read.
ReadStatus ListRead::finish_value(bool parsed, std::size_t length) {
  if (!parsed) {
    failed_ = true;
    return ReadStatus::Failed;
  }
  pos_ += length;
  while (pos_ < text_.size() && is_blank(text_[pos_])) ++pos_;
  if (pos_ < text_.size() && text_[pos_] == ',') {
    ++pos_;
    while (pos_ < text_.size() && is_blank(text_[pos_])) ++pos_;
  }
  return ReadStatus::Ok;
}

ReadStatus ListRead::next(std::int32_t& v) {
  std::string_view token;
  const ReadStatus status = find_value(token);
  if (status != ReadStatus::Ok || null_) return status;
  return finish_value(parse_integer(token, v), token.size());
}

// A real item: a value beyond the type's range fails, or with `saturate` is
// read as the largest finite value of its sign.  A failed read leaves the item
// unchanged.
template <class T>
ReadStatus ListRead::next_real(T& v, bool saturate) {
  std::string_view token;
  const ReadStatus status = find_value(token);
  if (status != ReadStatus::Ok || null_) return status;
  T value = v;
  const Parsed parsed = parse_real(token, value);
  out_of_range_ = parsed == Parsed::OutOfRange;
  const bool read = parsed == Parsed::Ok || (out_of_range_ && saturate);
  if (read) v = value;
  return finish_value(read, token.size());
}

ReadStatus ListRead::next(float& v) { return next_real(v, false); }
ReadStatus ListRead::next(double& v) { return next_real(v, false); }
ReadStatus ListRead::next_saturated(float& v) { return next_real(v, true); }
ReadStatus ListRead::next_saturated(double& v) { return next_real(v, true); }

}  // namespace varn::fortio
