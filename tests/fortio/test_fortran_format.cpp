// Edit descriptors I, F, E, G, X and records built from them.
//
// Expected fields come from gfortran 12.2 writing the same values with
// ROUND='COMPATIBLE' (half away from zero, the system's rule), unless a row
// names another source.  Rows marked "tie" are values whose exact binary value
// lies halfway: gfortran's default rounding (ties to even) differs there.
// Each expected field ends in ';' so that its padding is visible.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <string_view>

#include "fortio/fortran_format.hpp"

namespace varn::fortio {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct IntegerCase {
  // The descriptor is text such as "I5": a letter followed by the width.
  const char* descriptor;  // "Iw"
  long long value;
  const char* expected;
};

struct RealCase {
  const char* descriptor;  // "Fw.d", "Ew.d", "Gw.d"
  double value;
  const char* expected;
  // The source names where the expected field was taken from, or why it departs from the default.
  // It is printed only when a row fails.
  const char* source = "gfortran";
};

// A parsed edit descriptor. Without a ".d" part, d stays 0, and w stays 0 if no digits follow the
// letter.
struct Descriptor {
  char letter = '?';
  int w = 0;
  int d = 0;
};

// Reads the letter, then the width, then the optional decimals. For example, "F10.4" gives F, 10,
// 4 and "I5" gives I, 5, 0. std::from_chars accepts a leading '-', so "F-1.0" gives w = -1 and
// "F5.-1" gives d = -1. The text must not be empty.
Descriptor parse_descriptor(std::string_view text) {
  Descriptor out;
  out.letter = text.front();
  const char* p = text.data() + 1;
  const char* end = text.data() + text.size();
  // When no digits follow, from_chars returns the start pointer, so p stays on the character after
  // the letter.
  p = std::from_chars(p, end, out.w).ptr;
  if (p != end && *p == '.') std::from_chars(p + 1, end, out.d);
  return out;
}

// Sends the value to the F, E or G editor named by the descriptor letter. Any other letter yields
// text that no expected field ends with, so a mistyped row fails instead of passing silently.
std::string edit(std::string_view descriptor, double v) {
  const Descriptor d = parse_descriptor(descriptor);
  switch (d.letter) {
    case 'F': return F(v, d.w, d.d);
    case 'E': return E(v, d.w, d.d);
    case 'G': return G(v, d.w, d.d);
  }
  return "bad descriptor";
}

// Appending ';' makes trailing blanks visible in the comparison and in the failure message. The
// failure message also names the descriptor, the value and the row's source.
void check_table(const RealCase* cases, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    const RealCase& c = cases[i];
    EXPECT_EQ(edit(c.descriptor, c.value) + ";", c.expected)
        << c.descriptor << " of " << c.value << " (" << c.source << ")";
  }
}

// --- Iw ------------------------------------------------------------------------

const IntegerCase kIntegerCases[] = {
    {"I5", 0LL, "    0;"},
    {"I5", 42LL, "   42;"},
    {"I5", -42LL, "  -42;"},
    {"I5", 99999LL, "99999;"},
    {"I5", -9999LL, "-9999;"},
    {"I5", 100000LL, "*****;"},
    {"I5", -10000LL, "*****;"},
    {"I1", 0LL, "0;"},
    {"I1", 7LL, "7;"},
    {"I1", -1LL, "*;"},
    {"I1", 10LL, "*;"},
    {"I12", -2147483648LL, " -2147483648;"},
    {"I12", 2147483647LL, "  2147483647;"},
    {"I20", std::numeric_limits<long long>::min(), "-9223372036854775808;"},
    {"I20", 9223372036854775807LL, " 9223372036854775807;"},
    {"I19", std::numeric_limits<long long>::min(), "*******************;"},
    {"I0", 0LL, "0;"},
    {"I0", -42LL, "-42;"},
    {"I0", 123456LL, "123456;"},
};

// Iw rows check right justification, the sign taking a column, w asterisks on overflow (including
// a lone '-' that does not fit in I1), and I0 giving just the digits. The long long minimum needs
// 20 columns, and I19 turns it to asterisks.
TEST(EditDescriptorI, Table) {
  for (const auto& c : kIntegerCases) {
    const Descriptor d = parse_descriptor(c.descriptor);
    EXPECT_EQ(I(c.value, d.w) + ";", c.expected) << c.descriptor << " of " << c.value;
  }
}

// --- Fw.d ----------------------------------------------------------------------

// Covers: the optional zero before the point (kept when it fits), -0 and
// values that round to zero keep their '-', ties, carry into a new digit,
// asterisks, NaN and infinities in narrow and wide fields, values whose ulp is
// coarser than the last decimal (all their digits are exact).
const RealCase kFixedCases[] = {
    {"F5.3", 0.5, "0.500;"},
    {"F5.3", -0.5, "-.500;"},
    {"F5.3", 0.0, "0.000;"},
    {"F5.3", -0.0, "-.000;"},
    {"F5.3", 1.0, "1.000;"},
    {"F4.3", 0.5, ".500;"},
    {"F4.3", -0.5, "****;"},
    {"F4.3", 0.0, ".000;"},
    {"F3.3", 0.5, "***;"},
    {"F6.3", -0.5, "-0.500;"},
    {"F5.2", -0.001, "-0.00;"},
    {"F5.2", -0.0, "-0.00;"},
    {"F5.2", 0.0, " 0.00;"},
    {"F5.2", 0.004, " 0.00;"},
    {"F5.2", 0.005, " 0.01;"},
    {"F5.2", -0.005, "-0.01;"},
    {"F5.2", 9.995, " 9.99;"},
    {"F5.2", 9.996, "10.00;"},
    {"F5.2", 0.995, " 0.99;"},
    {"F5.2", 1.125, " 1.13;", "tie, away from zero (ties to even: ' 1.12')"},
    {"F5.2", -1.125, "-1.13;", "tie, away from zero (ties to even: '-1.12')"},
    {"F5.2", 1.375, " 1.38;"},
    {"F5.2", 99.99, "99.99;"},
    {"F5.2", 99.994, "99.99;"},
    {"F5.2", 99.996, "*****;"},
    {"F5.2", -9.996, "*****;"},
    {"F5.2", 12.345, "12.35;"},
    {"F4.2", -0.001, "-.00;"},
    {"F4.2", 9.996, "****;"},
    {"F4.2", 0.0, "0.00;"},
    {"F4.2", -0.0, "-.00;"},
    {"F4.2", 0.125, "0.13;", "tie, away from zero (ties to even: '0.12')"},
    {"F3.2", -0.001, "***;"},
    {"F3.2", 0.0, ".00;"},
    {"F3.2", 0.001, ".00;"},
    {"F2.2", 0.0, "**;"},
    {"F4.1", 0.25, " 0.3;", "tie, away from zero (ties to even: ' 0.2')"},
    {"F4.1", -0.25, "-0.3;", "tie, away from zero (ties to even: '-0.2')"},
    {"F4.1", 0.35, " 0.3;"},
    {"F4.1", 0.45, " 0.5;"},
    {"F4.1", 0.05, " 0.1;"},
    {"F4.1", 0.15, " 0.1;"},
    {"F4.1", 9.96, "10.0;"},
    {"F4.1", 99.95, "****;"},
    {"F4.1", 9.95, " 9.9;"},
    {"F4.1", -9.95, "-9.9;"},
    {"F4.1", 0.75, " 0.8;"},
    {"F3.1", 9.96, "***;"},
    {"F3.1", 0.05, "0.1;"},
    {"F3.1", -0.05, "-.1;"},
    {"F5.1", 99.95, "100.0;"},
    {"F5.1", -99.95, "*****;"},
    {"F3.0", 2.5, " 3.;", "tie, away from zero (ties to even: ' 2.')"},
    {"F3.0", -2.5, "-3.;", "tie, away from zero (ties to even: '-2.')"},
    {"F3.0", 0.5, " 1.;", "tie, away from zero (ties to even: ' 0.')"},
    {"F3.0", -0.5, "-1.;", "tie, away from zero (ties to even: '-0.')"},
    {"F3.0", 1.5, " 2.;"},
    {"F3.0", 0.49999999999999994, " 0.;"},
    {"F5.0", 12.3, "  12.;"},
    {"F5.0", -12.5, " -13.;", "tie, away from zero (ties to even: ' -12.')"},
    {"F5.0", 0.0, "   0.;"},
    {"F2.0", 0.0, "0.;"},
    {"F2.0", -0.4, "**;"},
    {"F6.3", 1.0625, " 1.063;", "tie, away from zero (ties to even: ' 1.062')"},
    {"F6.3", -1.0625, "-1.063;", "tie, away from zero (ties to even: '-1.062')"},
    {"F6.3", 1.0635, " 1.063;"},
    {"F8.0", 1234567.5, "1234568.;"},
    {"F8.0", -1234567.5, "********;"},
    {"F10.4", 1e-5, "    0.0000;"},
    {"F10.4", -1e-5, "   -0.0000;"},
    {"F10.4", 5e-5, "    0.0001;"},
    {"F10.4", -5e-5, "   -0.0001;"},
    {"F10.4", 0.00015, "    0.0001;"},
    {"F10.3", 4.9e-324, "     0.000;"},
    {"F10.3", -4.9e-324, "    -0.000;"},
    {"F10.3", 1e10, "**********;"},
    {"F10.3", 1234567.8915, "**********;"},
    {"F20.2", 1e15, " 1000000000000000.00;"},
    {"F20.2", -1e15, "-1000000000000000.00;"},
    {"F30.2", 1e25, " 10000000000000000905969664.00;"},
    {"F30.2", 1.7976931348623157e308, "******************************;"},
    {"F5.1", kNaN, "  NaN;"},
    {"F5.1", kInf, "  Inf;"},
    {"F5.1", -kInf, " -Inf;"},
    {"F3.1", kNaN, "NaN;"},
    {"F3.1", kInf, "Inf;"},
    {"F3.1", -kInf, "***;"},
    {"F2.1", kNaN, "**;"},
    {"F2.1", kInf, "**;"},
    {"F9.1", kInf, " Infinity;"},
    {"F9.1", -kInf, "-Infinity;"},
    {"F8.1", kInf, "Infinity;"},
    {"F8.1", -kInf, "    -Inf;"},
    {"F10.1", -kInf, " -Infinity;"},
    {"F4.1", -kInf, "-Inf;"},
    {"F15.7", 0.1f, "      0.1000000;"},
    {"F15.7", -0.1f, "     -0.1000000;"},
    {"F15.7", 3.14159265f, "      3.1415927;"},
    {"F15.7", 1e-8f, "      0.0000000;"},
    {"F11.2", 12345678.904, "12345678.90;"},
    {"F11.2", -1234567.895, "-1234567.90;"},
    {"F11.2", 1234567.895, " 1234567.90;"},
    {"F22.8", 9999949999999.998, "9999949999999.99804688;"},
    {"F21.7", 9999999500000.004, "9999999500000.0039063;", "tie, away from zero (ties to even: '9999999500000.0039062')"},
    {"F1.0", 0.0, "*;"},
    {"F1.0", 0.4, "*;"},
    {"F1.0", 0.6, "*;"},
    {"F2.1", 0.04, ".0;"},
    {"F10.3", 4.9e-324, "     0.000;"},
    {"F10.3", -4.9e-324, "    -0.000;"},
    {"F-1.0", 1.0, ";", "a field without columns is empty"},
    {"F5.-1", 1.0, "*****;", "a negative number of decimals is not a field: asterisks"},
};

// Every row of kFixedCases runs through F with its parsed width and decimals.
TEST(EditDescriptorF, Table) { check_table(kFixedCases, std::size(kFixedCases)); }

// --- Ew.d ----------------------------------------------------------------------

// Covers: 0.dddE+xx, the three-digit exponent replacing the letter (+101,
// -323), carry into the next decade (9.9996e99 -> 0.1000+101), the optional
// zero, ties at the d-th digit also for integers (125 -> 0.13E+03), subnormals.
const RealCase kExponentCases[] = {
    {"E12.4", 1e100, "  0.1000+101;"},
    {"E12.4", 1e-100, "  0.1000E-99;"},
    {"E12.4", 0.0, "  0.0000E+00;"},
    {"E12.4", -0.0, " -0.0000E+00;"},
    {"E12.4", 123456.0, "  0.1235E+06;"},
    {"E12.4", -123456.0, " -0.1235E+06;"},
    {"E12.4", 1.7976931348623157e308, "  0.1798+309;"},
    {"E12.4", 4.9e-324, "  0.4941-323;", "gfortran on the value made at run time"},
    {"E12.4", -4.9e-324, " -0.4941-323;", "gfortran on the value made at run time"},
    {"E12.4", 9.99996e99, "  0.1000+101;"},
    {"E12.4", 9.99994e99, "  0.1000+101;"},
    {"E12.4", 1e-99, "  0.1000E-98;"},
    {"E12.4", 9.99996e-100, "  0.1000E-98;"},
    {"E12.4", kNaN, "         NaN;"},
    {"E12.4", kInf, "    Infinity;"},
    {"E12.4", -kInf, "   -Infinity;"},
    {"E12.4", 1.0, "  0.1000E+01;"},
    {"E12.4", 1e99, "  0.1000+100;"},
    {"E10.4", 0.5, "0.5000E+00;"},
    {"E10.4", -0.5, "-.5000E+00;"},
    {"E10.4", 1e100, "0.1000+101;"},
    {"E10.4", -1e100, "-.1000+101;"},
    {"E9.4", 0.5, ".5000E+00;"},
    {"E9.4", -0.5, "*********;"},
    {"E9.4", 1e100, ".1000+101;"},
    {"E11.4", -0.5, "-0.5000E+00;"},
    {"E11.4", -1e100, "-0.1000+101;"},
    {"E8.4", 0.5, "********;"},
    {"E10.2", 0.125, "  0.13E+00;", "tie, away from zero (ties to even: '  0.12E+00')"},
    {"E10.2", -0.125, " -0.13E+00;", "tie, away from zero (ties to even: ' -0.12E+00')"},
    {"E10.2", 125.0, "  0.13E+03;", "tie, away from zero (ties to even: '  0.12E+03')"},
    {"E10.2", 0.135, "  0.14E+00;"},
    {"E10.2", 1250.0, "  0.13E+04;", "tie, away from zero (ties to even: '  0.12E+04')"},
    {"E10.2", 0.0625, "  0.63E-01;", "tie, away from zero (ties to even: '  0.62E-01')"},
    {"E10.1", 0.25, "   0.3E+00;", "tie, away from zero (ties to even: '   0.2E+00')"},
    {"E10.1", 0.35, "   0.3E+00;"},
    {"E10.1", 0.95, "   0.9E+00;"},
    {"E10.1", 9.5, "   0.1E+02;"},
    {"E10.1", -9.5, "  -0.1E+02;"},
    {"E10.3", 0.99951, " 0.100E+01;"},
    {"E10.3", 9995.0, " 0.100E+05;"},
    {"E10.3", 99.95, " 0.100E+03;"},
    {"E10.3", 0.9995, " 0.100E+01;"},
    {"E10.3", -9995.0, "-0.100E+05;"},
    {"E15.7", 1.0f, "  0.1000000E+01;"},
    {"E15.7", 0.01f, "  0.1000000E-01;"},
    {"E15.7", -3.4028235e38f, " -0.3402823E+39;"},
    {"E15.7", 1.4e-45f, "  0.1401298E-44;", "gfortran on the value made at run time"},
    {"E15.7", 0.1f, "  0.1000000E+00;"},
    {"E15.7", 16777217.0f, "  0.1677722E+08;"},
    {"E5.1", kInf, "  Inf;"},
    {"E5.1", -kInf, " -Inf;"},
    {"E5.1", kNaN, "  NaN;"},
    {"E4.1", -kInf, "-Inf;"},
    {"E3.1", -kInf, "***;"},
    {"E3.1", kNaN, "NaN;"},
    {"E24.15", 0.1, "   0.100000000000000E+00;"},
    {"E24.15", 1e-300, "   0.100000000000000-299;"},
    {"E24.15", -2.5e300, "  -0.250000000000000+301;"},
    {"E30.20", 9.31322574615478515625e-10, "    0.93132257461547851563E-09;", "tie, away from zero (ties to even: '    0.93132257461547851562E-09')"},
    {"E12.5", 9999950.0, " 0.10000E+08;"},
    {"E12.5", 9999949.0, " 0.99999E+07;"},
    {"E12.4", 123450.0, "  0.1235E+06;", "tie, away from zero (ties to even: '  0.1234E+06')"},
    {"E12.4", -0.00012345, " -0.1234E-03;"},
    {"E10.0", 12.0, "**********;", "E needs at least one digit"},
};

// Every row of kExponentCases runs through E. Three-digit exponents such as +101 and -323 take the
// place of the letter E.
TEST(EditDescriptorE, Table) { check_table(kExponentCases, std::size(kExponentCases)); }

// --- Gw.d ----------------------------------------------------------------------

// Covers: the switch between F and E form on the value rounded to d digits
// (0.09999996 -> 0.100000, 999999.6 -> E form), zero as F(w-4).(d-1), the
// four trailing blanks, the optional zero in a tight F part (".500    "), a
// field too narrow for its F part, NaN and infinities.
const RealCase kGeneralCases[] = {
    {"G12.6", 0.05, "0.500000E-01;"},
    {"G12.6", 0.05f, "0.500000E-01;"},
    {"G12.6", 0.0, " 0.00000    ;"},
    {"G12.6", -0.0, "-0.00000    ;"},
    {"G12.6", 0.1, "0.100000    ;"},
    {"G12.6", 0.1f, "0.100000    ;"},
    {"G12.6", 0.0999999, "0.999999E-01;"},
    {"G12.6", 0.09999996, "0.100000    ;"},
    {"G12.6", 0.09999994, "0.999999E-01;"},
    {"G12.6", 1.0, " 1.00000    ;"},
    {"G12.6", 123.456, " 123.456    ;"},
    {"G12.6", 999999.4, " 999999.    ;"},
    {"G12.6", 999999.6, "0.100000E+07;"},
    {"G12.6", -123.456, "-123.456    ;"},
    {"G12.6", -999999.4, "-999999.    ;"},
    {"G12.6", 1e6, "0.100000E+07;"},
    {"G12.6", -0.05, "-.500000E-01;"},
    {"G12.6", 1e-300, "0.100000-299;"},
    {"G12.6", 1e100, "0.100000+101;"},
    {"G12.6", kNaN, "         NaN;"},
    {"G12.6", kInf, "    Infinity;"},
    {"G12.6", -kInf, "   -Infinity;"},
    {"G12.6", 12345.65, " 12345.6    ;"},
    {"G12.6", 0.0999995, "0.999995E-01;"},
    {"G12.6", 0.09999950000000001, "0.999995E-01;"},
    {"G12.6", 1e-10, "0.100000E-09;"},
    {"G12.6", -1e-10, "-.100000E-09;"},
    {"G12.6", 3.14159265f, " 3.14159    ;"},
    {"G12.6", 999999.5, "0.100000E+07;"},
    {"G12.6", 99999.95, " 99999.9    ;", "exact value 99999.9499.. rounds down (gfortran: ' 100000.    ')"},
    {"G12.6", -99999.95, "-99999.9    ;", "exact value 99999.9499.. rounds down (gfortran: '-100000.    ')"},
    {"G10.3", 0.5, " 0.500    ;"},
    {"G10.3", 100.0, "  100.    ;"},
    {"G10.3", 999.4, "  999.    ;"},
    {"G10.3", 999.6, " 0.100E+04;"},
    {"G10.3", 0.0995, " 0.995E-01;"},
    {"G10.3", 0.09995, " 0.999E-01;"},
    {"G10.3", -0.0, " -0.00    ;"},
    {"G10.3", 1234.0, " 0.123E+04;"},
    {"G8.3", 100.0, "100.    ;"},
    {"G8.3", -100.0, "********;"},
    {"G8.3", 0.5, ".500    ;"},
    {"G7.3", 100.0, "*******;"},
    {"G7.3", 0.5, "*******;"},
    {"G10.2", 0.125, "  0.13    ;", "tie, away from zero (ties to even: '  0.12    ')"},
    {"G10.2", 99.5, "  0.10E+03;"},
    {"G10.2", 98.5, "   99.    ;", "tie, away from zero (ties to even: '   98.    ')"},
    {"G10.2", 2.5, "   2.5    ;"},
    {"G10.2", 0.095, "  0.95E-01;"},
    {"G10.1", 2.5, "    3.    ;", "tie, away from zero (ties to even: '    2.    ')"},
    {"G10.1", 3.5, "    4.    ;"},
    {"G10.1", 9.5, "   0.1E+02;"},
    {"G10.1", 0.25, "   0.3    ;", "tie, away from zero (ties to even: '   0.2    ')"},
    {"G15.7", 1.0f, "   1.000000    ;"},
    {"G15.7", 0.01f, "  0.1000000E-01;"},
    {"G15.7", 9999999.0f, "   9999999.    ;"},
    {"G15.7", -0.1f, " -0.1000000    ;"},
    {"G15.7", 1e7f, "  0.1000000E+08;"},
    {"G15.7", 123.4567f, "   123.4567    ;"},
    {"G24.15", 0.1, "   0.100000000000000    ;"},
    {"G24.15", 1e15, "   0.100000000000000E+16;"},
    {"G24.15", 999999999999999.4, "    999999999999999.    ;"},
    {"G24.15", 1e-300, "   0.100000000000000-299;"},
    {"G24.15", 3.141592653589793, "    3.14159265358979    ;"},
    {"G5.1", kInf, "  Inf;"},
    {"G5.1", kNaN, "  NaN;"},
    {"G30.20", 0.1, "    0.10000000000000000555    ;"},
    {"G10.3", 999.5, " 0.100E+04;"},
    {"G10.3", 0.9995, "  1.00    ;"},
    {"G10.3", -999.5, "-0.100E+04;"},
    {"G3.1", -kInf, "***;"},
    {"G12.6", 4.9e-324, "0.494066-323;", "gfortran on the value made at run time"},
    {"G4.1", 1.0, "****;", "no room for the F part's 4 trailing blanks"},
};

// Every row of kGeneralCases runs through G. F form is chosen on the value rounded to d digits, so
// 999999.6 at G12.6 goes to E form.
TEST(EditDescriptorG, Table) { check_table(kGeneralCases, std::size(kGeneralCases)); }

// X(n) gives n blanks, and zero or negative n gives the empty string rather than a failure.
TEST(EditDescriptorX, Blanks) {
  EXPECT_EQ(X(3) + ";", "   ;");
  EXPECT_EQ(X(0) + ";", ";");
  EXPECT_EQ(X(-2) + ";", ";");
}

// --- Rounding against an independent reference --------------------------------

// The exact decimal expansion of a double (1100 decimals hold every one) rounded
// half away from zero by hand: digit string without sign, e.g. "12.35".
std::string reference_fixed(double a, int d) {
  // There are 1500 bytes of room. The largest double has 309 integer digits, and with the point
  // and 1100 decimals that comes to 1410, plus one byte for a sign.
  std::string exact(1500, '\0');
  const auto r = std::to_chars(exact.data(), exact.data() + exact.size(), a,
                               std::chars_format::fixed, 1100);
  exact.resize(static_cast<std::size_t>(r.ptr - exact.data()));
  // The precision is above 0, so the text always has a point. The caller's value must be
  // non-negative, because the result is compared as a digit string without a sign.
  const std::size_t point = exact.find('.');
  // Only the first dropped digit decides. The expansion is exact, so a '5' there means the value
  // is at or above the half, and ties go up, away from zero. For example, 12.345 at d = 2 is
  // stored as 12.34500000000000063..., its third decimal is 5, and the result is "12.35".
  const bool up = exact[point + 1 + static_cast<std::size_t>(d)] >= '5';
  // With d = 0 the point is dropped here and added back on return, to match F's trailing point,
  // for example "3.".
  std::string out = exact.substr(0, d == 0 ? point : point + 1 + static_cast<std::size_t>(d));
  if (up) {
    std::size_t i = out.size();
    // The carry runs from the last digit leftward, skipping the point and turning each 9 into 0.
    // For example, 9.996 at d = 2 takes "9.99" to "0.00" and then inserts a leading 1, giving
    // "10.00".
    while (i > 0) {
      --i;
      if (out[i] == '.') continue;
      if (out[i] != '9') {
        ++out[i];
        return d == 0 ? out + "." : out;
      }
      out[i] = '0';
    }
    out.insert(0, 1, '1');
  }
  return d == 0 ? out + "." : out;
}

// Random values of the kinds where rounding goes wrong: exact binary ties
// (n / 2^k), integers times powers of two with coarse ulps, and short
// decimals near ties.
double random_value(std::mt19937_64& rng) {
  // One of three value families is picked with equal chance for each draw.
  std::uniform_int_distribution<int> kind(0, 2);
  switch (kind(rng)) {
    case 0:
      // Case 0 draws an integer from 1 to 1000000 divided by 2^0 to 2^13. This gives exact binary
      // fractions with at most 13 fractional bits, so with up to 11 decimals many of them are
      // exact decimal ties.
      return std::ldexp(static_cast<double>(rng() % 1000000 + 1),
                        -static_cast<int>(rng() % 14));
    case 1:
      // Case 1 takes the generator's word shifted right by 11 to 60 bits, which stays below 2^53
      // and so is exact in a double. That value plus 1 is scaled by 2^-50 to 2^9. Large results
      // have ulps coarser than the last decimal, and small ones have long exact expansions.
      return std::ldexp(static_cast<double>(rng() >> (11 + rng() % 50)) + 1.0,
                        static_cast<int>(rng() % 60) - 50);
    default: {
      // Case 2 takes m + 0.5 times 10^0 to 10^-5, which gives decimal ties such as 1.2345. Most of
      // these are not exact in binary, so their stored value decides the rounding direction.
      const double m = static_cast<double>(rng() % 100000);
      return (m + 0.5) * std::pow(10.0, -static_cast<int>(rng() % 6));
    }
  }
}

TEST(EditDescriptorF, RoundsHalfAwayFromZeroOnTheExactValue) {
  // The fixed seed makes every run test the same 20000 values.
  std::mt19937_64 rng(20240611);
  for (int i = 0; i < 20000; ++i) {
    const double a = random_value(rng);
    const int d = static_cast<int>(rng() % 12);
    const std::string expected = reference_fixed(a, d);
    // Sixty columns fit the largest case-1 value, below 2^62 and so 19 integer digits, plus the
    // point and 11 decimals. The field's leading blanks are stripped before it is compared with
    // the reference digits.
    const std::string field = F(a, 60, d);
    ASSERT_EQ(field.substr(field.find_first_not_of(' ')), expected) << "F60." << d << " of " << a;
    // Rounding half away from zero is symmetric, so the negated value must give the same digits
    // with a '-' in front.
    const std::string negative = F(-a, 60, d);
    ASSERT_EQ(negative.substr(negative.find_first_not_of(' ')), "-" + expected);
  }
}

TEST(EditDescriptorE, DigitsMatchTheFixedReference) {
  // Ew.d writes 0.d1..dd x 10^e: its last digit is the one of 10^(e-d), so
  // its digits are those of the rounded fixed-point value with d - e
  // decimals (after a carry, 99.96 -> 0.100E+03, both show 100).
  std::mt19937_64 rng(7);
  for (int i = 0; i < 20000; ++i) {
    const double a = random_value(rng);
    const int d = 1 + static_cast<int>(rng() % 12);
    const std::string field = E(a, 40, d);
    const std::size_t point = field.find('.');
    // The exponent starts at the 'E', or at the sign itself when a three-digit exponent has taken
    // the letter's place.
    const std::size_t exponent_at = field.find_first_of("E+-", point);
    const std::string digits = field.substr(point + 1, exponent_at - point - 1);
    std::string_view exponent_text(field);
    // Only the 'E' is skipped here. The '+' is removed separately on the next line because
    // std::from_chars does not accept a leading '+'.
    exponent_text.remove_prefix(exponent_at + (field[exponent_at] == 'E' ? 1 : 0));
    if (exponent_text.front() == '+') exponent_text.remove_prefix(1);
    int e = 0;
    std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), e);
    ASSERT_EQ(static_cast<int>(digits.size()), d);
    // Here e is the printed exponent after any carry. For example, 0.0625 at E10.2 prints
    // 0.63E-01, so decimals = 3, the reference is "0.063", and it reduces to "63" once the point
    // and leading zeros are removed.
    const int decimals = d - e;
    // A negative decimals count, when e exceeds d, has no plain fixed-point reference. Counts
    // above 40 are skipped as well.
    if (decimals < 0 || decimals > 40) continue;  // the reference needs a plain decimal
    std::string f = reference_fixed(a, decimals);
    f.erase(std::remove(f.begin(), f.end(), '.'), f.end());
    // Leading zeros, including the one before the point, are removed so that the remaining string
    // starts at the first significant digit and its first d digits line up with E's.
    f.erase(0, f.find_first_not_of('0'));
    ASSERT_EQ(f.substr(0, static_cast<std::size_t>(d)), digits) << "E40." << d << " of " << a;
  }
}

// --- Records -------------------------------------------------------------------

TEST(Record, FieldsFollowEachOtherAndSlashStartsANewRecord) {
  // Fields are written one after another with no separator. X(1) adds a single blank, and slash()
  // starts a new record with '\n'. For example, I6 of 0 gives five blanks and "0", and F11.2 of
  // 1.5 gives seven blanks and "1.50".
  const std::string text = Record()
                               .I(0, 6)
                               .F(1.5, 11, 2)
                               .X(1)
                               .A("text")
                               .slash()
                               .E(0.5, 10, 4)
                               .G(0.05, 12, 6)
                               .A("|")
                               .str();
  EXPECT_EQ(text, "     0       1.50 text\n0.5000E+000.500000E-01|");
}

// A record with no fields produces the empty string, with no newline.
TEST(Record, EmptyRecordIsEmptyText) { EXPECT_EQ(Record().str(), ""); }

}  // namespace
}  // namespace varn::fortio
