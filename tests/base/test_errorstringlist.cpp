/*
 * Checks the message table behind ERRORSTRINGLIST. Every code from 0 to 99 gives a 70-character
 * row, a used row holds its message blank-padded or cut to 70 characters, and the listed unused
 * codes hold one fixed filler. The last test checks is_error_code and is_warning_code on a few
 * codes.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/errorstringlist.hpp"

namespace varn {
namespace {

struct RowCase {
  int code;
  const char* text;  // text up to its last character that matters
};

// Rows whose messages are used; the rest of each row is blank.
const RowCase kRows[] = {
    {12, "IMODE INVALID - valid values: 0,1,+-12,2,20,22,3,4 (see documentation)"},
    {13, "MISSING DATA - no. of channels at a station differs between components"},
    {38, "ISURV INVALID - for IMODE 22 (dB/dt & quasi-B) ISURV can be 1,2,3 or 4"},
    {14, "\"INFINITEM\" DATA - For IMODE=4 either XOFF or YOFF must be zero."},
    {18, "BAD COMMAND LINE - Cannot understand command line filename arguments."},
    {20, "ISHARP - invalid value for sharpening parameter"},
    {41, "IDAT INVALID - for IMODE 2 (conventional Zcmp) IDAT must be -1 or -2 "},
    {88, "NO SOLUTIONS - there do not appear to be any CDI solutions to output"},
    {93, "***FRIENDLY REMINDER*** If your data is not dB/dt, quasi-B is invalid"},
    // Messages longer than a row keep their first 70 characters.
    {6, "TOO MANY CHANNELS - Too many channels on at least one station or compo"},
    {29, "subroutine get_con2B - This routine configured for B-field in-loop TEM"},
};

TEST(ErrorStringList, RowsAreSeventyCharactersBlankPadded) {
  for (const auto& c : kRows) {
    std::string expected = c.text;
    // resize pads a short text with blanks and cuts a longer one, so a 47-character message
    // expects 23 trailing blanks.
    expected.resize(70, ' ');
    // Streaming the code into the failure message names the row that differs.
    EXPECT_EQ(ERRORSTRINGLIST(c.code), expected) << "code " << c.code;
  }
}

TEST(ErrorStringList, EveryRowHasSeventyCharacters) {
  for (int code = 0; code < 100; ++code) EXPECT_EQ(ERRORSTRINGLIST(code).size(), 70u);
}

TEST(ErrorStringList, UnusedRowsHoldTheFiller) {
  // The filler is 10 + 55 + 5 = 70 characters, the same width as every row.
  const std::string filler =
      std::string(10, 'X') + std::string(55, 'x') + std::string(5, ' ');
  for (int code : {4, 8, 9, 10, 23, 28, 53, 87, 94, 98}) {
    EXPECT_EQ(ERRORSTRINGLIST(code), filler) << "code " << code;
  }
}

TEST(ErrorStringList, KindFollowsFromTheCode) {
  // Codes 89 and 90 sit on either side of the change from error to warning.
  EXPECT_TRUE(is_error_code(89));
  EXPECT_FALSE(is_warning_code(89));
  EXPECT_TRUE(is_warning_code(90));
  EXPECT_FALSE(is_error_code(0));
}

}  // namespace
}  // namespace varn
