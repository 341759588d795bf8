// The parameter record: keyword search, value reading, defaults and echo.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "frontend/shared/extract_parameters.hpp"
#include "support/frontend_support.hpp"

namespace varn::frontend {
namespace {

using test_support::ChildRun;
using test_support::CoutCapture;
using test_support::TempDir;
using test_support::file_exists;
using test_support::run_in_child;

// Every required keyword of a conventional Z run.
const std::string kRecord =
    "NTIMMAX=3 ISURV=1 RXAREA=100 PCERR=5 PERT=0.1 TOL=0.001 CUTOFF=0.03125 ITMAX=20 "
    "SIG_ST=0.0625 MINDELTA=0.5 INST=0 NOPULS=1 OFFTIM=10 SHARPEN=0 IDAT=-1 IMODE=2 "
    "IEDIT=0 RON=0.1 ROFF=0.2 TXTURNS=1 RXTURNS=1 NCX=0 NCY=0";

// Holds one parse's results: the parameters, the captured echo and the record as EXTRACTPARAMETERS
// left it. MINDELTA is held through a unique_ptr, which makes Parsed movable but not copyable;
// that is enough for parse to return it by value.
struct Parsed {
  ControlParameters par;
  std::string echo;
  std::string record;
  std::unique_ptr<FortranArray1<float, MAX_STATIONS>> MINDELTA =
      std::make_unique<FortranArray1<float, MAX_STATIONS>>();
};

// The record is taken by value because EXTRACTPARAMETERS rewrites it; ValuesAndDefaults expects it
// upper-cased with a trailing blank. Standard output is captured only for the length of the call.
Parsed parse(std::string record) {
  Parsed p;
  CoutCapture out;
  EXTRACTPARAMETERS(record, p.par, p.MINDELTA->view());
  p.echo = out.str();
  p.record = record;
  return p;
}

// Runs the parser in a child (for the paths that stop the run).
ChildRun parse_in_child(const TempDir& dir, std::string record) {
  // The lambda is mutable because record is captured by copy and handed to EXTRACTPARAMETERS,
  // which changes it. The child is needed since a stop ends the process that runs it.
  return run_in_child(dir.path(), [record]() mutable {
    ControlParameters par;
    auto MINDELTA = std::make_unique<FortranArray1<float, MAX_STATIONS>>();
    EXTRACTPARAMETERS(record, par, MINDELTA->view());
  });
}

TEST(ExtractParameters, EchoOfAConventionalZRecord) {
  const Parsed p = parse(kRecord);
  // Labels are the keyword and its pad; integers take 12 columns, reals 15.
  EXPECT_EQ(p.echo,
            "\n"
            " NTIMMAX                 3\n"
            " MAXARRAYCHAN            0\n"
            " OUTPUTFMT               7\n"
            " ISURV                   1\n"
            " RXAREA           100.0000    \n"
            " PCERR            5.000000    \n"
            " PERT            0.1000000    \n"
            " TOL            1.0000000E-03\n"
            " CUTOFF         3.1250000E-02\n"
            " ITMAX                  20\n"
            " SIG_ST          6.2500000E-02\n"
            " MINDELTA        0.5000000    \n"
            " INST                    0\n"
            " NOPULS                  1\n"
            " OFFTIM           10.00000    \n"
            " SHARPEN                 0\n"
            " IDAT                   -1\n"
            " IMODE                   2\n"
            " IEDIT                   0\n"
            " RON            0.1000000    \n"
            " ROFF           0.2000000    \n"
            " TXTURNS                 1\n"
            " RXTURNS                 1\n"
            " NCX                     0\n"
            " NCY                     0\n"
            " DEPTHRL                 0\n");
}

// kRecord gives no MAXARRAYCHAN, OUTPUTFMT, DEPTHRL, NUM_SPLIT, DEC, INC, AMB, XOFF or YOFF, so
// those show the values the parser supplies when a keyword is absent.
TEST(ExtractParameters, ValuesAndDefaults) {
  const Parsed p = parse(kRecord);
  EXPECT_EQ(p.par.NTIMMAX, 3);
  EXPECT_EQ(p.par.MAXARRAYCHAN, 0);
  EXPECT_EQ(p.par.OUTPUTFMT, 7);
  EXPECT_EQ(p.par.DEPTHRL, 0);
  EXPECT_EQ(p.par.NUM_SPLIT, NUM_SPLIT_UNDEFINED);
  EXPECT_EQ(p.par.RXAREA, 100.0f);  // an integer written for a real keyword
  EXPECT_EQ(p.par.TOL, 0.001f);
  EXPECT_EQ(p.par.IDAT, -1);
  EXPECT_EQ(p.par.ISHARP, 0);
  EXPECT_EQ(p.par.DEC, NO_FIELD_VALUE);
  EXPECT_EQ(p.par.INC, NO_FIELD_VALUE);
  EXPECT_EQ(p.par.AMB, NO_FIELD_VALUE);
  EXPECT_EQ(p.par.XOFF, 0.0f);
  EXPECT_EQ(p.par.YOFF, 0.0f);
  // MINDELTA: the one value in every station's element.
  EXPECT_EQ((*p.MINDELTA)(1), 0.5f);
  // Element 1 and element MAX_STATIONS are the two ends of the 1-based array, so the one value
  // reaches both.
  EXPECT_EQ((*p.MINDELTA)(MAX_STATIONS), 0.5f);
  // The record comes back upper-cased, ended by one blank.
  EXPECT_EQ(p.record, kRecord + " ");
}

TEST(ExtractParameters, AnyCaseAndAnySeparator) {
  std::string lower = kRecord;
  // The cast to unsigned char keeps std::tolower defined for every byte. The lower-case record
  // plus trailing blanks must give the same echo as kRecord.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const Parsed a = parse(kRecord);
  const Parsed b = parse(lower + "   ");
  EXPECT_EQ(b.echo, a.echo);
  EXPECT_EQ(b.par.ITMAX, 20);

  std::string colon = kRecord;
  // 8 is the length of "ITMAX=20", so only that item is swapped, here for one using a colon as
  // separator.
  colon.replace(colon.find("ITMAX=20"), 8, "ITMAX:25");
  EXPECT_EQ(parse(colon).par.ITMAX, 25);
}

TEST(ExtractParameters, CommaJoinedItemsBothCount) {
  std::string record = kRecord;
  // 11 is the length of "NCX=0 NCY=0"; in the new text the comma alone separates the two items.
  record.replace(record.find("NCX=0 NCY=0"), 11, "NCX=1,NCY=1");
  const Parsed p = parse(record);
  EXPECT_EQ(p.par.NCX, 1);
  EXPECT_EQ(p.par.NCY, 1);
}

TEST(ExtractParameters, FirstOccurrenceWinsEvenInsideAWord) {
  // Prepending puts a second ITMAX before the one in kRecord, and the earlier one, 7, is the one
  // read.
  const Parsed twice = parse("ITMAX=7 " + kRecord);
  EXPECT_EQ(twice.par.ITMAX, 7);
  // A comment word that contains a keyword, placed before the real item,
  // captures it: "MYTOL=5" holds "TOL" followed by a separator and 5.
  const Parsed captured = parse("MYTOL=5 " + kRecord);
  EXPECT_EQ(captured.par.TOL, 5.0f);
}

TEST(ExtractParameters, OptionalKeywordsGivenAndOutputFmtEchoedAsRead) {
  const Parsed p = parse(kRecord + " MAXARRAYCHAN=12 OUTPUTFMT=9 DEPTHRL=1 NUM_SPLIT=4");
  EXPECT_EQ(p.par.MAXARRAYCHAN, 12);
  EXPECT_EQ(p.par.OUTPUTFMT, 9);  // the OUTPUTFMT rule runs later
  EXPECT_EQ(p.par.DEPTHRL, 1);
  EXPECT_EQ(p.par.NUM_SPLIT, 4);
  EXPECT_NE(p.echo.find(" OUTPUTFMT               9\n"), std::string::npos);
  // NUM_SPLIT is echoed between SHARPEN and IDAT.
  EXPECT_NE(p.echo.find(" SHARPEN                 0\n NUM_SPLIT               4\n IDAT"),
            std::string::npos)
      << p.echo;
}

TEST(ExtractParameters, NumSplitRuleRunsRightAfterItsEcho) {
  // A negative NUM_SPLIT is echoed as given, -20, then turned into 20 with a warning written
  // before the next keyword's echo, IDAT. The three find positions check that order.
  const Parsed p = parse(kRecord + " NUM_SPLIT=-20");
  EXPECT_EQ(p.par.NUM_SPLIT, 20);
  const std::size_t echo = p.echo.find(" NUM_SPLIT             -20\n");
  const std::size_t warning = p.echo.find(" >>>>>WARNING:\n");
  const std::size_t idat = p.echo.find(" IDAT ");
  ASSERT_NE(echo, std::string::npos);
  EXPECT_LT(echo, warning);
  EXPECT_LT(warning, idat);
}

TEST(ExtractParameters, ConditionalKeywordsOnlyForTheirMode) {
  // IMODE 2: DEC, INC, AMB, XOFF present but neither read nor echoed.
  std::string record = kRecord + " DEC=10 INC=60 AMB=50000 XOFF=50";
  const Parsed z = parse(record);
  EXPECT_EQ(z.par.DEC, NO_FIELD_VALUE);
  EXPECT_EQ(z.par.XOFF, 0.0f);
  EXPECT_EQ(z.echo.find(" DEC"), std::string::npos);
  EXPECT_EQ(z.echo.find(" XOFF"), std::string::npos);

  // IMODE 3 reads the ambient field, between NCY and DEPTHRL.
  std::string samson = record;
  // 7 is the length of "IMODE=2"; only the mode changes, so the same DEC, INC and AMB items are
  // now read.
  samson.replace(samson.find("IMODE=2"), 7, "IMODE=3");
  const Parsed s = parse(samson);
  EXPECT_EQ(s.par.DEC, 10.0f);
  EXPECT_EQ(s.par.INC, 60.0f);
  EXPECT_EQ(s.par.AMB, 50000.0f);
  EXPECT_NE(s.echo.find(" NCY                     0\n DEC             10.00000    \n"
                        " INC             60.00000    \n AMB             50000.00    \n"
                        " DEPTHRL                 0\n"),
            std::string::npos)
      << s.echo;
}

TEST(ExtractParameters, ValueSlashLeavesTheParameterAsItWas) {
  std::string record = kRecord;
  record.replace(record.find("ITMAX=20"), 8, "ITMAX=/");
  ControlParameters par;
  // 33 differs from the 20 in kRecord, so an unchanged 33 after the call shows that the slash left
  // ITMAX untouched.
  par.ITMAX = 33;
  auto MINDELTA = std::make_unique<FortranArray1<float, MAX_STATIONS>>();
  CoutCapture out;
  EXTRACTPARAMETERS(record, par, MINDELTA->view());
  EXPECT_EQ(par.ITMAX, 33);
}

// Stops of the parser: missing keywords and read failures.
struct StopCase {
  // The test name, shown by PrintTo and used as the generated test suffix, so each must be a
  // distinct identifier.
  const char* name;
  std::string record;
  const char* out_fragment;  // on standard output
  const char* err_fragment;  // on standard error
};

// Prints only the name, so gtest names a failing case instead of dumping the struct byte by byte.
void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class ParameterStops : public ::testing::TestWithParam<StopCase> {};

TEST_P(ParameterStops, EndTheRunWithoutReportFile) {
  const StopCase& c = GetParam();
  TempDir dir;
  const ChildRun run = parse_in_child(dir, c.record);
  // The child must end by exiting with status 1, not by a signal.
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.signal, 0);
  EXPECT_NE(run.out.find(c.out_fragment), std::string::npos) << run.out;
  EXPECT_NE(run.err.find(c.err_fragment), std::string::npos) << run.err;
  // A stop in the parser must not leave either report file in the child's working directory.
  EXPECT_FALSE(file_exists(dir.file("VARN.ERR")));
  EXPECT_FALSE(file_exists(dir.file("VARN.INFO")));
}

// Replaces the first occurrence of item. An item absent from record makes find return npos, and
// replace then throws std::out_of_range.
std::string with(std::string record, const std::string& item, const std::string& by) {
  record.replace(record.find(item), item.size(), by);
  return record;
}

// This is the missing-keyword block written to standard output for ITMAX, the keyword dropped in
// MissingBlock and in MissingKeywordBlockEndsWithThePause.
const std::string kMissingBlock =
    " -------------------------------------------\n"
    " >>>>> ERROR - Missing keyword on input file\n"
    "       Cannot find ITMAX\n"
    " -------------------------------------------\n"
    "\n"
    " Stopped on error - missing keyword\n";

// An empty fragment is found at position 0 of any string, so an empty out_fragment or err_fragment
// checks nothing on that stream. Several records appear twice so that two fragments of the same
// run are checked.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParameterStops,
    ::testing::Values(
        StopCase{"MissingRequired", with(kRecord, "ITMAX=20 ", ""),
                 " CUTOFF         3.1250000E-02\n\n -----" /* echoed up to it */, ""},
        StopCase{"MissingBlock", with(kRecord, "ITMAX=20 ", ""), kMissingBlock.c_str(), ""},
        StopCase{"SamsonWithoutInc", with(kRecord + " DEC=1 AMB=2", "IMODE=2", "IMODE=3"),
                 " DEC             1.000000    \n\n -----", ""},
        StopCase{"SamsonWithoutIncNamesInc",
                 with(kRecord + " DEC=1 AMB=2", "IMODE=2", "IMODE=3"),
                 "       Cannot find INC\n", ""},
        StopCase{"InfinitemWithoutXoff",
                 with(kRecord + " YOFF=0", "IMODE=2", "IMODE=4"),
                 " DEPTHRL                 0\n\n -----", ""},
        StopCase{"InfinitemWithoutXoffNamesXoff",
                 with(kRecord + " YOFF=0", "IMODE=2", "IMODE=4"),
                 "       Cannot find XOFF\n", ""},
        StopCase{"BlankAfterEquals", with(kRecord, "ITMAX=20", "ITMAX= 20"), "",
                 "line 3 of the input file (parameter record)"},
        StopCase{"BlankBeforeEquals", with(kRecord, "ITMAX=20", "ITMAX =20"), "",
                 "found   : \"=20\""},
        StopCase{"DecimalPointInInteger", with(kRecord, "ITMAX=20", "ITMAX=20.0"), "",
                 "an integer value for keyword ITMAX"},
        StopCase{"LetterForReal", with(kRecord, "RXAREA=100", "RXAREA=big"), "",
                 "found   : \"BIG\""},
        StopCase{"NaNForReal", with(kRecord, "RXAREA=100", "RXAREA=NaN"), "",
                 "a real value for keyword RXAREA"},
        StopCase{"InfinityForReal", with(kRecord, "CUTOFF=0.03125", "CUTOFF=-Inf"), "",
                 "a real value for keyword CUTOFF"},
        StopCase{"OverflowForReal", with(kRecord, "CUTOFF=0.03125", "CUTOFF=1e39"), "",
                 "a real value for keyword CUTOFF"},
        StopCase{"KeywordAtTheEnd", kRecord + " NUM_SPLIT", "", "keyword NUM_SPLIT"}),
    [](const auto& info) { return std::string(info.param.name); });

// The block ends with the pause; nothing follows it.
TEST(ParameterStops, MissingKeywordBlockEndsWithThePause) {
  TempDir dir;
  const ChildRun run = parse_in_child(dir, with(kRecord, "ITMAX=20 ", ""));
  EXPECT_EQ(run.exit_status, 1);
  // The block must be followed only by the pause's output, so the last tail.size() characters of
  // standard output must equal it. The ASSERT keeps the size subtraction from wrapping below zero.
  const std::string tail = kMissingBlock + test_support::pause_output();
  ASSERT_GE(run.out.size(), tail.size());
  EXPECT_EQ(run.out.substr(run.out.size() - tail.size()), tail);
  EXPECT_EQ(run.err, "");
}

// The echo line of a keyword whose value fails is not written.
TEST(ParameterStops, FailingValueIsNotEchoed) {
  TempDir dir;
  const ChildRun run = parse_in_child(dir, with(kRecord, "ITMAX=20", "ITMAX=x"));
  EXPECT_EQ(run.exit_status, 1);
  // CUTOFF is echoed just before ITMAX in the record order, so its presence shows the echo reached
  // the failing keyword while ITMAX itself was not written.
  EXPECT_NE(run.out.find(" CUTOFF"), std::string::npos);
  EXPECT_EQ(run.out.find(" ITMAX"), std::string::npos);
}

TEST(ToUpperCase, OnlyLettersAtoZChange) {
  std::string s = "abc xyz_09,\t\xe9=Q";
  TOUPPERCASE(s);
  // Only a to z change; the byte 0xE9, the digits, underscore, comma, tab and equals sign stay as
  // they were.
  EXPECT_EQ(s, "ABC XYZ_09,\t\xe9=Q");
}

}  // namespace
}  // namespace varn::frontend
