// Fortran-style text I/O: edit descriptors, the free-format write and the
// free-format read.  Every reader and writer of the system formats numbers
// through this one module, so that a layout is defined in one place.
//
// Edit descriptors (rounding half away from zero on the exact binary value; a
// number that does not fit its Iw, Fw.d, Ew.d or Gw.d field fills the field
// with '*'):
//   Iw    integer right-aligned in w columns (I0: as many columns as needed)
//   Fw.d  fixed point, d decimals, right-aligned in w columns
//   Ew.d  0.ddddE+xx right-aligned in w columns; a three-digit exponent takes
//         the place of the letter: 0.1000+101
//   Gw.d  F form with d significant digits in w-4 columns + 4 blanks when the
//         value rounded to d digits lies in 0.1 <= |v| < 10**d, else E form;
//         zero in the F form with d-1 decimals
//   nX    n blanks;  A  text unchanged;  /  new record
// The zero before the point of a number below one is left out only when the
// field is too narrow for it (F4.3 of 0.5 is ".500", F5.3 "0.500").  A value
// with its sign bit set keeps its '-' also when it rounds to zero ("-0.00").
// NaN is written "NaN", infinities "Infinity"/"-Infinity", or "Inf"/"-Inf"
// when the field is narrower than that, right-aligned.  The layouts are those
// of gfortran, except that ties round away from zero.  Preconditions: w >= 1,
// d >= 0 for F and d >= 1 for E and G; other fields come out as w asterisks.
//
// Free-format write of one record: a leading blank, then the items; a text is
// written as it is, a 32-bit integer in 12 columns, a single-precision real
// in 15 columns, a double-precision real in 24 columns.  A real is written
// from its shortest round-trip decimal, rounded half away from zero or padded
// with zeros:
//   float   0.1 <= |v| < 1e7  (after rounding to 7 digits): 7 significant
//           digits in 11 columns + 4 blanks   "   1.000000    "
//           else (zero included): "  1.0000000E-02" (8 digits, 2-digit exponent)
//   double  0.1 <= |v| < 1e15 (after rounding to 15 digits): 15 significant
//           digits in 19 columns + 5 blanks
//           else: "  1.000000000000000E-002" (16 digits, 3-digit exponent)
// A negative zero keeps its sign; NaN and infinities are written "NaN",
// "Infinity", "-Infinity" right-aligned in the item's columns.  A write
// without items is an empty record (no leading blank).
//
// Free-format read: values are separated by one or more blanks (a tab counts
// as a blank) or by one comma with optional blanks around it.  Integer items
// take integer notation only (optional sign, digits, within 32 bits); real
// items integer or real notation with an optional exponent (E, e, D or d,
// optional sign): "1.", ".5", "1e5", "-2.5E-03", "1.0D0".  NaN and infinity
// texts, values beyond the item type's range, repeat counts ("3*1.0") and any
// other text are read failures; a value too small for the type reads as zero
// (or the nearest subnormal).  out_of_range() tells a real beyond the item
// type's range from other failures, and next_saturated() reads such a value
// as the largest finite value of its sign instead.  A '/' ends the read and
// leaves the item and all later items unchanged (Slashed).  A missing value
// (end of text) is a read failure.  A null value -- nothing between two
// commas, or a comma before the first value -- leaves its item unchanged and
// counts as read (Ok, with null_value() true), as in Fortran.  Text after the
// values a read takes is ignored.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace varn::fortio {

// --- Edit descriptors: each returns the field's characters. ---------------
std::string I(long long v, int w);
std::string F(double v, int w, int d);
std::string E(double v, int w, int d);
std::string G(double v, int w, int d);
std::string X(int n);

// A formatted record built field by field, e.g.
//   Record().I(0, 6).F(x, 11, 2).X(1).A("text").str()
// slash() starts a new record; str() joins the records with '\n' (no final
// newline).
class Record {
 public:
  Record& I(long long v, int w);
  Record& F(double v, int w, int d);
  Record& E(double v, int w, int d);
  Record& G(double v, int w, int d);
  Record& X(int n);
  Record& A(std::string_view text);
  Record& slash();
  const std::string& str() const { return text_; }

 private:
  std::string text_;
};

// --- Free-format write. ----------------------------------------------------
std::string list_item(std::int32_t v);  // 12 columns
std::string list_item(float v);         // 15 columns
std::string list_item(double v);        // 24 columns

// One free-format record:  ListWrite() << "text" << n << x;  .str() gives the
// record without newline (empty for a write without items).
class ListWrite {
 public:
  ListWrite& operator<<(std::string_view text);
  ListWrite& operator<<(const char* text) { return *this << std::string_view(text); }
  ListWrite& operator<<(std::int32_t v);
  ListWrite& operator<<(float v);
  ListWrite& operator<<(double v);
  std::string str() const;

 private:
  std::string body_;
  bool any_ = false;
};

// --- Free-format read. ------------------------------------------------------
enum class ReadStatus {
  Ok,        // the value was read (or a null value left it unchanged)
  Slashed,   // a '/' ended the read: the value (and all later ones) unchanged
  Failed,    // missing value, or text that is not a number of the item's type
};

// Reads items one after the other from a text, e.g.
//   ListRead in(text);  in.next(n); in.next(x);  if (in.failed()) ...
// After a failure or a '/', later calls change nothing and return the same
// status.  The reader refers to the text: keep the text alive while reading.
class ListRead {
 public:
  explicit ListRead(std::string_view text) : text_(text) {}
  ReadStatus next(std::int32_t& v);
  ReadStatus next(float& v);
  ReadStatus next(double& v);
  // As next(), except that a real beyond the item type's range is read as the
  // largest finite value of its sign (Ok, with out_of_range() true) and the
  // read goes on after it.
  ReadStatus next_saturated(float& v);
  ReadStatus next_saturated(double& v);
  bool failed() const { return failed_; }
  bool slashed() const { return slashed_; }
  // True when the last next() met a null value and left its item unchanged.
  bool null_value() const { return null_; }
  // True when the last next() or next_saturated() met a number in real
  // notation beyond the item type's range (a value too small for the type is
  // not: it reads as zero).  next() then failed; next_saturated() read it as
  // the largest finite value of its sign.
  bool out_of_range() const { return out_of_range_; }
  // Offset of the first character not yet consumed: after a value, past the
  // value and the separator that follows it (blanks, one comma, blanks); after
  // a '/', past the '/'; after a failure, at the start of the value that could
  // not be read (the end of the text for a missing value).
  std::size_t position() const { return pos_; }

 private:
  ReadStatus find_value(std::string_view& token);
  ReadStatus finish_value(bool parsed, std::size_t length);
  template <class T>
  ReadStatus next_real(T& v, bool saturate);

  std::string_view text_;
  std::size_t pos_ = 0;
  bool failed_ = false;
  bool slashed_ = false;
  bool null_ = false;
  bool out_of_range_ = false;
};

}  // namespace varn::fortio
