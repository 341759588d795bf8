// Checks and repairs of the control parameters.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "base/errorstringlist.hpp"
#include "frontend/shared/console.hpp"
#include "support/frontend_support.hpp"
#include "frontend/shared/param_check.hpp"

namespace varn::frontend {
namespace {

using test_support::ChildRun;
using test_support::CoutCapture;
using test_support::RecordingReport;
using test_support::TempDir;
using test_support::read_file;
using test_support::run_in_child;

// ---------------------------------------------------------------------------
// CHECKPARAMCOMBINATIONS over the table of supported combinations.

struct ComboCase {
  // The three selectors handed to CHECKPARAMCOMBINATIONS, in the order the call takes them.
  int IMODE, IDAT, ISURV;
  int code;  // 0 valid, 93 valid with the quasi-B reminder, else the error
};

// gtest uses this to label a failing case by its three selectors, so a failure names the row of
// the table it came from.
std::ostream& operator<<(std::ostream& os, const ComboCase& c) {
  return os << "IMODE " << c.IMODE << " IDAT " << c.IDAT << " ISURV " << c.ISURV;
}

// The fixture holds no state; each instance only runs one ComboCase through the combination check.
class Combinations : public ::testing::TestWithParam<ComboCase> {};

// IERR starts at 0, so a row expecting 0 passes both when CHECKPARAMCOMBINATIONS writes 0 and when
// it leaves IERR untouched.
TEST_P(Combinations, Code) {
  const ComboCase c = GetParam();
  int IERR = 0;
  // The result comes back only through IERR; nothing is printed or thrown here, so the table rows
  // can be checked without a child process.
  CHECKPARAMCOMBINATIONS(c.IMODE, c.IDAT, c.ISURV, IERR);
  EXPECT_EQ(IERR, c.code);
}

// Each row: every accepted ISURV at its edges, a refused ISURV (its code), a
// refused IDAT (the mode's code).  Together they raise every code 30..52.
INSTANTIATE_TEST_SUITE_P(
    Table, Combinations,
    ::testing::Values(
        // IMODE 0 total field
        ComboCase{0, -1, 1, 0}, ComboCase{0, -1, 3, 0}, ComboCase{0, -1, 4, 50},
        ComboCase{0, -2, 2, 0}, ComboCase{0, -2, 4, 51},
        ComboCase{0, -3, 2, 93}, ComboCase{0, -3, 4, 52}, ComboCase{0, 1, 1, 49},
        ComboCase{0, 2, 1, 49},
        // IMODE 1 in-line
        ComboCase{1, -1, 1, 0}, ComboCase{1, -1, 2, 47}, ComboCase{1, -2, 1, 0},
        ComboCase{1, -2, 3, 48}, ComboCase{1, -3, 1, 46},
        // IMODE 2 conventional Z
        ComboCase{2, -1, 4, 0}, ComboCase{2, -1, 5, 42}, ComboCase{2, -2, 3, 0},
        ComboCase{2, -2, 4, 43}, ComboCase{2, -3, 1, 41}, ComboCase{2, 1, 1, 41},
        // IMODE 3 Samson
        ComboCase{3, -2, 1, 0}, ComboCase{3, -2, 3, 0}, ComboCase{3, -2, 4, 36},
        ComboCase{3, -1, 1, 35},
        // IMODE 4 Infinitem: both B-field and dB/dt accepted
        ComboCase{4, -2, 1, 0}, ComboCase{4, -1, 1, 0}, ComboCase{4, -1, 2, 34},
        ComboCase{4, -3, 1, 33},
        // IMODE 5 UTEM
        ComboCase{5, 2, 1, 0}, ComboCase{5, 2, 2, 32}, ComboCase{5, -2, 1, 31},
        // IMODE 12 and -12 source mapping, checked alike
        ComboCase{12, -1, 1, 0}, ComboCase{-12, -1, 1, 0}, ComboCase{-12, -1, 2, 45},
        ComboCase{12, -2, 1, 44},
        // IMODE 20 quasi-B
        ComboCase{20, -3, 4, 93}, ComboCase{20, -3, 5, 40}, ComboCase{20, -1, 1, 39},
        // IMODE 22 dB/dt and quasi-B
        ComboCase{22, -1, 4, 93}, ComboCase{22, -1, 5, 38}, ComboCase{22, -3, 1, 37},
        // Modes that do not exist
        ComboCase{21, -1, 1, 30}, ComboCase{6, -1, 1, 30}, ComboCase{-1, -1, 1, 30},
        ComboCase{INT_MIN, -1, 1, 30}));

// ISURV 5 is tried against every listed mode and every IDAT, including the positive ones. The test
// asks only that is_error_code holds, because the refusing code differs from mode to mode (for
// example 50 for IMODE 0, 42 for IMODE 2).
TEST(Combinations, CentralLoopIsNeverAccepted) {
  for (int IMODE : {0, 1, 2, 3, 4, 5, 12, -12, 20, 22}) {
    for (int IDAT : {-3, -2, -1, 1, 2, 3}) {
      int IERR = 0;
      CHECKPARAMCOMBINATIONS(IMODE, IDAT, 5, IERR);
      EXPECT_TRUE(is_error_code(IERR)) << "IMODE " << IMODE << " IDAT " << IDAT;
    }
  }
}

// ---------------------------------------------------------------------------
// DECIMALTOBINARYSTRING.

struct BinaryCase {
  int value;
  const char* digits;  // most significant first; empty: all blank
  // The value DECIMALTOBINARYSTRING leaves in its argument. In the rows below, positive inputs end
  // at 0, while 0 and -3 come back as given.
  int value_after;
};

// Only the input value is printed, which is enough to tell the rows apart.
void PrintTo(const BinaryCase& c, std::ostream* os) { *os << "value " << c.value; }

class DecimalToBinary : public ::testing::TestWithParam<BinaryCase> {};

// The buffer is filled with '#' and the expectation is padded with blanks to the same 50
// characters. Any position the function failed to overwrite therefore shows as '#', so the test
// proves the digits are left-aligned and the rest is blanked. Example: 6 gives "110" followed by
// 47 blanks.
TEST_P(DecimalToBinary, DigitsLeftAlignedBlankPadded) {
  const BinaryCase c = GetParam();
  int value = c.value;
  std::string text(50, '#');
  DECIMALTOBINARYSTRING(value, text);
  std::string expected = c.digits;
  expected.resize(50, ' ');
  EXPECT_EQ(text, expected);
  // Checks that the call consumes the value as well as writing its digits.
  EXPECT_EQ(value, c.value_after);
}

// INT_MAX gives 31 ones, the longest string a positive int can produce, and it still fits the 50
// positions. For -3 and 0 the whole buffer is blank.
INSTANTIATE_TEST_SUITE_P(
    Values, DecimalToBinary,
    ::testing::Values(BinaryCase{6, "110", 0}, BinaryCase{0, "", 0}, BinaryCase{-3, "", -3},
                      BinaryCase{1, "1", 0}, BinaryCase{7, "111", 0},
                      BinaryCase{8, "1000", 0}, BinaryCase{5, "101", 0},
                      BinaryCase{INT_MAX, "1111111111111111111111111111111", 0}));

// ---------------------------------------------------------------------------
// OUTPUTFMT rule: bit 0 main file, bit 1 ".FLA", bit 2 ".ARR".

struct OutputFmtCase {
  // The OUTPUTFMT value given to apply_outputfmt_rule.
  int given;
  // The value the rule leaves in OUTPUTFMT.
  int after;
  // The expected flags: main file, ".FLA" and ".ARR", in that order.
  bool main, fla, arr;
};

void PrintTo(const OutputFmtCase& c, std::ostream* os) { *os << "OUTPUTFMT " << c.given; }

class OutputFmt : public ::testing::TestWithParam<OutputFmtCase> {};

// All flags are preset to true so that the rule is seen clearing flags as well as setting them.
// Example: 5 is binary 101, so the main and ".ARR" flags stay true and ".FLA" is cleared. Negative
// values, down to INT_MIN, become 7 with all three flags set.
TEST_P(OutputFmt, Flags) {
  const OutputFmtCase c = GetParam();
  ControlParameters par;
  par.OUTPUTFMT = c.given;
  par.OUTPUTFMTFLAGS = {true, true, true};
  CoutCapture out;
  apply_outputfmt_rule(par);
  EXPECT_EQ(par.OUTPUTFMT, c.after);
  EXPECT_EQ(par.OUTPUTFMTFLAGS[0], c.main);
  EXPECT_EQ(par.OUTPUTFMTFLAGS[1], c.fla);
  EXPECT_EQ(par.OUTPUTFMTFLAGS[2], c.arr);
  // Negative values are turned into 7 without any message too; only values of 8 and above print.
  EXPECT_EQ(out.str(), "");  // no message below 8
}

INSTANTIATE_TEST_SUITE_P(
    Values, OutputFmt,
    ::testing::Values(OutputFmtCase{0, 0, false, false, false},
                      OutputFmtCase{1, 1, true, false, false},
                      OutputFmtCase{2, 2, false, true, false},
                      OutputFmtCase{4, 4, false, false, true},
                      OutputFmtCase{5, 5, true, false, true},
                      OutputFmtCase{7, 7, true, true, true},
                      OutputFmtCase{-1, 7, true, true, true},
                      OutputFmtCase{INT_MIN, 7, true, true, true}));

// The rule runs in a child process inside a temporary directory, so its console output and exit
// status can be checked whole. The expected exit status of 0 shows that a value above the maximum
// does not stop the run.
TEST(OutputFmt, AboveMaximumWarnsPausesAndWritesAll) {
  TempDir dir;
  ControlParameters par;
  const ChildRun run = run_in_child(dir.path(), [&] {
    par.OUTPUTFMT = 8;
    apply_outputfmt_rule(par);
    // Printed after the rule, so the output shows the repaired value and flags following the
    // warning.
    std::printf("OUTPUTFMT %d flags %d%d%d\n", par.OUTPUTFMT, par.OUTPUTFMTFLAGS[0],
                par.OUTPUTFMTFLAGS[1], par.OUTPUTFMTFLAGS[2]);
  });
  EXPECT_EQ(run.exit_status, 0);
  const std::string block =
      "\n"
      " >>>>> WARNING: Parameter file contains an \"OutputFmt\"\n"
      " >>>>> value that exceeds maximum of           7\n"
      " >>>>> Program will output data to all formats.\n"
      "\n";
  // rfind with position 0 matches only at the start of the output, so the warning block must come
  // before anything else the child prints.
  EXPECT_EQ(run.out.rfind(block, 0), 0u) << run.out;
  // Example: 8 is above the maximum of 7, so OUTPUTFMT becomes 7 and all three flags are set.
  EXPECT_NE(run.out.find("OUTPUTFMT 7 flags 111"), std::string::npos) << run.out;
}

// ---------------------------------------------------------------------------
// NUM_SPLIT limit rule.

const char* const kNumSplitInfo =
    " #######################################################\n"
    " >>>>>INFO:\n"
    "      NUM_SPLIT was too large.\n"
    "      Reset to 10, the max value allowed.\n"
    "      If you really want to use a larger value, even\n"
    "      though it is not recommended, enter a negative.\n"
    "      For example -20 will be processed as +20\n"
    " #######################################################\n";

// A sounding of two points with its sublayers and the trailer must fit the
// 200 entries of a station's row: 2 + 197 + 1.
const char* const kNumSplitFitInfo =
    " #######################################################\n"
    " >>>>>INFO:\n"
    "      NUM_SPLIT is larger than a sounding can hold.\n"
    "      Reset to 197, the largest value with which\n"
    "      the sublayers fit the 200 layers of a sounding.\n"
    " #######################################################\n";

// The caller passes the value already right-aligned in 12 characters, for example -5 as "
// -5" and INT_MIN as " -2147483648", matching the field the rule prints.
std::string num_split_warning(const char* value_field) {
  return std::string(
             " #######################################################\n"
             " >>>>>WARNING:\n"
             "      NUM_SPLIT was read as negative:") +
         value_field +
         "\n"
         "      It will be made positive for this run.\n"
         "      The maximum value normally allowed is 10.\n"
         "      By using a negative value you have indicated that\n"
         "      processing should proceed irrespective of the\n"
         "      value of NUM_SPLIT, even if greater that 10.\n"
         " #######################################################\n";
}

struct NumSplitCase {
  // NUM_SPLIT before apply_num_split_limit.
  int given;
  // NUM_SPLIT after apply_num_split_limit.
  int after;
  // The exact console text expected; an empty string means the rule must print nothing.
  std::string console;
};

// Labels a failing case by the NUM_SPLIT value it was given.
void PrintTo(const NumSplitCase& c, std::ostream* os) { *os << "NUM_SPLIT " << c.given; }

class NumSplit : public ::testing::TestWithParam<NumSplitCase> {};

TEST_P(NumSplit, Rule) {
  // Holding a reference is fine here, because the parameter outlives the test body.
  const NumSplitCase& c = GetParam();
  int NUM_SPLIT = c.given;
  CoutCapture out;
  // The limit is applied in place to the variable.
  apply_num_split_limit(NUM_SPLIT);
  EXPECT_EQ(NUM_SPLIT, c.after);
  // Comparing the full text fixes both the order of the messages and their exact wording.
  EXPECT_EQ(out.str(), c.console);
}

// Traces: 11 is capped to 10 with the info block. A negative value is flipped with the warning,
// and the flipped value may exceed 10 (for example -20 gives 20). -198 flips to 198, which is
// above MAX_NUM_SPLIT_FIT (197), so it is capped again and the fit block follows the warning.
// INT_MIN cannot be flipped within int and also ends at 197. 0 and NUM_SPLIT_UNDEFINED pass
// unchanged and silently.
INSTANTIATE_TEST_SUITE_P(
    Values, NumSplit,
    ::testing::Values(NumSplitCase{10, 10, ""}, NumSplitCase{0, 0, ""},
                      NumSplitCase{11, 10, kNumSplitInfo},
                      NumSplitCase{-5, 5, num_split_warning("          -5")},
                      NumSplitCase{-20, 20, num_split_warning("         -20")},
                      NumSplitCase{NUM_SPLIT_UNDEFINED, NUM_SPLIT_UNDEFINED, ""},
                      // The largest value that fits a sounding passes as it is;
                      // anything larger is capped for the whole run.
                      NumSplitCase{-MAX_NUM_SPLIT_FIT, MAX_NUM_SPLIT_FIT,
                                   num_split_warning("        -197")},
                      NumSplitCase{-198, MAX_NUM_SPLIT_FIT,
                                   num_split_warning("        -198") + kNumSplitFitInfo},
                      // The most negative integer has no positive counterpart.
                      NumSplitCase{INT_MIN, MAX_NUM_SPLIT_FIT,
                                   num_split_warning(" -2147483648") + kNumSplitFitInfo}));

// ---------------------------------------------------------------------------
// check_parameters: order of the checks and the codes that end the run.

ControlParameters valid_parameters() {
  // The smallest set that check_parameters accepts with no report and no output, as
  // ValidSetReportsNothing shows. Each of the following tests changes only the fields it is about.
  ControlParameters par;
  // 10 is within the NTIMMAX limit; 200 still passes, while 201 is refused.
  par.NTIMMAX = 10;
  par.ISURV = 1;
  par.IDAT = -1;
  par.IMODE = 2;
  // Turn counts of 1 are the smallest that the InvalidParameter cases accept.
  par.TXTURNS = 1;
  par.RXTURNS = 1;
  return par;
}

// Each recorded call is a pair of code and text. 0 stands for "nothing reported", which is also
// the code the SharpenCase rows use for none.
int first_code(const RecordingReport& report) {
  return report.calls.empty() ? 0 : report.calls.front().first;
}

TEST(CheckParameters, ValidSetReportsNothing) {
  ControlParameters par = valid_parameters();
  RecordingReport report;
  // IERR starts at -1, so the test can see that check_parameters writes 0 itself rather than
  // keeping what it was given.
  int IERR = -1;
  CoutCapture out;
  check_parameters(par, plan_for(par), IERR, report);
  EXPECT_EQ(IERR, 0);
  EXPECT_TRUE(report.calls.empty());
  EXPECT_EQ(out.str(), "");
}

// IMODE 22 with the default IDAT -1 triggers the 93 reminder. It is reported once with its
// ERRORSTRINGLIST text, no exception follows, and IERR is reset to 0.
TEST(CheckParameters, QuasiBReminderIsAWarningAndIerrIsCleared) {
  ControlParameters par = valid_parameters();
  par.IMODE = 22;
  RecordingReport report;
  int IERR = 0;
  check_parameters(par, plan_for(par), IERR, report);
  ASSERT_EQ(report.calls.size(), 1u);
  EXPECT_EQ(report.calls[0].first, 93);
  EXPECT_EQ(report.calls[0].second, std::string(ERRORSTRINGLIST(93)));
  EXPECT_EQ(IERR, 0);
}

// Matches the table row IMODE 2, IDAT -2, ISURV 4, which gives code 43. The code is reported once
// with its text, RunStopped is thrown, and IERR still holds 43 afterwards.
TEST(CheckParameters, CombinationErrorEndsTheRunWithItsRow) {
  ControlParameters par = valid_parameters();
  par.IDAT = -2;
  par.ISURV = 4;
  RecordingReport report;
  int IERR = 0;
  EXPECT_THROW(check_parameters(par, plan_for(par), IERR, report), RunStopped);
  ASSERT_EQ(report.calls.size(), 1u);
  EXPECT_EQ(report.calls[0].first, 43);
  EXPECT_EQ(report.calls[0].second, std::string(ERRORSTRINGLIST(43)));
  EXPECT_EQ(IERR, 43);
}

// NTIMMAX 201 throws with code 7. OUTPUTFMT has nevertheless been repaired from -1 to 7 by then,
// which shows the OUTPUTFMT rule runs before the NTIMMAX limit.
TEST(CheckParameters, NtimmaxLimitComesAfterTheOutputFmtRule) {
  ControlParameters par = valid_parameters();
  par.NTIMMAX = 201;
  par.OUTPUTFMT = -1;
  RecordingReport report;
  int IERR = 0;
  EXPECT_THROW(check_parameters(par, plan_for(par), IERR, report), RunStopped);
  EXPECT_EQ(first_code(report), 7);
  EXPECT_EQ(par.OUTPUTFMT, 7);  // the OUTPUTFMT rule ran first

  // A fresh set with NTIMMAX 200 passes with no report, which shows the limit includes 200.
  par = valid_parameters();
  par.NTIMMAX = 200;
  report.calls.clear();
  check_parameters(par, plan_for(par), IERR, report);
  EXPECT_TRUE(report.calls.empty());
}

// The sharpening selector and NUM_SPLIT: only C-sharpening (ISHARP 2) needs
// a number of splits; without one it runs with 8 and says so, a negative one
// (which the record never gives: it makes a negative value positive) is
// error 19.  Every other selector leaves NUM_SPLIT as read.
struct SharpenCase {
  // Becomes the gtest case name through the lambda at the end of the instantiation.
  const char* name;
  // The sharpening selector under test; 2 is C-sharpening, and 1, 0 and 11 are the other selectors
  // the rows use.
  int ISHARP;
  int NUM_SPLIT;        // as read
  int NUM_SPLIT_after;  // after the checks
  int code;             // first code reported (0: none; 19 ends the run)
  const char* console;  // what the checks wrote
};

void PrintTo(const SharpenCase& c, std::ostream* os) { *os << c.name; }

// Printed when C-sharpening finds NUM_SPLIT_UNDEFINED; it ends with one empty line.
constexpr const char* kDefaultNumSplitWarning =
    " #####################################################\n"
    " >>>>>WARNING:\n"
    "      NUM_SPLIT is required for C-sharpening but it\n"
    "      is not defined on the input data file.\n"
    "      It has been set to 8 for this run.\n"
    "      You should really set your preferred value as a\n"
    "      parameter in the input data file header record!\n"
    " #####################################################\n"
    "\n";

class Sharpening : public ::testing::TestWithParam<SharpenCase> {};

// For error rows only the throw, the first code and the console are checked; NUM_SPLIT is compared
// only when the run goes on.
TEST_P(Sharpening, NumSplitRule) {
  const SharpenCase& c = GetParam();
  ControlParameters par = valid_parameters();
  par.ISHARP = c.ISHARP;
  par.NUM_SPLIT = c.NUM_SPLIT;
  RecordingReport report;
  int IERR = 0;
  CoutCapture out;
  if (is_error_code(c.code)) {
    EXPECT_THROW(check_parameters(par, plan_for(par), IERR, report), RunStopped);
  } else {
    check_parameters(par, plan_for(par), IERR, report);
    EXPECT_EQ(par.NUM_SPLIT, c.NUM_SPLIT_after);
  }
  EXPECT_EQ(first_code(report), c.code);
  EXPECT_EQ(out.str(), c.console);
}

// Traces: ISHARP 2 with NUM_SPLIT_UNDEFINED becomes 8 and prints the warning. ISHARP 2 with -3
// stops with 19 and prints nothing. ISHARP 1 with -3 passes unchanged, since only C-sharpening
// looks at NUM_SPLIT.
INSTANTIATE_TEST_SUITE_P(
    Cases, Sharpening,
    ::testing::Values(
        SharpenCase{"CSharpeningWithoutNumSplitDefaultsToEight", 2, NUM_SPLIT_UNDEFINED, 8, 0,
                    kDefaultNumSplitWarning},
        SharpenCase{"CSharpeningKeepsItsNumSplit", 2, 5, 5, 0, ""},
        SharpenCase{"NegativeNumSplitWithCSharpeningIsCode19", 2, -3, -3, 19, ""},
        SharpenCase{"NoSharpeningLeavesNumSplitUndefined", 0, NUM_SPLIT_UNDEFINED,
                    NUM_SPLIT_UNDEFINED, 0, ""},
        SharpenCase{"GradientSharpeningLeavesNumSplitUndefined", 1, NUM_SPLIT_UNDEFINED,
                    NUM_SPLIT_UNDEFINED, 0, ""},
        SharpenCase{"GradientSharpeningIgnoresANegativeNumSplit", 1, -3, -3, 0, ""},
        SharpenCase{"AlternativeSharpeningLeavesNumSplitUndefined", 11, NUM_SPLIT_UNDEFINED,
                    NUM_SPLIT_UNDEFINED, 0, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A turn count of 0 would divide the receiver area and the B-field data by
// zero later; a line without channel times has nothing to process.
struct InvalidCase {
  const char* name;
  // A pointer to an int member, so a single test body can corrupt TXTURNS, RXTURNS or NTIMMAX.
  int ControlParameters::*field;
  int value;
  // The keyword line expected inside the stop block, with the value right-aligned in 12
  // characters.
  const char* line;
};

// Labels a failing case by its name.
void PrintTo(const InvalidCase& c, std::ostream* os) { *os << c.name; }

// The block that stops a run on an invalid parameter value, around the
// keyword line `line`.
std::string invalid_value_block(const std::string& line) {
  // The same line of dashes goes above and below the message.
  const std::string dashes = " ------------------------------------------------------\n";
  // The layout is a blank line, dashes, the ERROR header, the keyword line, dashes, a blank line
  // and the stop line.
  return "\n" + dashes + " >>>>> ERROR - Invalid parameter value on input file\n" + line + "\n" +
         dashes + "\n" + " Stopped on error - invalid parameter value\n";
}

class InvalidParameter : public ::testing::TestWithParam<InvalidCase> {};

// Each case runs in a child process because the check ends the process. The exit status must be 1,
// the output must begin with the block, and no VARN.ERR file may appear in the temporary
// directory.
TEST_P(InvalidParameter, StopsWithMessageBlock) {
  const InvalidCase c = GetParam();
  TempDir dir;
  const ChildRun run = run_in_child(dir.path(), [&] {
    ControlParameters par = valid_parameters();
    // Sets just the member chosen by the case on an otherwise valid set.
    par.*c.field = c.value;
    RecordingReport report;
    int IERR = 0;
    check_parameters(par, plan_for(par), IERR, report);
  });
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.out.rfind(invalid_value_block(c.line), 0), 0u) << run.out;
  EXPECT_FALSE(test_support::file_exists(dir.file("VARN.ERR")));
}

// The value is printed right-aligned in 12 characters, as in "          -2". NTIMMAX 0 stops with
// this block, whereas NTIMMAX 201 gives code 7 instead.
INSTANTIATE_TEST_SUITE_P(
    Values, InvalidParameter,
    ::testing::Values(
        InvalidCase{"TxTurnsZero", &ControlParameters::TXTURNS, 0,
                    "       TXTURNS must be 1 or more; read as           0"},
        InvalidCase{"RxTurnsNegative", &ControlParameters::RXTURNS, -2,
                    "       RXTURNS must be 1 or more; read as          -2"},
        InvalidCase{"NtimmaxZero", &ControlParameters::NTIMMAX, 0,
                    "       NTIMMAX must be 1 or more; read as           0"}),
    [](const auto& info) { return std::string(info.param.name); });

// In-line B-field data pass the combination table but have no model: the
// run stops with its own block, without a code or report file.  In-line
// dB/dt data go on.
TEST(CheckParameters, InLineBFieldDataAreRefused) {
  TempDir dir;
  const ChildRun run = run_in_child(dir.path(), [&] {
    ControlParameters par = valid_parameters();
    par.IMODE = 1;
    par.IDAT = -2;
    par.ISURV = 1;
    RecordingReport report;
    int IERR = 0;
    check_parameters(par, plan_for(par), IERR, report);
  });
  // The stop ends the process with status 1 even though the combination table accepts this row.
  EXPECT_EQ(run.exit_status, 1);
  const std::string dashes = " ------------------------------------------------------\n";
  // find rather than a prefix match, so other output may come before the block.
  EXPECT_NE(run.out.find(dashes + " >>>>> ERROR - IMODE = 1 with IDAT = -2 is not supported\n" +
                         "       The in-line (X) component is modelled as dB/dt;\n" +
                         "       in-line B-field data cannot be fitted.\n" +
                         "       Use dB/dt data (IDAT = -1) with IMODE = 1.\n" + dashes + "\n" +
                         " Stopped on error - in-line B-field data\n"),
            std::string::npos)
      << run.out;
  // As with the invalid-value stops, no VARN.ERR is written.
  EXPECT_FALSE(test_support::file_exists(dir.file("VARN.ERR")));

  // The same directory is reused for the dB/dt run. NCX is set to 1 because IMODE 1 with NCX 0 is
  // refused, as the InLineFromYRecords case shows.
  const ChildRun dbdt = run_in_child(dir.path(), [&] {
    ControlParameters par = valid_parameters();
    par.IMODE = 1;
    par.IDAT = -1;
    par.ISURV = 1;
    par.NCX = 1;
    RecordingReport report;
    int IERR = 0;
    check_parameters(par, plan_for(par), IERR, report);
  });
  EXPECT_EQ(dbdt.exit_status, 0) << dbdt.out;
}

// Selectors that the combination table accepts but with which the
// processing could only end in an error after all its work: the in-line
// fits without an in-line model (error 88) or with a Y component (the
// component count after the whole file), quasi-B of coincident loops
// (21), two-point difference data with a component selector outside -1..1
// (17), an unknown sharpening (20).  Each stops at once with a block that
// names the keyword; the neighbouring values go on.
struct SelectorCase {
  const char* name;
  // The selectors written over the valid set; NCX and NCY are the component selectors that the
  // refused rows name.
  int IMODE, IDAT, ISURV, NCX, NCY, ISHARP;
  // Stop rows expect the full block somewhere in the output; passing rows expect exit status 0 and
  // no "ERROR" at all.
  const char* line;  // the keyword line of the block; nullptr: the run goes on
};

// Labels a failing case by its name.
void PrintTo(const SelectorCase& c, std::ostream* os) { *os << c.name; }

// A fixture with no state, parameterized by SelectorCase.
class SelectorsWithoutAResult : public ::testing::TestWithParam<SelectorCase> {};

TEST_P(SelectorsWithoutAResult, StopAtValidation) {
  const SelectorCase c = GetParam();
  TempDir dir;
  // The check runs in a child process, since a refused selector ends it.
  const ChildRun run = run_in_child(dir.path(), [&] {
    ControlParameters par = valid_parameters();
    par.IMODE = c.IMODE;
    par.IDAT = c.IDAT;
    par.ISURV = c.ISURV;
    par.NCX = c.NCX;
    par.NCY = c.NCY;
    par.ISHARP = c.ISHARP;
    // Gives a defined, positive NUM_SPLIT, so the NUM_SPLIT rules are not the reason a row stops.
    par.NUM_SPLIT = 8;
    RecordingReport report;
    int IERR = 0;
    check_parameters(par, plan_for(par), IERR, report);
  });
  if (c.line == nullptr) {
    EXPECT_EQ(run.exit_status, 0) << run.out;
    // Warnings may still appear in the output; only an error is ruled out.
    EXPECT_EQ(run.out.find("ERROR"), std::string::npos) << run.out;
    return;
  }
  EXPECT_EQ(run.exit_status, 1);
  // find rather than a prefix match, unlike the invalid-value cases.
  EXPECT_NE(run.out.find(invalid_value_block(c.line)), std::string::npos) << run.out;
  // The selector stops write no VARN.ERR either.
  EXPECT_FALSE(test_support::file_exists(dir.file("VARN.ERR")));
}

// Rules shown by the rows: IMODE 12 and -12 need NCX 1 or -1, and the message reports NCX even
// when NCY is set. IMODE 1 needs NCX 1 and NCY 0. IMODE 20 and 22 refuse ISURV 4, yet 22 passes
// with ISURV 3. IMODE 4 needs NCX and NCY in -1..1. ISHARP 3 and 12 are refused, while 11 and -3
// pass. IMODE 12 passes with ISHARP 3, since sharpening is not checked there.
INSTANTIATE_TEST_SUITE_P(
    Values, SelectorsWithoutAResult,
    ::testing::Values(
        SelectorCase{"SourceMappingWithoutX", 12, -1, 1, 0, 0, 0,
                     "       NCX must be 1 or -1 with IMODE = 12 (the in-line component); read as"
                     "           0"},
        SelectorCase{"DebugSourceMappingWithY", -12, -1, 1, 0, 1, 0,
                     "       NCX must be 1 or -1 with IMODE = -12 (the in-line component); read as"
                     "           0"},
        SelectorCase{"SourceMappingWithNcx2", 12, -1, 1, 2, 0, 0,
                     "       NCX must be 1 or -1 with IMODE = 12 (the in-line component); read as"
                     "           2"},
        SelectorCase{"SourceMappingWithMinusX", 12, -1, 1, -1, 0, 0, nullptr},
        SelectorCase{"SourceMappingWithX", -12, -1, 1, 1, 0, 0, nullptr},
        SelectorCase{"InLineFromYRecords", 1, -1, 1, 0, 1, 0,
                     "       NCX must be 1 with IMODE = 1 (the in-line X records); read as"
                     "           0"},
        SelectorCase{"InLineFromXRecords", 1, -1, 1, 1, 0, 0, nullptr},
        SelectorCase{"InLineWithY", 1, -1, 1, 1, 1, 0,
                     "       NCY must be 0 with IMODE = 1 (no Y component in the in-line fits);"
                     " read as           1"},
        SelectorCase{"InLineWithNcyMinus1", 1, -1, 1, 1, -1, 0,
                     "       NCY must be 0 with IMODE = 1 (no Y component in the in-line fits);"
                     " read as          -1"},
        SelectorCase{"QuasiBOfCoincidentLoops", 20, -3, 4, 0, 0, 0,
                     "       ISURV must be 1, 2 or 3 with IMODE = 20 (no quasi-B of coincident"
                     " loops); read as           4"},
        SelectorCase{"DbdtAndQuasiBOfCoincidentLoops", 22, -1, 4, 0, 0, 0,
                     "       ISURV must be 1, 2 or 3 with IMODE = 22 (no quasi-B of coincident"
                     " loops); read as           4"},
        SelectorCase{"QuasiBOfMovingLoops", 22, -1, 3, 0, 0, 0, nullptr},
        SelectorCase{"ZOfCoincidentLoops", 2, -1, 4, 0, 0, 0, nullptr},
        SelectorCase{"TwoPointDifferenceNcx2", 4, -2, 1, 2, 0, 0,
                     "       NCX must be -1, 0 or 1 with IMODE = 4; read as           2"},
        SelectorCase{"TwoPointDifferenceNcyMinus2", 4, -1, 1, 1, -2, 0,
                     "       NCY must be -1, 0 or 1 with IMODE = 4; read as          -2"},
        SelectorCase{"TwoPointDifferenceBothHorizontal", 4, -2, 1, -1, 1, 0, nullptr},
        SelectorCase{"SharpeningThree", 2, -1, 1, 0, 0, 3,
                     "       SHARPEN must be 1, 2 or 11 (or 0 for none); read as           3"},
        SelectorCase{"SharpeningTwelve", 22, -1, 1, 0, 0, 12,
                     "       SHARPEN must be 1, 2 or 11 (or 0 for none); read as          12"},
        SelectorCase{"SharpeningAlternative", 2, -1, 1, 0, 0, 11, nullptr},
        SelectorCase{"SharpeningNegativeIsNone", 2, -1, 1, 0, 0, -3, nullptr},
        SelectorCase{"SourceMappingIgnoresSharpening", 12, -1, 1, 1, 0, 3, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The start conductivity SIG_ST: above 0 in every mode, and below 0 too in
// the modes whose fits run gate by gate in the halfspace module (IMODE 0, 3,
// 4), which then fit each station's gates from the latest.  Any other value
// stops the run with a block whose line says which modes take a start below
// 0; the neighbouring values go on.
struct StartCase {
  const char* name;
  // The mode and data type under test; each row uses a pairing the combination table accepts.
  int IMODE, IDAT;
  // The start conductivity under test, in S/m.
  float SIG_ST;
  // Stop rows expect the block at the very start of the output; passing rows expect no output at
  // all.
  const char* line;  // the keyword line of the block; nullptr: the run goes on
};

void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }

// A fixture with no state, parameterized by StartCase.
class StartConductivity : public ::testing::TestWithParam<StartCase> {};

// Only check_fit_controls runs here. NOPULS, RXAREA and PERT are given plainly usable values so
// that SIG_ST alone decides the outcome.
TEST_P(StartConductivity, IsSignedOnlyInTheTotalFieldModes) {
  const StartCase c = GetParam();
  TempDir dir;
  const ChildRun run = run_in_child(dir.path(), [&] {
    ControlParameters par = valid_parameters();
    par.IMODE = c.IMODE;
    par.IDAT = c.IDAT;
    par.NOPULS = 1;
    par.RXAREA = 100.0f;
    par.PERT = 0.5f;
    par.SIG_ST = c.SIG_ST;
    check_fit_controls(par);
  });
  if (c.line == nullptr) {
    EXPECT_EQ(run.exit_status, 0) << run.out;
    // A passing start must produce no output at all, not even a warning.
    EXPECT_EQ(run.out, "");
    return;
  }
  EXPECT_EQ(run.exit_status, 1);
  // The block must be the first thing printed.
  EXPECT_EQ(run.out.rfind(invalid_value_block(c.line), 0), 0u) << run.out;
  EXPECT_FALSE(test_support::file_exists(dir.file("VARN.ERR")));
}

// IMODE 0, 3 and 4 take negative starts, and 4 takes positive ones too. IMODE 3 refuses 0 with its
// own line. IMODE 2, 20 and 5 refuse both 0 and negatives. The value is printed in exponent form,
// for example -0.01 as "-1.0000000E-02".
INSTANTIATE_TEST_SUITE_P(
    Values, StartConductivity,
    ::testing::Values(
        StartCase{"TotalFieldTakesANegativeStart", 0, -1, -0.03f, nullptr},
        StartCase{"SamsonTakesANegativeStart", 3, -2, -0.03f, nullptr},
        StartCase{"InfinitemTakesANegativeStart", 4, -2, -1.0e-6f, nullptr},
        StartCase{"InfinitemTakesAPositiveStart", 4, -2, 0.03f, nullptr},
        StartCase{"SamsonRefusesZero", 3, -2, 0.0f,
                  "       SIG_ST must be other than 0 (S/m) with IMODE = 3 (below 0: the gates"
                  " fitted from the latest); read as  0.0000000E+00"},
        StartCase{"ConventionalZTakesAPositiveStart", 2, -1, 0.01f, nullptr},
        StartCase{"ConventionalZRefusesANegativeStart", 2, -1, -0.01f,
                  "       SIG_ST must be above 0 (S/m) with IMODE = 2 (below 0 only with IMODE"
                  " 0, 3 or 4); read as -1.0000000E-02"},
        StartCase{"ConventionalZRefusesZero", 2, -1, 0.0f,
                  "       SIG_ST must be above 0 (S/m) with IMODE = 2 (below 0 only with IMODE"
                  " 0, 3 or 4); read as  0.0000000E+00"},
        StartCase{"QuasiBRefusesANegativeStart", 20, -3, -0.01f,
                  "       SIG_ST must be above 0 (S/m) with IMODE = 20 (below 0 only with IMODE"
                  " 0, 3 or 4); read as -1.0000000E-02"},
        StartCase{"UtemRefusesANegativeStart", 5, 2, -0.01f,
                  "       SIG_ST must be above 0 (S/m) with IMODE = 5 (below 0 only with IMODE"
                  " 0, 3 or 4); read as -1.0000000E-02"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace varn::frontend
