// Free-format write: item layouts and records.  Expected items end in ';' so
// that their padding is visible.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "fortio/fortran_format.hpp"

namespace varn::fortio {
namespace {

// One row: the value, its expected item with a ';' appended so trailing blanks show, and a label
// printed when the row fails.
template <class T>
struct ItemCase {
  T value;
  const char* expected;
  const char* source;
};

// A float takes 15 columns: 7 significant digits in 11 columns + 4 blanks for
// 0.1 <= |v| < 1e7, else d.dddddddE+xx.  Digits come from the shortest
// decimal that reads back as the same float.
const ItemCase<float> kFloatCases[] = {
    {1.0f, "   1.000000    ;", "layout example: three blanks, 1.000000, four blanks"},
    {0.01f, "  1.0000000E-02;", "layout example: shortest decimal, not the binary 9.99999978E-03"},
    {0.1f, "  0.1000000    ;", "lower bound of the fixed form (float 0.1 is 0.100000001)"},
    {0.099999994f, "  9.9999994E-02;", "largest float below 0.1: exponent form"},
    {0.09999999f, "  9.9999990E-02;", "shortest 9.999999e-2 padded to 8 digits"},
    {9999999.0f, "   9999999.    ;", "largest float below 1e7: 7 digits, no decimals"},
    {1e7f, "  1.0000000E+07;", "1e7 is beyond the fixed form"},
    {9999999.6f, "  1.0000000E+07;", "9999999.6f is the float 1e7"},
    {-9999999.0f, "  -9999999.    ;", "sign inside the 11 columns"},
    {-0.1f, " -0.1000000    ;", "negative lower bound"},
    {-1.5f, "  -1.500000    ;", "negative fixed form"},
    {123456.789f, "   123456.8    ;", "shortest 123456.79 rounded to 7 digits"},
    {0.3f, "  0.3000000    ;", "shortest 0.3 padded, not the binary 0.300000012"},
    {8388607.5f, "   8388608.    ;", "8-digit shortest, its tie rounded away from zero"},
    {1234566.5f, "   1234567.    ;", "tie on the shortest decimal: away from zero, not to even"},
    {-1234566.5f, "  -1234567.    ;", "negative tie: away from zero"},
    {1.30584715e-02f, "  1.3058472E-02;",
     "shortest 1.30584715e-2 rounds up, although the binary value 0.0130584714934 lies below the tie"},
    {16777217.0f, "  1.6777216E+07;", "16777217 is not a float: 16777216"},
    {2.5e-8f, "  2.5000000E-08;", "small value"},
    {-2.5e-8f, " -2.5000000E-08;", "small negative value"},
    {0.0f, "  0.0000000E+00;", "zero is written in exponent form"},
    {-0.0f, " -0.0000000E+00;", "negative zero keeps its sign"},
    {1e-45f, "  1.0000000E-45;", "smallest subnormal, shortest 1e-45"},
    {1.17549435e-38f, "  1.1754944E-38;", "smallest normal float"},
    {3.4028235e38f, "  3.4028235E+38;", "largest float, 8 significant digits"},
    {-3.4028235e38f, " -3.4028235E+38;", "most negative float"},
    {std::numeric_limits<float>::quiet_NaN(), "            NaN;", "NaN right-aligned"},
    {std::numeric_limits<float>::infinity(), "       Infinity;", "infinity right-aligned"},
    {-std::numeric_limits<float>::infinity(), "      -Infinity;", "minus infinity right-aligned"},
};

// list_item gives the item alone; the ';' added here lines it up with the row's expected text.
TEST(ListItem, FloatTable) {
  for (const auto& c : kFloatCases)
    EXPECT_EQ(list_item(c.value) + ";", c.expected) << c.value << " (" << c.source << ")";
}

// A double takes 24 columns: 15 significant digits in 19 columns + 5 blanks
// for 0.1 <= |v| < 1e15, else d.(15 digits)E+xxx.
const ItemCase<double> kDoubleCases[] = {
    {1.0, "   1.00000000000000     ;", "fixed form, 14 decimals"},
    {0.01, "  1.000000000000000E-002;", "exponent form, three-digit exponent"},
    {0.1, "  0.100000000000000     ;", "lower bound of the fixed form"},
    {0.09999999999999999, "  0.100000000000000     ;",
     "shortest 9.999999999999999e-2 rounds to 0.1 at 15 digits: written as printed, in fixed form"},
    {999999999999999.4, "   999999999999999.     ;", "largest fixed value: no decimals"},
    {999999999999999.9, "  9.999999999999999E+014;",
     "rounds to 1e15 at 15 digits, so the exponent form with its 16 digits"},
    {1e15, "  1.000000000000000E+015;", "1e15 is beyond the fixed form"},
    {123456789012345.67, "   123456789012346.     ;", "rounded to 15 digits"},
    {1.385727823500865, "   1.38572782350087     ;",
     "tie on the shortest decimal, rounded up; the binary value lies below it"},
    {-2.5, "  -2.50000000000000     ;", "negative fixed form"},
    {1.0 / 3.0, "  0.333333333333333     ;", "15 significant digits"},
    {2.0 / 3.0, "  0.666666666666667     ;", "last digit rounded up"},
    {-1e-5, " -1.000000000000000E-005;", "negative exponent form"},
    {0.0, "  0.000000000000000E+000;", "zero is written in exponent form"},
    {-0.0, " -0.000000000000000E+000;", "negative zero keeps its sign"},
    {4.9e-324, "  5.000000000000000E-324;", "smallest subnormal, shortest 5e-324"},
    {1.7976931348623157e308, "  1.797693134862316E+308;", "largest double"},
    {std::numeric_limits<double>::quiet_NaN(), "                     NaN;", "NaN right-aligned"},
    {-std::numeric_limits<double>::infinity(), "               -Infinity;", "minus infinity"},
};

TEST(ListItem, DoubleTable) {
  for (const auto& c : kDoubleCases)
    EXPECT_EQ(list_item(c.value) + ";", c.expected) << c.value << " (" << c.source << ")";
}

// 12 columns fit the widest 32-bit integer, -2147483648, with one blank before it.
TEST(ListItem, IntegerTakesTwelveColumns) {
  EXPECT_EQ(list_item(std::int32_t{0}) + ";", "           0;");
  EXPECT_EQ(list_item(std::int32_t{-42}) + ";", "         -42;");
  EXPECT_EQ(list_item(std::numeric_limits<std::int32_t>::min()) + ";", " -2147483648;");
  EXPECT_EQ(list_item(std::numeric_limits<std::int32_t>::max()) + ";", "  2147483647;");
}

// Every float, whatever its bits (NaN payloads, subnormals), takes exactly 15
// columns; and a float whose shortest decimal has at most 7 digits is written
// with exactly those digits, so the item reads back as the same float.
TEST(ListItem, EveryFloatFillsItsColumnsAndShortValuesReadBack) {
  // A fixed seed, so the same 200000 bit patterns are tried on every run.
  std::mt19937 rng(42);
  for (int i = 0; i < 200000; ++i) {
    const std::uint32_t bits = rng();
    float v;
    // Copying raw bits reaches every float, NaNs with payloads, infinities and subnormals
    // included.
    std::memcpy(&v, &bits, sizeof v);
    const std::string item = list_item(v);
    // The width is checked before non-finite values are skipped, so NaN and infinity items are
    // held to 15 columns too.
    ASSERT_EQ(item.size(), 15u) << item;
    if (!std::isfinite(v)) continue;
    char shortest[32];
    // With a format but no precision, to_chars writes the shortest decimal that reads back as the
    // same float, such as 1.5e+00.
    const auto r = std::to_chars(shortest, shortest + sizeof shortest, v, std::chars_format::scientific);
    const std::string text(shortest, r.ptr);
    // Significant digits are the characters before 'e', less the point and a minus sign: for
    // -1.25e+00 'e' is at 5, so 5 - 1 - 1 = 3.
    const std::size_t digits = text.find('e') - (text.find('.') == std::string::npos ? 0 : 1) -
                               (v < 0 ? 1 : 0);
    if (digits > 7) continue;
    // The item is padded with blanks on both sides; from_chars is given the text between the first
    // and last non-blank.
    const std::size_t first = item.find_first_not_of(' ');
    const std::size_t last = item.find_last_not_of(' ');
    float back = 0.0f;
    // from_chars in its default general format accepts both the fixed form and the E form.
    std::from_chars(item.data() + first, item.data() + last + 1, back);
    ASSERT_EQ(back, v) << item;
  }
}

// Width only; the 64-bit generator fills every bit of each double.
TEST(ListItem, EveryDoubleFillsItsColumns) {
  std::mt19937_64 rng(43);
  for (int i = 0; i < 200000; ++i) {
    const std::uint64_t bits = rng();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    ASSERT_EQ(list_item(v).size(), 24u) << v;
  }
}

// The record's single leading blank comes before the first item; texts follow with nothing between
// them, so " ____" then "____ " gives two blanks, eight underscores and a trailing blank.
TEST(ListWrite, RecordBeginsWithOneBlankAndTextsAreAdjacent) {
  EXPECT_EQ((ListWrite() << "Comment    " << "first line").str(), " Comment    first line");
  EXPECT_EQ((ListWrite() << " ____" << "____ ").str(), "  ________ ");
}

// Numbers take their fixed widths right after the text before them: 1 in 12 columns, 12.5f in the
// 15-column fixed form, 0.01f in the exponent form, and the double 2.0 in 24 columns with no blank
// after the float.
TEST(ListWrite, NumbersTakeTheirColumnsAfterTexts) {
  const std::string record = (ListWrite() << "I=" << std::int32_t{1} << "  Z=" << 12.5f << "  SIG="
                                          << 0.01f << 2.0)
                                 .str();
  EXPECT_EQ(record + ";",
            " I=           1  Z=   12.50000      SIG=  1.0000000E-02   2.00000000000000     ;");
}

// A record with no items has no leading blank either; the blank comes with the first item, even an
// empty text.
TEST(ListWrite, WriteWithoutItemsIsAnEmptyRecord) {
  EXPECT_EQ(ListWrite().str(), "");
  EXPECT_EQ((ListWrite() << "").str(), " ") << "an empty text is an item";
}

}  // namespace
}  // namespace varn::fortio
