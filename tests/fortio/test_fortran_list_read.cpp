// Free-format read: notations, separators, '/', null values, failures and the
// position where a read stopped.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "fortio/fortran_format.hpp"

namespace varn::fortio {
namespace {

using namespace std::string_view_literals;

// One row of an item table: the text given to a fresh reader, the status its first next() must
// return, the item's value afterwards and a label shown with any failed expectation.
template <class T>
struct ReadCase {
  // A string_view, so that a text with a NUL byte inside, written with the sv suffix, keeps its
  // full length.
  std::string_view text;
  ReadStatus status;
  T expected;  // the item after the read; it starts as 7
  const char* why;
};

constexpr ReadStatus kOk = ReadStatus::Ok;
constexpr ReadStatus kFailed = ReadStatus::Failed;
constexpr ReadStatus kSlashed = ReadStatus::Slashed;

// Reads a single item from a new reader and checks the status, the item and both flags: failed()
// must be true exactly for Failed and slashed() exactly for Slashed, so an Ok read, a null value
// among them, sets neither.
template <class T>
void check_first_item(const ReadCase<T>& c) {
  // Every row starts from 7, so a row that expects 7 after a failure, a '/' or a null value checks
  // that the read left the item alone.
  T item = 7;
  ListRead in(c.text);
  EXPECT_EQ(in.next(item), c.status) << "'" << c.text << "': " << c.why;
  EXPECT_EQ(item, c.expected) << "'" << c.text << "': " << c.why;
  EXPECT_EQ(in.failed(), c.status == kFailed);
  EXPECT_EQ(in.slashed(), c.status == kSlashed);
}

// Rows for a 32-bit integer item: only plain integer notation that fits the type is read; anything
// else fails and leaves 7. The smallest value comes from numeric_limits because the literal
// -2147483648 is the minus operator applied to 2147483648, which does not fit an int.
const ReadCase<std::int32_t> kIntegerCases[] = {
    {"42", kOk, 42, "digits"},
    {"+42", kOk, 42, "plus sign"},
    {"-42", kOk, -42, "minus sign"},
    {"007", kOk, 7, "leading zeros"},
    {"  \t 42  ", kOk, 42, "blanks and tabs around the value"},
    {"5,6", kOk, 5, "comma separator"},
    {"5/", kOk, 5, "a '/' right after the value ends the read after it"},
    {"2147483647", kOk, 2147483647, "largest 32-bit integer"},
    {"-2147483648", kOk, std::numeric_limits<std::int32_t>::min(), "smallest 32-bit integer"},
    {"2147483648", kFailed, 7, "beyond 32 bits"},
    {"-2147483649", kFailed, 7, "beyond 32 bits"},
    {"99999999999999999999", kFailed, 7, "far beyond 64 bits"},
    {"20.0", kFailed, 7, "a decimal point is not integer notation"},
    {"20.", kFailed, 7, "a trailing point is not integer notation"},
    {"1e5", kFailed, 7, "an exponent is not integer notation"},
    {"12abc", kFailed, 7, "letters after the digits"},
    {"X", kFailed, 7, "a letter"},
    {"-", kFailed, 7, "a sign without digits"},
    {"+-5", kFailed, 7, "two signs"},
    {"2*5", kFailed, 7, "repeat counts are not read"},
    {"", kFailed, 7, "missing value: empty text"},
    {"   \t ", kFailed, 7, "missing value: blanks only"},
    {"/", kSlashed, 7, "'/' leaves the item unchanged"},
    {"  / 5", kSlashed, 7, "'/' after blanks"},
    {",", kOk, 7, "null value: leaves the item unchanged"},
    {"5\0"sv, kFailed, 7, "a NUL byte inside the value"},
};

// The helper uses EXPECT rather than ASSERT, so one run reports every failing row with its text
// and label.
TEST(ListRead, IntegerItemTable) {
  for (const auto& c : kIntegerCases) check_first_item(c);
}

// Rows for a double item: integer notation, E, e, D and d exponents and a missing integer part are
// accepted; NaN and infinity texts, overflow and malformed numbers fail; underflow reads as zero
// without failing.
const ReadCase<double> kDoubleCases[] = {
    {"1", kOk, 1.0, "integer notation"},
    {"1.", kOk, 1.0, "point without decimals"},
    {".5", kOk, 0.5, "decimals without integer digits"},
    {"-.5", kOk, -0.5, "signed, decimals only"},
    {"1e5", kOk, 1e5, "exponent without sign"},
    {"1E+05", kOk, 1e5, "capital letter, signed exponent"},
    {"-2.5E-03", kOk, -2.5e-3, "negative value and exponent"},
    {"1.0D0", kOk, 1.0, "D exponent"},
    {"1.5d+2", kOk, 150.0, "d exponent with sign"},
    {"+3.25", kOk, 3.25, "plus sign"},
    {"0.1", kOk, 0.1, "nearest double to 0.1"},
    {"1.5,2", kOk, 1.5, "comma separator"},
    {"1.5/", kOk, 1.5, "'/' right after the value"},
    {"1 000", kOk, 1.0, "a blank ends a value"},
    {"1e308", kOk, 1e308, "large but within range"},
    {"1e-310", kOk, 1e-310, "subnormal"},
    {"1e-400", kOk, 0.0, "too small for a double: reads as zero"},
    {"0e99999999999", kOk, 0.0, "zero with a huge exponent"},
    {"1e309", kFailed, 7.0, "overflows a double"},
    {"-1e309", kFailed, 7.0, "overflows a double"},
    {"1e99999999999999999999", kFailed, 7.0, "exponent beyond any integer type"},
    {"NaN", kFailed, 7.0, "NaN text must never enter the processing"},
    {"nan", kFailed, 7.0, "NaN text in lower case"},
    {"Inf", kFailed, 7.0, "infinity text"},
    {"-Infinity", kFailed, 7.0, "infinity text"},
    {"e5", kFailed, 7.0, "exponent without mantissa"},
    {".", kFailed, 7.0, "point alone"},
    {"-", kFailed, 7.0, "sign alone"},
    {"1e", kFailed, 7.0, "exponent letter without digits"},
    {"1e+", kFailed, 7.0, "exponent sign without digits"},
    {"1.0-5", kFailed, 7.0, "an exponent needs its letter"},
    {"1.2.3", kFailed, 7.0, "two points"},
    {"0x10", kFailed, 7.0, "hexadecimal"},
    {"3*1.0", kFailed, 7.0, "repeat counts are not read"},
    {"1.5q", kFailed, 7.0, "letter after the value"},
    {"", kFailed, 7.0, "missing value"},
    {"/", kSlashed, 7.0, "'/' leaves the item unchanged"},
    {" , 2", kOk, 7.0, "a comma before the first value is a null value"},
};

TEST(ListRead, DoubleItemTable) {
  for (const auto& c : kDoubleCases) check_first_item(c);
}

// EXPECT_EQ treats -0.0 and 0.0 as equal, so only signbit shows that the minus sign was kept.
TEST(ListRead, NegativeZeroKeepsItsSign) {
  double v = 7.0;
  ListRead("-0.0").next(v);
  EXPECT_EQ(v, 0.0);
  EXPECT_TRUE(std::signbit(v));
}

// Float rows are checked against float limits, not double ones. For 16777217 = 2^24 + 1: floats
// near 2^24 are spaced by 2, so it lies halfway between 16777216 and 16777218, and rounding to
// nearest even picks 16777216.
const ReadCase<float> kFloatCases[] = {
    {"0.1", kOk, 0.1f, "nearest float to 0.1"},
    {"100", kOk, 100.0f, "integer notation for a real item"},
    {"3.4028235e38", kOk, std::numeric_limits<float>::max(), "largest float"},
    {"3.5e38", kFailed, 7.0f, "overflows a float (fits a double)"},
    {"1e39", kFailed, 7.0f, "overflows a float"},
    {"1e-40", kOk, 1e-40f, "subnormal float"},
    {"1e-50", kOk, 0.0f, "too small for a float: reads as zero"},
    {"16777217", kOk, 16777216.0f, "rounded to the nearest float"},
    {"1.0000000596046448", kOk, 1.00000012f,
     "converted straight to float: through double it would tie and round to 1.0"},
};

TEST(ListRead, FloatItemTable) {
  for (const auto& c : kFloatCases) check_first_item(c);
}

// A real beyond the item type's range: next() fails and leaves the item as it
// was; next_saturated() reads the largest finite value of its sign.  Both say
// so with out_of_range(), which no other outcome sets: a value too small for
// the type, a malformed text, a null value, a '/'.  For every other text the
// two reads agree.
template <class T>
struct RangeCase {
  std::string_view text;
  // True when the number is beyond the item type's finite range; next() must then fail, leave 7
  // and still set out_of_range().
  bool out_of_range;
  // The status next_saturated() returns; next() returns the same one unless out_of_range is true.
  ReadStatus saturated_status;
  T saturated;  // the item after next_saturated(); it starts as 7
};

// Runs the text through two fresh readers, one with next() and one with next_saturated(), and
// checks that they disagree only for a value out of range and that both set out_of_range() alike.
template <class T>
void check_range_case(const RangeCase<T>& c) {
  T item = 7;
  ListRead plain(c.text);
  EXPECT_EQ(plain.next(item), c.out_of_range ? kFailed : c.saturated_status) << c.text;
  EXPECT_EQ(item, c.out_of_range ? T(7) : c.saturated) << c.text;
  EXPECT_EQ(plain.out_of_range(), c.out_of_range) << c.text;
  T saturated = 7;
  ListRead in(c.text);
  EXPECT_EQ(in.next_saturated(saturated), c.saturated_status) << c.text;
  EXPECT_EQ(saturated, c.saturated) << c.text;
  EXPECT_EQ(in.out_of_range(), c.out_of_range) << c.text;
  // EXPECT_EQ cannot tell -0.0f from 0.0f, so the sign is compared on its own; the -1e-400 row
  // depends on it.
  EXPECT_EQ(std::signbit(saturated), std::signbit(c.saturated)) << c.text;
}

constexpr float kFloatMax = std::numeric_limits<float>::max();
constexpr double kDoubleMax = std::numeric_limits<double>::max();

// 0.0001e43 is 1e39, above the float maximum of about 3.4e38, so it is out of range despite its
// small mantissa; 100000e-55 is 1e-50, which underflows to zero and is not. The -1e39x row fails
// as malformed without setting out_of_range().
const RangeCase<float> kFloatRangeCases[] = {
    {"1e39", true, kOk, kFloatMax},
    {"-1e39", true, kOk, -kFloatMax},
    {"-1e400", true, kOk, -kFloatMax},
    {"-1.0D+40", true, kOk, -kFloatMax},
    {"3.5e38", true, kOk, kFloatMax},
    {"0.0001e43", true, kOk, kFloatMax},
    {"-1e99999999999999999999", true, kOk, -kFloatMax},
    {"3.4028235e38", false, kOk, kFloatMax},
    {"-1e30", false, kOk, -1e30f},
    {"1e-50", false, kOk, 0.0f},
    {"-1e-400", false, kOk, -0.0f},
    {"100000e-55", false, kOk, 0.0f},
    {"-1e39x", false, kFailed, 7.0f},
    {"-Inf", false, kFailed, 7.0f},
    {"abc", false, kFailed, 7.0f},
    {",", false, kOk, 7.0f},
    {"/", false, kSlashed, 7.0f},
};

// 1e39, beyond a float, fits a double and reads normally; only values above about 1.8e308 saturate
// to the double maximum.
const RangeCase<double> kDoubleRangeCases[] = {
    {"1e39", false, kOk, 1e39},
    {"-1e39", false, kOk, -1e39},
    {"-1e309", true, kOk, -kDoubleMax},
    {"1e400", true, kOk, kDoubleMax},
    {"1e-400", false, kOk, 0.0},
};

TEST(ListRead, OutOfRangeRealsFailOrSaturate) {
  for (const auto& c : kFloatRangeCases) check_range_case(c);
  for (const auto& c : kDoubleRangeCases) check_range_case(c);
}

TEST(ListRead, SaturatedReadGoesOnAfterAValueOutOfRange) {
  const std::string_view text = "1 -1e39, 3";
  float v[3] = {7.0f, 7.0f, 7.0f};
  bool beyond[3] = {};
  ListRead in(text);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(in.next_saturated(v[i]), kOk) << i;
    // Read right after each call, since the flag describes only the most recent read.
    beyond[i] = in.out_of_range();
  }
  EXPECT_EQ(v[0], 1.0f);
  EXPECT_EQ(v[1], -kFloatMax);
  EXPECT_EQ(v[2], 3.0f);
  EXPECT_FALSE(beyond[0]);
  EXPECT_TRUE(beyond[1]);
  EXPECT_FALSE(beyond[2]);  // said of the last read only
  EXPECT_FALSE(in.failed());
  // The comma after -1e39 ends that value; the second comma then makes a null value, and the '/'
  // ends the read.
  ListRead null_after("-1e39,,/");
  float x = 7.0f;
  null_after.next_saturated(x);
  EXPECT_TRUE(null_after.out_of_range());
  EXPECT_EQ(null_after.next_saturated(x), kOk);
  EXPECT_TRUE(null_after.null_value());
  EXPECT_FALSE(null_after.out_of_range());  // a null value is no value out of range
  EXPECT_EQ(null_after.next_saturated(x), kSlashed);
  EXPECT_FALSE(null_after.out_of_range());

  // next() stops at the value, as at any value it cannot read.
  float a = 7.0f, b = 7.0f, c = 7.0f;
  ListRead plain(text);
  EXPECT_EQ(plain.next(a), kOk);
  EXPECT_EQ(plain.next(b), kFailed);
  EXPECT_TRUE(plain.out_of_range());
  EXPECT_EQ(plain.position(), 2u);  // at the start of "-1e39"
  // Once a value has failed, later reads fail too and leave their items at 7.
  EXPECT_EQ(plain.next(c), kFailed);
  EXPECT_EQ(b, 7.0f);
  EXPECT_EQ(c, 7.0f);
}

// Three item types are read from one record with blanks and a comma as separators; the D exponent
// reads into the double, which is compared exactly with the literal 0.3.
TEST(ListRead, ItemsOfDifferentTypesInOneRecord) {
  std::int32_t n = 0;
  float x = 0.0f;
  double y = 0.0;
  ListRead in("  12  2.5,3.0D-1 ");
  EXPECT_EQ(in.next(n), kOk);
  EXPECT_EQ(in.next(x), kOk);
  EXPECT_EQ(in.next(y), kOk);
  EXPECT_EQ(n, 12);
  EXPECT_EQ(x, 2.5f);
  EXPECT_EQ(y, 0.3);
  EXPECT_FALSE(in.failed());
}

TEST(ListRead, NullValuesLeaveTheirItemsUnchanged) {
  for (std::string_view text : {"1,,3", "1 , , 3", "1,\t,3"}) {
    double a = 7.0, b = 7.0, c = 7.0;
    ListRead in(text);
    EXPECT_EQ(in.next(a), kOk);
    // null_value() describes the last read only: false after a real value, true after the empty
    // field.
    EXPECT_FALSE(in.null_value());
    EXPECT_EQ(in.next(b), kOk) << text;
    EXPECT_TRUE(in.null_value()) << text;
    EXPECT_EQ(in.next(c), kOk);
    EXPECT_FALSE(in.null_value());
    EXPECT_EQ(a, 1.0);
    EXPECT_EQ(b, 7.0) << text;
    EXPECT_EQ(c, 3.0) << text;
  }
}

TEST(ListRead, SlashEndsTheReadAndLeavesTheRemainingItemsUnchanged) {
  float v[4] = {7.0f, 7.0f, 7.0f, 7.0f};
  ListRead in("1 2 / 4");
  EXPECT_EQ(in.next(v[0]), kOk);
  EXPECT_EQ(in.next(v[1]), kOk);
  // The '/' is met while reading the third item, so that item keeps 7 and every later call returns
  // Slashed without reading.
  EXPECT_EQ(in.next(v[2]), kSlashed);
  EXPECT_EQ(in.next(v[3]), kSlashed);  // the 4 after the '/' is never read
  EXPECT_EQ(v[0], 1.0f);
  EXPECT_EQ(v[1], 2.0f);
  EXPECT_EQ(v[2], 7.0f);
  EXPECT_EQ(v[3], 7.0f);
  EXPECT_TRUE(in.slashed());
  EXPECT_FALSE(in.failed());
  EXPECT_EQ(in.position(), 5u);  // just past the '/'
}

// A missing value differs from a '/' or a null value: the text just runs out, and that counts as a
// failure.
TEST(ListRead, MissingValueFailsAndLaterReadsChangeNothing) {
  std::int32_t a = 7, b = 7, c = 7;
  ListRead in("1 2");
  in.next(a);
  in.next(b);
  EXPECT_EQ(in.next(c), kFailed);
  EXPECT_EQ(c, 7);
  EXPECT_TRUE(in.failed());
  EXPECT_EQ(in.position(), 3u);
  EXPECT_EQ(in.next(c), kFailed);
  EXPECT_EQ(c, 7);
}

// Unlike a missing value, a malformed value leaves position() at its start rather than past it.
TEST(ListRead, MalformedValueStopsTheReadAtThatValue) {
  std::int32_t a = 7, b = 7, c = 7;
  ListRead in("1 2.0 3");
  EXPECT_EQ(in.next(a), kOk);
  EXPECT_EQ(in.next(b), kFailed);  // a real in an integer field
  EXPECT_EQ(in.position(), 2u);    // at the start of "2.0"
  EXPECT_EQ(in.next(c), kFailed);  // nothing more is read
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 7);
  EXPECT_EQ(c, 7);
}

// Indices in the text: '1' 0, ',' 3, '2' 6, tab 8, '3' 9, '4' 12. A blank, a comma and the blanks
// after it make one separator, consumed with the value before them.
TEST(ListRead, PositionIsPastTheValueAndItsSeparator) {
  std::int32_t v = 0;
  ListRead in("10 ,  20\t30 40");
  in.next(v);
  EXPECT_EQ(in.position(), 6u);  // "10 ,  " consumed: the next value starts here
  in.next(v);
  EXPECT_EQ(in.position(), 9u);
  in.next(v);
  EXPECT_EQ(in.position(), 12u);
  // A read takes what it needs: the rest ("40") is left for whoever goes on.
  const std::string_view rest = std::string_view("10 ,  20\t30 40").substr(in.position());
  EXPECT_EQ(rest, "40");
}

TEST(ListRead, ContinuingAfterACommaDoesNotInventANullValue) {
  // The separating comma belongs to the value before it, so a second reader
  // started at position() reads the next value, not a null.
  const std::string_view text = "1, 2";
  std::int32_t a = 0, b = 7;
  ListRead first(text);
  first.next(a);
  // The substring begins after the comma, so the second reader never sees it and its first read
  // finds the 2.
  ListRead second(text.substr(first.position()));
  EXPECT_EQ(second.next(b), kOk);
  EXPECT_FALSE(second.null_value());
  EXPECT_EQ(b, 2);
}

// 700 values of the form ' i.25E-01': 9 of 9 characters, 90 of 10 and 601 of 11, 7592 characters
// in all, above the 5000 the assertion asks for.
TEST(ListRead, LongRecordOfManyValues) {
  std::string text;
  for (int i = 1; i <= 700; ++i) {
    text += ' ';
    text += std::to_string(i);
    text += ".25E-01";
  }
  ASSERT_GT(text.size(), 5000u);
  ListRead in(text);
  for (int i = 1; i <= 700; ++i) {
    float v = 0.0f;
    ASSERT_EQ(in.next(v), kOk) << i;
    // The expected value comes from std::stof on the same text, so each item must agree with the
    // library's conversion to float.
    ASSERT_EQ(v, std::stof(std::to_string(i) + ".25E-01")) << i;
  }
  float v = 7.0f;
  // After the 700th value only the end of the text remains: a missing value, so the read fails.
  EXPECT_EQ(in.next(v), kFailed);
}

}  // namespace
}  // namespace varn::fortio
