// Fortran-style text I/O: edit descriptors, the free-format write and the
// free-format read.  Every reader and writer of the system formats numbers
// through this one module, so that a layout is defined in one place.
//
// Edit descriptors (rounding half away from zero; a number that does not fit
// its Iw, Fw.d, Ew.d or Gw.d field fills the field with '*'):
//   Iw    integer right-aligned in w columns
//   Fw.d  fixed point, d decimals, right-aligned in w columns
//   Ew.d  0.ddddE+xx, right-aligned in w columns
//   Gw.d  F form with d significant digits in w-4 columns + 4 blanks for
//         0.1 <= |v| < 10**d, else E form
//   nX    n blanks;  A  text unchanged;  /  new record
//
// Free-format write of one record: a leading blank, then the items; a text is
// written as it is, a 32-bit integer in 12 columns, a single-precision real
// in 15 columns, a double-precision real in 24 columns.  A write without items
// is an empty record.
//
// Free-format read: values separated by blanks or one comma; integer items
// take integer notation only, real items integer or real notation with an
// optional exponent; a '/' ends the read and leaves the remaining items
// unchanged; a missing or malformed value is a read failure.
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
  Ok,        // the value was read
  Slashed,   // a '/' ended the read: the value (and all later ones) unchanged
  Failed,    // missing value, or text that is not a number of the item's type
};

// Reads items one after the other from a text, e.g.
//   ListRead in(text);  in.next(n); in.next(x);  if (in.failed()) ...
// After a failure or a '/', later calls change nothing.
class ListRead {
 public:
  explicit ListRead(std::string_view text) : text_(text) {}
  ReadStatus next(std::int32_t& v);
  ReadStatus next(float& v);
  ReadStatus next(double& v);
  bool failed() const { return failed_; }
  bool slashed() const { return slashed_; }
  // Offset of the first character not yet consumed.
  std::size_t position() const { return pos_; }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
  bool failed_ = false;
  bool slashed_ = false;
};

}  // namespace varn::fortio
