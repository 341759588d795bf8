// Edit descriptors I, F, E, G, X and the free-format write.
//
// Rounding.  Every number is rounded half away from zero: the descriptors on
// the exact binary value, the free-format write on the shortest round-trip
// decimal.  std::to_chars with a precision rounds the exact binary value
// correctly but breaks an exact decimal tie towards the even digit.  A tie is
// therefore detected first (is_decimal_tie); the tied value's decimal
// expansion ends with the 5 one place past the rounding position, so it is
// formatted exactly with one more digit and that 5 is rounded up on the
// digit string.
#include "fortio/fortran_format.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>

namespace varn::fortio {
namespace {

// 10^0 .. 10^22: the powers of ten a double holds exactly.
constexpr std::array<double, 23> kExactPow10 = {
    1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// True when a (finite, > 0) lies exactly halfway between two multiples of
// 10^q, i.e. a = (n + 1/2) * 10^q for an integer n.
bool is_decimal_tie(double a, int q) {
  if (q <= 0) {
    // a = m * 2^low with m odd has exactly -low decimals when low < 0, the
    // last of them a 5.  It is a tie at 10^q exactly when that 5 is the digit
    // of 10^(q-1).  An integer (low >= 0) is never a tie at q <= 0.
    int ex = 0;
    const double f = std::frexp(a, &ex);                              // a = f * 2^ex
    const auto m = static_cast<std::uint64_t>(std::ldexp(f, 53));     // exact, 53 bits
    const int low = ex - 53 + std::countr_zero(m);
    return low == q - 1;
  }
  // q >= 1: a tie is the integer 5^q * 2^(q-1) * odd, so the odd part of the
  // significand would hold 5^q; 5^23 exceeds 2^53, so only q <= 22 can tie,
  // and there both 10^q and the remainder are exact.
  if (q > 22) return false;
  const double p = kExactPow10[static_cast<std::size_t>(q)];
  return std::fmod(a, p) == 0.5 * p;
}

std::string stars(int w) { return std::string(static_cast<std::size_t>(std::max(w, 0)), '*'); }

std::string pad_left(std::string_view text, int w) {
  const auto width = static_cast<std::size_t>(std::max(w, 0));
  std::string out;
  if (text.size() < width) out.assign(width - text.size(), ' ');
  out += text;
  return out;
}

// Adds one unit in the last place to a digit string that may hold a point
// ("9.99" -> "10.00", "129" -> "130").
void increment_digits(std::string& s) {
  for (std::size_t i = s.size(); i-- > 0;) {
    if (s[i] == '.') continue;
    if (s[i] != '9') {
      ++s[i];
      return;
    }
    s[i] = '0';
  }
  s.insert(0, 1, '1');
}

std::string to_fixed(double a, int d) {
  // At most 309 integer digits, the point and d decimals.
  std::string buf(static_cast<std::size_t>(d) + 320, '\0');
  const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), a,
                               std::chars_format::fixed, d);
  assert(r.ec == std::errc{});
  buf.resize(static_cast<std::size_t>(r.ptr - buf.data()));
  return buf;
}

// Fixed-point digits of a (finite, >= 0) with d decimals, rounded half away
// from zero: "12.35", "0.50"; "3" when d is 0 (no point).
std::string fixed_digits(double a, int d) {
  if (a == 0.0 || !is_decimal_tie(a, -d)) return to_fixed(a, d);
  // A tie: d + 1 decimals are exact and end in the 5; drop it and round up.
  std::string s = to_fixed(a, d + 1);
  s.pop_back();
  if (s.back() == '.') s.pop_back();
  increment_digits(s);
  return s;
}

// A decimal d1.d2d3...dn x 10^exponent (digits without the point).
struct Decimal {
  std::string digits;
  int exponent = 0;
};

// Splits std::to_chars scientific output ("1.25e+02", "5e-324").
Decimal parse_scientific(std::string_view s) {
  Decimal out;
  const std::size_t e = s.find('e');
  for (char c : s.substr(0, e))
    if (c != '.') out.digits += c;
  std::string_view exp = s.substr(e + 1);
  if (!exp.empty() && exp.front() == '+') exp.remove_prefix(1);
  std::from_chars(exp.data(), exp.data() + exp.size(), out.exponent);
  return out;
}

// The decimal rounded half away from zero (on its digits) to n significant
// digits, or padded with zeros to n digits.
Decimal round_decimal(Decimal d, int n) {
  const auto count = static_cast<std::size_t>(n);
  if (d.digits.size() <= count) {
    d.digits.resize(count, '0');
    return d;
  }
  const bool up = d.digits[count] >= '5';
  d.digits.resize(count);
  if (up) {
    std::size_t i = count;
    while (i > 0 && d.digits[i - 1] == '9') d.digits[--i] = '0';
    if (i == 0) {  // 9.99..9 carried into the next decade
      d.digits.front() = '1';
      ++d.exponent;
    } else {
      ++d.digits[i - 1];
    }
  }
  return d;
}

// a (finite, > 0) rounded half away from zero to n >= 1 significant digits.
Decimal significant_digits(double a, int n) {
  auto format = [](double x, int digits) {
    std::string buf(static_cast<std::size_t>(digits) + 16, '\0');  // d.ddd...e-324
    const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), x,
                                 std::chars_format::scientific, digits - 1);
    assert(r.ec == std::errc{});
    return parse_scientific(std::string_view(buf.data(), static_cast<std::size_t>(r.ptr - buf.data())));
  };
  const Decimal d = format(a, n);
  // The rounding position is the last kept digit of the result.  When the
  // rounding carried into a new decade (9.96 -> 1.0e1) the true position is
  // one lower, but a tie there ends in 9|5, which to_chars already rounded
  // up, and no value that carried is a tie at the higher position.
  if (!is_decimal_tie(a, d.exponent - n + 1)) return d;
  // A tie: n + 1 digits are exact and end in the 5; round that up.
  return round_decimal(format(a, n + 1), n);
}

// NaN or an infinity in w columns, as Fortran processors write them: "NaN"
// (no sign); "Infinity", or "Inf" when the field is narrower, with '-' for
// minus infinity; asterisks when even that does not fit.
std::string non_finite(double v, int w) {
  std::string text;
  if (std::isnan(v)) {
    text = "NaN";
  } else {
    const bool negative = v < 0.0;
    text = w >= 8 + static_cast<int>(negative) ? "Infinity" : "Inf";
    if (negative) text.insert(0, 1, '-');
  }
  if (static_cast<int>(text.size()) > w) return stars(w);
  return pad_left(text, w);
}

// Sign and body right-aligned in w columns.  The zero before the point of a
// number below one ("0.500") is optional: it is dropped when only that makes
// the field fit (".500" in F4.3), never when it is the only digit ("0." in
// F2.0).  nullopt when the number does not fit.
std::optional<std::string> fit(bool negative, std::string body, int w) {
  auto length = [&] { return static_cast<int>(body.size()) + static_cast<int>(negative); };
  if (length() > w && body.size() > 2 && body[0] == '0' && body[1] == '.') body.erase(0, 1);
  if (length() > w) return std::nullopt;
  std::string out(static_cast<std::size_t>(w - length()), ' ');
  if (negative) out += '-';
  return out + body;
}

// Fw.d of a finite value; nullopt when it does not fit.  The sign is written
// for every value with the sign bit set, also -0.0 and values that round to
// zero ("-0.00").
std::optional<std::string> fixed_field(double v, int w, int d) {
  std::string body = fixed_digits(std::fabs(v), d);
  if (d == 0) body += '.';
  return fit(std::signbit(v), std::move(body), w);
}

// Exponent part of Ew.d for the Fortran exponent e (value 0.d1d2.. x 10^e):
// "E+dd" for |e| <= 99, "+ddd" for |e| <= 999 (the letter gives way to the
// third digit).  A double's exponent lies within -323..309.
std::string exponent_field(int e) {
  const int magnitude = std::abs(e);
  assert(magnitude <= 999);
  std::string out = magnitude <= 99 ? "E" : "";
  out += e < 0 ? '-' : '+';
  const std::string digits = std::to_string(magnitude);
  out.append((magnitude <= 99 ? 2u : 3u) - digits.size(), '0');
  return out + digits;
}

// --- Free-format reals. ------------------------------------------------------

// Layout of a free-format real item: fixed-point form with `fixed_digits`
// significant digits right-aligned in `fixed_columns` columns, followed by
// blanks up to `width`, for magnitudes 0.1 <= |v| < 10^fixed_digits; else
// d.ddd...E+xx with `exponent_form_digits` significant digits and an exponent
// of `exponent_width` digits, right-aligned in `width` columns.
struct ListRealLayout {
  int width;
  int fixed_digits;
  int fixed_columns;
  int exponent_form_digits;
  int exponent_width;
};
constexpr ListRealLayout kSingleLayout{15, 7, 11, 8, 2};
constexpr ListRealLayout kDoubleLayout{24, 15, 19, 16, 3};

// Shortest decimal that reads back as the same value (a > 0, finite).
template <class T>
Decimal shortest_digits(T a) {
  std::array<char, 64> buf{};
  const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), a, std::chars_format::scientific);
  assert(r.ec == std::errc{});
  return parse_scientific(std::string_view(buf.data(), static_cast<std::size_t>(r.ptr - buf.data())));
}

template <class T>
std::string list_real(T v, const ListRealLayout& layout) {
  if (!std::isfinite(v)) {
    std::string text = std::isnan(v) ? "NaN" : (v < 0 ? "-Infinity" : "Infinity");
    return pad_left(text, layout.width);
  }
  const std::string sign = std::signbit(v) ? "-" : "";
  const T a = std::fabs(v);
  Decimal e_form{std::string(static_cast<std::size_t>(layout.exponent_form_digits), '0'), 0};
  if (a != 0) {
    const Decimal shortest = shortest_digits(a);
    // The form is chosen on the value as the fixed form would print it, so a
    // value that rounds up to 10^fixed_digits is never written with one digit
    // too many, and one that rounds up to 0.1 is written as 0.1000000.
    const Decimal f = round_decimal(shortest, layout.fixed_digits);
    if (f.exponent >= -1 && f.exponent < layout.fixed_digits) {
      std::string text;
      if (f.exponent == -1) {
        text = "0." + f.digits;
      } else {
        const auto integer_digits = static_cast<std::size_t>(f.exponent) + 1;
        text = f.digits.substr(0, integer_digits) + "." + f.digits.substr(integer_digits);
      }
      return pad_left(sign + text, layout.fixed_columns) +
             std::string(static_cast<std::size_t>(layout.width - layout.fixed_columns), ' ');
    }
    e_form = round_decimal(shortest, layout.exponent_form_digits);
  }
  std::string exponent = std::to_string(std::abs(e_form.exponent));
  exponent.insert(0, static_cast<std::size_t>(std::max(0, layout.exponent_width -
                                                            static_cast<int>(exponent.size()))),
                  '0');
  const std::string text = sign + e_form.digits.substr(0, 1) + "." + e_form.digits.substr(1) + "E" +
                           (e_form.exponent < 0 ? "-" : "+") + exponent;
  return pad_left(text, layout.width);
}

}  // namespace

// --- Edit descriptors. --------------------------------------------------------

std::string I(long long v, int w) {
  std::array<char, 24> buf{};
  const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), v);
  const std::string_view text(buf.data(), static_cast<std::size_t>(r.ptr - buf.data()));
  if (w <= 0) return std::string(text);  // I0: as many columns as needed
  if (static_cast<int>(text.size()) > w) return stars(w);
  return pad_left(text, w);
}

std::string F(double v, int w, int d) {
  if (w < 1 || d < 0) return stars(w);
  if (!std::isfinite(v)) return non_finite(v, w);
  return fixed_field(v, w, d).value_or(stars(w));
}

std::string E(double v, int w, int d) {
  if (w < 1 || d < 1) return stars(w);
  if (!std::isfinite(v)) return non_finite(v, w);
  const double a = std::fabs(v);
  std::string digits(static_cast<std::size_t>(d), '0');
  int exponent = 0;  // Fortran's: value = 0.d1d2...dd x 10^exponent
  if (a != 0.0) {
    Decimal s = significant_digits(a, d);
    digits = std::move(s.digits);
    exponent = s.exponent + 1;
  }
  return fit(std::signbit(v), "0." + digits + exponent_field(exponent), w).value_or(stars(w));
}

std::string G(double v, int w, int d) {
  if (w < 1 || d < 1) return stars(w);
  if (!std::isfinite(v)) return non_finite(v, w);
  // The F form of Gw.d takes w-4 columns and is followed by 4 blanks.
  auto f_form = [&](int decimals) {
    if (w - 4 < 1) return stars(w);
    const auto field = fixed_field(v, w - 4, decimals);
    return field ? *field + "    " : stars(w);
  };
  const double a = std::fabs(v);
  if (a == 0.0) return f_form(d - 1);  // zero: F(w-4).(d-1), e.g. " 0.00000    "
  // The value rounded to d significant digits decides: 0.1 <= r < 10^d takes
  // the F form with d significant digits (d - k decimals, k the digits before
  // the point), anything else the E form.
  const Decimal r = significant_digits(a, d);
  if (r.exponent >= -1 && r.exponent < d) return f_form(d - (r.exponent + 1));
  return E(v, w, d);
}

std::string X(int n) { return std::string(static_cast<std::size_t>(std::max(n, 0)), ' '); }

// --- Record. ------------------------------------------------------------------

Record& Record::I(long long v, int w) {
  text_ += fortio::I(v, w);
  return *this;
}
Record& Record::F(double v, int w, int d) {
  text_ += fortio::F(v, w, d);
  return *this;
}
Record& Record::E(double v, int w, int d) {
  text_ += fortio::E(v, w, d);
  return *this;
}
Record& Record::G(double v, int w, int d) {
  text_ += fortio::G(v, w, d);
  return *this;
}
Record& Record::X(int n) {
  text_ += fortio::X(n);
  return *this;
}
Record& Record::A(std::string_view text) {
  text_ += text;
  return *this;
}
Record& Record::slash() {
  text_ += '\n';
  return *this;
}

// --- Free-format write. -------------------------------------------------------

std::string list_item(std::int32_t v) { return fortio::I(v, 12); }
std::string list_item(float v) { return list_real(v, kSingleLayout); }
std::string list_item(double v) { return list_real(v, kDoubleLayout); }

ListWrite& ListWrite::operator<<(std::string_view text) {
  body_ += text;
  any_ = true;
  return *this;
}
ListWrite& ListWrite::operator<<(std::int32_t v) {
  body_ += list_item(v);
  any_ = true;
  return *this;
}
ListWrite& ListWrite::operator<<(float v) {
  body_ += list_item(v);
  any_ = true;
  return *this;
}
ListWrite& ListWrite::operator<<(double v) {
  body_ += list_item(v);
  any_ = true;
  return *this;
}

std::string ListWrite::str() const { return any_ ? " " + body_ : std::string(); }

}  // namespace varn::fortio
