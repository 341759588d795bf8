// The system's table of error and warning messages.
//
// One row per code 0..99, each a 70-character text padded with blanks.  Codes
// 1..89 are errors and 90..99 warnings; the kind follows from the code alone.
// Rows that no code uses hold the filler text.  The core copies a row into the
// caller's ERRORSTRING; the front ends hand rows to their error report.
#include "base/errorstringlist.hpp"

#include <algorithm>
#include <string_view>
#include <utility>

namespace varn {
namespace {

constexpr std::string_view kFiller =
    "XXXXXXXXXXxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx";

// Texts exactly as written in the message source.  Two of them (codes 6 and
// 29) are longer than a row; a row keeps their first 70 characters, as the
// fixed-length text they are stored in does.
constexpr std::pair<int, std::string_view> kMessages[] = {
    {0, "ERROR CODE is 0 - YOU SHOULD NEVER SEE THIS MESSAGE!"},
    {1, "GET_CON2 - Something has gone horribly wrong; j=2 (A)"},
    {2, "GET_CON2 - Something has gone horribly wrong; j=2 (B)"},
    {3, "VARN_INTERFACE - Problem detecting active coordinate."},
    {5, "TOO MANY STATIONS - Too many stations to process on your survey line."},
    {6, "TOO MANY CHANNELS - Too many channels on at least one station or component."},
    {7, "NTIMMAX TOO BIG - bigger than maximum allowed number of channels."},
    {11, "IDAT INVALID - IDAT must be +/-1 (dB/dt) or +/-2 (BField)"},
    {12, "IMODE INVALID - valid values: 0,1,+-12,2,20,22,3,4 (see documentation)"},
    {13, "MISSING DATA - no. of channels at a station differs between components"},
    {14, "\"INFINITEM\" DATA - For IMODE=4 either XOFF or YOFF must be zero."},
    {15, "ALREADY RUNNING - Varn cannot be running twice at the same time."},
    {16, "COMPONENT FLAG - missing or invalid COMPONENT flag in data records."},
    {17, "COMPONENT PROBLEM - NCX and NCY cannot be both 0 if IMODE=0"},
    {18, "BAD COMMAND LINE - Cannot understand command line filename arguments."},
    {19, "NUM_SPLIT is not defined or -ve. Something is wrong. Contact support."},
    {20, "ISHARP - invalid value for sharpening parameter"},
    {21, "ISURV INVALID - ISURV values 4 and 5 not valid here."},
    {22, "UNKNOWN ERROR - An unknown error was returned."},
    {29, "subroutine get_con2B - This routine configured for B-field in-loop TEM only."},
    {30, "IMODE INVALID - not a recognised valie for IMODE"},
    {31, "IDAT INVALID - for IMODE 5 (UTEM) IDAT must be 2"},
    {32, "ISURV INVALID - for IMODE 5 (UTEM) ISURV must be 1"},
    {33, "IDAT INVALID - for IMODE 4 (Infinitem) IDAT must be -2"},
    {34, "ISURV INVALID - for IMODE 4 (Infinitem) ISURV must be 1"},
    {35, "IDAT INVALID - for IMODE 3 (Samson) IDAT must be -2"},
    {36, "ISURV INVALID - for IMODE 3 (Samson) ISURV must be 1, 2 or 3"},
    {37, "IDAT INVALID - for IMODE 22 (dB/dt & quasi-B) IDAT must be -1"},
    {38, "ISURV INVALID - for IMODE 22 (dB/dt & quasi-B) ISURV can be 1,2,3 or 4"},
    {39, "IDAT INVALID - for IMODE 20 (quasi-B) IDAT must be -3"},
    {40, "ISURV INVALID - for IMODE 20 (quasi-B) ISURV must be 1, 2, 3 or 4"},
    {41, "IDAT INVALID - for IMODE 2 (conventional Zcmp) IDAT must be -1 or -2 "},
    {42, "ISURV INVALID - for IMODE 2, IDAT -1, ISURV can be 1,2,3 or 4"},
    {43, "ISURV INVALID - for IMODE 2, IDAT -2, ISURV can be 1,2 or 3"},
    {44, "IDAT INVALID - for IMODE 12, IDAT must be -1"},
    {45, "ISURV INVALID - for IMODE 12, ISURV must be 1"},
    {46, "IDAT INVALID - for IMODE 1 (in-line cmp) IDAT must be -1 or -2"},
    {47, "ISURV INVALID - for IMODE 1, IDAT -1, ISURV can only be 1"},
    {48, "ISURV INVALID - for IMODE 1, IDAT -2, ISURV can only be 1"},
    {49, "IDAT INVALID - for IMODE 0 (total field) IDAT must be -1, -2 or -3"},
    {50, "ISURV INVALID - for IMODE 0, IDAT -1, ISURV can be 1, 2 or 3"},
    {51, "ISURV INVALID - for IMODE 0, IDAT -2, ISURV can be 1, 2 or 3"},
    {52, "ISURV INVALID - for IMODE 0, IDAT -3, ISURV can be 1, 2 or 3"},
    {88, "NO SOLUTIONS - there do not appear to be any CDI solutions to output"},
    {89, "JUST A TEST - test message for an ERROR"},
    {90, "SHARP subroutine - all channels rejected for one (or more) decay"},
    {91, "COORDS - Line direction - Problem detecting most active coordinate."},
    {92, "\"INFINITEM\" DATA - Both XOFF and YOFF are zero."},
    {93, "***FRIENDLY REMINDER*** If your data is not dB/dt, quasi-B is invalid"},
    {99, "JUST A TEST - test message for a WARNING"},
};

using Table = std::array<std::array<char, ERRORSTRING_LEN>, kErrorRows>;

constexpr Table build_table() {
  Table t{};
  for (auto& row : t) row.fill(' ');
  for (auto& row : t)
    std::copy(kFiller.begin(), kFiller.end(), row.begin());
  for (const auto& [code, text] : kMessages) {
    auto& row = t[static_cast<std::size_t>(code)];
    row.fill(' ');
    const std::size_t n = std::min<std::size_t>(text.size(), ERRORSTRING_LEN);
    std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n), row.begin());
  }
  return t;
}

constexpr Table kTable = build_table();

}  // namespace

std::string_view ERRORSTRINGLIST(int code) {
  if (code < 0 || code >= kErrorRows) code = 22;  // "UNKNOWN ERROR"
  const auto& row = kTable[static_cast<std::size_t>(code)];
  return {row.data(), row.size()};
}

}  // namespace varn
