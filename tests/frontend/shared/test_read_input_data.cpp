// The input-file reader: a well-formed line read value by value, the repairs
// it announces, and every kind of malformed file ending the run cleanly.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <istream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/errorstringlist.hpp"
#include "support/frontend_support.hpp"
#include "frontend/shared/line_plan.hpp"
#include "frontend/shared/read_input_data.hpp"
#include "frontend/standalone/standalone_errortrap.hpp"

namespace varn::frontend {
namespace {

using test_support::ChildRun;
using test_support::CoutCapture;
using test_support::RecordingReport;
using test_support::TempDir;
using test_support::file_exists;
using test_support::read_file;
using test_support::run_in_child;

// ---------------------------------------------------------------------------
// Input files.

const std::string kParamsZ =
    "NTIMMAX=3 ISURV=1 RXAREA=100 PCERR=5 PERT=0.1 TOL=0.001 CUTOFF=0.03125 ITMAX=20 "
    "SIG_ST=0.0625 MINDELTA=0.5 INST=0 NOPULS=1 OFFTIM=10 SHARPEN=0 IDAT=-1 IMODE=2 "
    "IEDIT=0 RON=0.1 ROFF=0.2 TXTURNS=1 RXTURNS=1 NCX=0 NCY=0";

const std::string kHeader =
    "LV1X LV2X LV3X LV4X LV1Y LV2Y LV3Y LV4Y LV1Z LV2Z LV3Z LV4Z RXX RXY RXZ CMP NCH "
    "CH1 CH2 CH3";

std::string replaced(std::string text, const std::string& item, const std::string& by) {
  const std::size_t at = text.find(item);
  if (at == std::string::npos) throw std::logic_error("no " + item + " in " + text);
  text.replace(at, item.size(), by);
  return text;
}

struct InputFile {
  std::string comment = "Test line 1";
  std::string second = "second line";
  std::string params = kParamsZ;
  std::string times = "TIMES(ms)= 0.1 0.2 0.4";
  std::string widths = "WIDTHS(ms)= 0.05 0.1 0.2";
  std::string header = kHeader;
  std::vector<std::string> records;

  InputFile& param(const std::string& item, const std::string& by) {
    params = replaced(params, item, by);
    return *this;
  }

  std::string text(const std::string& eol = "\n") const {
    std::string t = comment + eol + second + eol + params + eol + times + eol + widths + eol +
                    header + eol;
    for (const std::string& r : records) t += r + eol;
    return t;
  }
};

// One data record: a 100 m square loop, the receiver at (x, 50, 0).
std::string record(char component, float x, const std::string& rest) {
  std::ostringstream os;
  os << "0 100 100 0  0 0 100 100  0 0 0 0  " << x << " 50 0 " << component << ' ' << rest;
  return os.str();
}

// Z records at receiver x = 10, 20, ... with three channels each.
InputFile z_line(int stations) {
  InputFile f;
  for (int s = 1; s <= stations; ++s) {
    f.records.push_back(record('Z', 10.0f * s, "3 " + std::to_string(100 * s) + " 50 2.5"));
  }
  return f;
}

// The total-field mode with X, Y and Z records.
InputFile total_field_line(int nx, int ny, int nz) {
  InputFile f;
  f.param("IMODE=2", "IMODE=0").param("NCX=0 NCY=0", "NCX=1 NCY=1");
  for (int s = 1; s <= nx; ++s) f.records.push_back(record('X', 10.0f * s, "3 1 2 3"));
  for (int s = 1; s <= ny; ++s) f.records.push_back(record('Y', 10.0f * s, "3 4 5 6"));
  for (int s = 1; s <= nz; ++s) f.records.push_back(record('Z', 10.0f * s, "3 7 8 9"));
  return f;
}

// A UTEM line (IMODE 5) of four channels, without records: its times and
// widths are listed latest first, and its header names HTOTAL and HSENSOR.
InputFile utem_line() {
  InputFile f;
  f.param("NTIMMAX=3", "NTIMMAX=4").param("IMODE=2", "IMODE=5").param("IDAT=-1", "IDAT=2");
  f.times = "T= 4 3 2 1";
  f.widths = "W= 0.4 0.3 0.2 0.1";
  f.header = replaced(kHeader, "NCH", "NCH HTOTAL HSENSOR");
  return f;
}

// ---------------------------------------------------------------------------
// Reading in this process (paths without pause or stop).

struct Read {
  std::unique_ptr<LineData> d = std::make_unique<LineData>();
  LinePlan plan;
  std::string out;
  RecordingReport report;
};

std::unique_ptr<Read> read_text(const std::string& text) {
  auto r = std::make_unique<Read>();
  std::istringstream in(text);
  CoutCapture out;
  r->plan = READINPUTDATA(in, *r->d, r->report);
  r->out = out.str();
  return r;
}

TEST(ReadInputData, ConventionalZLine) {
  const auto r = read_text(z_line(2).text());
  const LineData& d = *r->d;
  EXPECT_TRUE(r->report.calls.empty());
  EXPECT_EQ(d.IERR, 0);
  EXPECT_EQ(d.HEADERCOMMENT, "Test line 1");
  EXPECT_EQ(d.par.NTIMMAX, 3);
  EXPECT_EQ(d.TIMES_IN(1), 0.1f);
  EXPECT_EQ(d.TIMES_IN(3), 0.4f);
  EXPECT_EQ(d.TIMES_IN(4), 0.0f);
  EXPECT_EQ(d.CHW_IN(2), 0.1f);
  EXPECT_EQ(d.CHW_IN(4), 0.0f);
  EXPECT_EQ(d.NSTNX, 0);
  EXPECT_EQ(d.NSTNY, 0);
  EXPECT_EQ(d.NSTNZ, 2);
  EXPECT_EQ(d.NSTN, 2);
  EXPECT_EQ(d.NCHNLZ(1), 3);
  EXPECT_EQ(d.NCHNLZ(2), 3);
  EXPECT_EQ(d.NCHNLZ(3), 0);
  EXPECT_EQ(d.VZ_DATA(2, 1), 200.0f);
  EXPECT_EQ(d.VZ_DATA(2, 2), 50.0f);
  EXPECT_EQ(d.VZ_DATA(2, 3), 2.5f);
  EXPECT_EQ(d.VZ_DATA(2, 4), 0.0f);
  EXPECT_EQ(d.TXX(2, 2), 100.0f);
  EXPECT_EQ(d.TXY(2, 3), 100.0f);
  EXPECT_EQ(d.RXX(2), 20.0f);
  EXPECT_EQ(d.RXY(2), 50.0f);
  EXPECT_EQ(d.NTXVERTEX(MAX_STATIONS), 4);
  EXPECT_EQ(d.NRXPOINT(MAX_STATIONS), 1);
  EXPECT_EQ(d.MINDELTA(7), 0.5f);
  EXPECT_EQ(d.par.OUTPUTFMTFLAGS, (std::array<bool, 3>{true, true, true}));
}

// The whole console transcript of a read, byte for byte.
TEST(ReadInputData, ConsoleTranscriptMatchesGolden) {
  const auto r = read_text(z_line(2).text());
  EXPECT_EQ(r->out, read_file(std::string(VARN_SOURCE_DIR) +
                              "/tests/frontend/golden/reader_console_imode2.txt"));
}

bool same_line_data(const LineData& a, const LineData& b) {
  return a.NSTN == b.NSTN && a.NSTNX == b.NSTNX && a.NSTNY == b.NSTNY &&
         a.NSTNZ == b.NSTNZ && a.HEADERCOMMENT == b.HEADERCOMMENT &&
         a.TIMES_IN.a == b.TIMES_IN.a && a.CHW_IN.a == b.CHW_IN.a &&
         a.NCHNLX.a == b.NCHNLX.a && a.NCHNLY.a == b.NCHNLY.a && a.NCHNLZ.a == b.NCHNLZ.a &&
         a.TXX.a == b.TXX.a && a.TXY.a == b.TXY.a && a.TXZ.a == b.TXZ.a &&
         a.RXX.a == b.RXX.a && a.RXY.a == b.RXY.a && a.RXZ.a == b.RXZ.a &&
         a.VX_DATA.a == b.VX_DATA.a && a.VY_DATA.a == b.VY_DATA.a &&
         a.VZ_DATA.a == b.VZ_DATA.a && a.par.ITMAX == b.par.ITMAX &&
         a.par.NCX == b.par.NCX && a.par.NCY == b.par.NCY;
}

TEST(ReadInputData, CrLfFileReadsExactlyLikeLf) {
  InputFile f = total_field_line(2, 2, 2);
  f.records.insert(f.records.begin() + 2, "   ");  // a blank line among the records
  const auto lf = read_text(f.text("\n"));
  const auto crlf = read_text(f.text("\r\n"));
  EXPECT_TRUE(same_line_data(*lf->d, *crlf->d));
  EXPECT_EQ(lf->out, crlf->out);
  EXPECT_EQ(crlf->d->HEADERCOMMENT, "Test line 1");  // no CR kept
  EXPECT_EQ(crlf->d->VZ_DATA(2, 3), 9.0f);
}

// A UTF-8 byte-order mark at the start of the file is not part of the
// comment: the file reads exactly as without it (console echo of the comment
// included), with either line end.  The same bytes anywhere else are text: a
// second mark after the first, or one inside the comment, is kept.
TEST(ReadInputData, ByteOrderMarkAtTheStartOfTheFileIsNotRead) {
  const std::string bom = "\xEF\xBB\xBF";
  const InputFile f = z_line(2);
  for (const char* eol : {"\n", "\r\n"}) {
    const auto plain = read_text(f.text(eol));
    const auto marked = read_text(bom + f.text(eol));
    EXPECT_EQ(marked->d->HEADERCOMMENT, "Test line 1");
    EXPECT_TRUE(same_line_data(*plain->d, *marked->d));
    EXPECT_EQ(marked->out, plain->out);
  }
  EXPECT_EQ(read_text(bom + bom + f.text())->d->HEADERCOMMENT, bom + "Test line 1");
  InputFile inside = f;
  inside.comment = "Test " + bom + "line 1";
  EXPECT_EQ(read_text(bom + inside.text())->d->HEADERCOMMENT, "Test " + bom + "line 1");
}

TEST(ReadInputData, LastLineWithoutNewlineAndBlankLastLine) {
  const std::string text = z_line(2).text();
  const auto without = read_text(text.substr(0, text.size() - 1));
  const auto blank = read_text(text + "  \t , \n");
  EXPECT_TRUE(same_line_data(*without->d, *read_text(text)->d));
  EXPECT_TRUE(same_line_data(*blank->d, *read_text(text)->d));
}

// A 200-channel record is longer than 2000 characters; it is read whole, so
// no number is cut and the last channel is right.
TEST(ReadInputData, RecordsLongerThan2000CharactersAreReadWhole) {
  InputFile f;
  f.param("NTIMMAX=3", "NTIMMAX=200");
  std::string times = "TIMES=", widths = "WIDTHS=", values;
  for (int k = 1; k <= 200; ++k) {
    times += ' ';
    times += std::to_string(0.01 * k);
    widths += " 0.005";
    char value[32];
    std::snprintf(value, sizeof value, " %.6e", -1.234567e-5 * k);  // 14 characters
    values += value;
  }
  f.times = times;
  f.widths = widths;
  f.records.push_back(record('Z', 10, "200" + values));
  // Blanks in the middle push the channel values past column 2000.
  f.records.push_back(record('Z', 20, std::string(2500, ' ') + "200" + values));
  ASSERT_GT(f.records[0].size(), 2000u);
  const auto r = read_text(f.text());
  const LineData& d = *r->d;
  EXPECT_EQ(d.NSTNZ, 2);
  for (int s = 1; s <= 2; ++s) {
    EXPECT_EQ(d.NCHNLZ(s), 200);
    EXPECT_EQ(d.VZ_DATA(s, 200), -2.469134e-03f);
    EXPECT_EQ(d.VZ_DATA(s, 137), -1.691357e-03f);
  }
  EXPECT_FLOAT_EQ(d.TIMES_IN(200), 2.0f);
}

TEST(ReadInputData, RecordOrderDoesNotMatterWhenGeometryAgrees) {
  InputFile by_station = total_field_line(0, 0, 0);
  InputFile by_component = by_station;
  for (int s = 1; s <= 2; ++s) {
    for (char c : {'X', 'Y', 'Z'}) {
      by_station.records.push_back(record(c, 10.0f * s, "3 " + std::string(1, c == 'X' ? '1' : c == 'Y' ? '2' : '3') + " 0 0"));
    }
  }
  for (char c : {'X', 'Y', 'Z'}) {
    for (int s = 1; s <= 2; ++s) {
      by_component.records.push_back(record(c, 10.0f * s, "3 " + std::string(1, c == 'X' ? '1' : c == 'Y' ? '2' : '3') + " 0 0"));
    }
  }
  const auto a = read_text(by_station.text());
  const auto b = read_text(by_component.text());
  EXPECT_TRUE(same_line_data(*a->d, *b->d));
  EXPECT_EQ(a->d->NSTN, 2);
  EXPECT_EQ(a->d->VY_DATA(2, 1), 2.0f);
}

TEST(ReadInputData, LastRecordOfAnOrdinalDecidesTheGeometry) {
  InputFile f = total_field_line(0, 0, 0);
  f.records = {record('X', 10, "3 1 2 3"), record('Y', 10, "3 1 2 3"), record('Z', 77, "3 1 2 3")};
  EXPECT_EQ(read_text(f.text())->d->RXX(1), 77.0f);
}

TEST(ReadInputData, SeparatorsTabsCommasAndSlash) {
  InputFile f;
  // No "=": read from the first character.  Values past NTIMMAX are not read
  // (nor checked for order).
  f.times = "0.1,0.2,0.4,0.3,0";
  f.header = "lv1x\tlv2x,lv3x lv4x LV1Y LV2Y LV3Y LV4Y LV1Z LV2Z LV3Z LV4Z RXX RXY RXZ "
             "CMPNT,NCH\tCH1";  // any case, tabs, commas; a token may go on
  f.records = {
      "0,100,100,0\t0 0 100 100 0 0 0 0 10 50 0\tZ\t3,7,8,9",
      record('Z', 20, "3 5 /"),  // "/" ends the read: the rest stays 0.0
      // A comma with blanks around it is one separator, also after the flag;
      // empty fields after the last value read (a spreadsheet's empty cells)
      // are not read.
      "0 , 100 , 100 , 0 , 0 , 0 , 100 , 100 , 0 , 0 , 0 , 0 , 30 , 50 , 0 , Z , 3 , 4 , 5 , 6,,,",
  };
  const auto r = read_text(f.text());
  const LineData& d = *r->d;
  EXPECT_EQ(d.TIMES_IN(2), 0.2f);
  EXPECT_EQ(d.VZ_DATA(1, 3), 9.0f);
  EXPECT_EQ(d.TXX(1, 3), 100.0f);
  EXPECT_EQ(d.NCHNLZ(2), 3);
  EXPECT_EQ(d.VZ_DATA(2, 1), 5.0f);
  EXPECT_EQ(d.VZ_DATA(2, 2), 0.0f);
  EXPECT_EQ(d.RXX(3), 30.0f);
  EXPECT_EQ(d.NCHNLZ(3), 3);
  EXPECT_EQ(d.VZ_DATA(3, 1), 4.0f);
  EXPECT_EQ(d.VZ_DATA(3, 3), 6.0f);
}

TEST(ReadInputData, FlagFirstMatchOfXThenYThenZ) {
  // A record holding " Z " before " X " is still an X record: X is searched
  // first over the whole record.
  InputFile f = total_field_line(0, 0, 0);
  f.param("NCX=1 NCY=1", "NCX=1 NCY=0");
  f.records = {record('Z', 10, "3 1 2 3 X 2 5 6"), record('Z', 10, "3 1 2 3")};
  const auto r = read_text(f.text());
  EXPECT_EQ(r->d->NSTNX, 1);
  EXPECT_EQ(r->d->NSTNZ, 1);
  // Fields 17 on are read after the " X ".
  EXPECT_EQ(r->d->NCHNLX(1), 2);
  EXPECT_EQ(r->d->VX_DATA(1, 2), 6.0f);
}

TEST(ReadInputData, SamsonCurrentAndVp) {
  InputFile f;
  f.param("IMODE=2", "IMODE=3").param("IDAT=-1", "IDAT=-2");
  f.params += " DEC=10 INC=60 AMB=50000";
  f.header = replaced(kHeader, "NCH", "NCH TXI V_P");
  f.records = {record('Z', 10, "3 12.5 0.75 1 2 3")};
  const auto r = read_text(f.text());
  EXPECT_EQ(r->d->TXCURRENT(1), 12.5);
  EXPECT_EQ(r->d->V_P(1), 0.75f);
  EXPECT_EQ(r->d->VZ_DATA(1, 3), 3.0f);
}

// UTEM: CH1 is the late-time channel.  Z data are scaled by 5 x HTOTAL
// (channel 1 excepted), reversed with the times, and the file's CH1 dropped.
TEST(ReadInputData, UtemReorderingAndScaling) {
  InputFile f = utem_line();
  const double h = 0.3;
  f.records = {record('Z', 10, "4 0.3 7 1.5 2.5 3.5 4.5")};
  const auto r = read_text(f.text());
  const LineData& d = *r->d;
  EXPECT_EQ(d.NCHNLZ(1), 3);
  EXPECT_EQ(d.VZ_DATA(1, 1), static_cast<float>(4.5f * (5.0 * h)));
  EXPECT_EQ(d.VZ_DATA(1, 2), static_cast<float>(3.5f * (5.0 * h)));
  EXPECT_EQ(d.VZ_DATA(1, 3), static_cast<float>(2.5f * (5.0 * h)));
  EXPECT_EQ(d.TIMES_IN(1), 1.0f);
  EXPECT_EQ(d.TIMES_IN(4), 4.0f);
  EXPECT_EQ(d.CHW_IN(1), 0.1f);
  EXPECT_EQ(d.HTOT(1), 0.3);
  EXPECT_EQ(d.HSENSOR(1), 7.0);
}

// A missing reading among the UTEM Z channels is no field value: the scaling
// by 5 x HTOTAL leaves it as written (for the preparation of the line to make
// NULL), and never stops the run for leaving the single range.  The record is
// "CH1 CH2 CH3 CH4" = "1.5 before value after"; after the reversal CH4, CH3
// and CH2 stand in channels 1 to 3.
TEST(ReadInputData, UtemScalingLeavesAMissingReadingAsItIs) {
  InputFile f = utem_line();
  const struct {
    const char* name;
    double HTOTAL;
    float before, after;  // CH2 and CH4, readings
    const char* value;    // CH3 as written
    float expected;       // channel 2 after the reader
  } cases[] = {
      {"NULL, HTOTAL 1 (would be -49999995)", 1.0, 2.5f, 4.5f, "-9999999", -9999999.0f},
      {"-1.0e30, HTOTAL 0.01 (would be -5e28, above the mark)", 0.01, 2.5f, 4.5f, "-1.0e30",
       -1.0e30f},
      {"below the single range, read as -1.0e30", 0.01, 2.5f, 4.5f, "-1e39", -1.0e30f},
      {"NULL, HTOTAL 1e32 (would leave the single range)", 1.0e32, 2.5e-33f, 4.5e-33f,
       "-9999999", -9999999.0f},
      // Readings just beside the marks of a missing value: scaled.
      {"-9999998 is a reading", 1.0, 2.5f, 4.5f, "-9999998",
       static_cast<float>(-9999998.0f * (5.0 * 1.0))},
      {"-1.0e29 is a reading", 0.01, 2.5f, 4.5f, "-1.0e29",
       static_cast<float>(-1.0e29f * (5.0 * 0.01))},
  };
  for (const auto& c : cases) {
    char rest[160];
    std::snprintf(rest, sizeof rest, "4 %.9g 7 1.5 %.9g %s %.9g", c.HTOTAL,
                  static_cast<double>(c.before), c.value, static_cast<double>(c.after));
    f.records = {record('Z', 10, rest)};
    const auto r = read_text(f.text());
    const LineData& d = *r->d;
    EXPECT_EQ(d.NCHNLZ(1), 3) << c.name;
    EXPECT_EQ(d.VZ_DATA(1, 2), c.expected) << c.name;
    // Its neighbours are scaled as ever, bit for bit.
    EXPECT_EQ(d.VZ_DATA(1, 1), static_cast<float>(c.after * (5.0 * c.HTOTAL))) << c.name;
    EXPECT_EQ(d.VZ_DATA(1, 3), static_cast<float>(c.before * (5.0 * c.HTOTAL))) << c.name;
    EXPECT_EQ(r->out.find("UTEM scaling"), std::string::npos) << c.name;
  }
}

// A channel value below the single-precision range is a missing reading, as
// is every station value below -1.0e29: it reads as -1.0e30, and the line
// reads on exactly as with -1.0e30 in its place, in every record layout (the
// UTEM scaling, which comes before the missing values are made NULL,
// included).  A value that only underflows reads as zero, as it did.
TEST(ReadInputData, ChannelValueBelowTheSingleRangeReadsAsAMissingMinus1e30) {
  InputFile samson;
  samson.param("IMODE=2", "IMODE=3").param("IDAT=-1", "IDAT=-2");
  samson.params += " DEC=10 INC=60 AMB=50000";
  samson.header = replaced(kHeader, "NCH", "NCH TXI V_P");
  InputFile utem = utem_line();
  const struct {
    const char* name;
    InputFile file;
    std::string before, after;  // the record: before + value + after
  } layouts[] = {
      {"Z, CH2", z_line(0), record('Z', 10, "3 100 "), " 2.5"},
      {"Z, CH1 after a comma", z_line(0), record('Z', 10, "3,"), ",50,2.5"},
      {"X of the total field, CH3", total_field_line(0, 0, 1), record('X', 10, "3 1 2 "), ""},
      {"Samson, CH1 after TXI and V_P", samson, record('Z', 10, "3 12.5 0.75 "), " 2 3"},
      {"UTEM, CH2 (scaled by 5 x HTOTAL)", utem, record('Z', 10, "4 0.3 7 1.5 "), " 3.5 4.5"},
  };
  const auto read_with = [](InputFile f, const std::string& record_text) {
    f.records.insert(f.records.begin(), record_text);
    return read_text(f.text());
  };
  for (const auto& layout : layouts) {
    const auto minus_1e30 = read_with(layout.file, layout.before + "-1e30" + layout.after);
    for (const char* token : {"-1e39", "-1e400", "-1.0D+40", "-3.5e38", "-1e99999999999"}) {
      const auto r = read_with(layout.file, layout.before + token + layout.after);
      EXPECT_TRUE(same_line_data(*r->d, *minus_1e30->d)) << layout.name << ": " << token;
      EXPECT_EQ(r->out, minus_1e30->out) << layout.name << ": " << token;
    }
  }
  const auto r = read_with(z_line(0), record('Z', 10, "3 100 -1e39 2.5"));
  EXPECT_EQ(r->d->VZ_DATA(1, 2), -1.0e30f);
  EXPECT_EQ(r->d->VZ_DATA(1, 3), 2.5f);
  const auto u = read_with(utem, record('Z', 10, "4 0.3 7 1.5 -1e39 3.5 4.5"));
  EXPECT_EQ(u->d->VZ_DATA(1, 3), -1.0e30f);  // reversed, and missing: not scaled
  for (const char* token : {"1e-50", "-1e-50"}) {
    const auto tiny = read_with(z_line(0), record('Z', 10, std::string("3 100 ") + token + " 2.5"));
    EXPECT_EQ(tiny->d->VZ_DATA(1, 2), 0.0f) << token;
    EXPECT_EQ(std::signbit(tiny->d->VZ_DATA(1, 2)), token[0] == '-') << token;
  }
}

// The reader hands on the plan of the record as read: the run changes some
// of the controls it is made from later, the plan never.
TEST(ReadInputData, ReturnsThePlanOfTheRecordAsRead) {
  InputFile mapping;
  mapping.param("SHARPEN=0", "SHARPEN=2").param("IMODE=2", "IMODE=-12").param("NCX=0", "NCX=1");
  InputFile utem = utem_line();
  utem.records = {record('Z', 10, "4 0.3 7 1.5 2.5 3.5 4.5")};
  for (int s = 1; s <= 11; ++s) mapping.records.push_back(record('Z', 10.0f * s, "3 1 2 3"));
  const struct {
    const char* name;
    InputFile file;
    LinePlan expected;
  } cases[] = {
      // Source mapping refuses the sharpening later, but the record asked
      // for it: NUM_SPLIT is required all the same (set to 8 here).
      {"source mapping with dumps, C-sharpening asked for", mapping,
       {.needs_num_split = true, .source_mapping = true, .source_mapping_dumps = true,
        .sharpening_refused = true, .fixed_loop = true,
        .signal_unit = "  Distance_from_start   uV_per_A", .signal_column = SignalColumn::Z}},
      // The call hands UTEM back as IMODE 2, but the plan stays UTEM's.
      {"UTEM", utem,
       {.record_fields = RecordFields::UtemFields, .utem = true, .fixed_loop = true,
        .signal_unit = "  Distance_from_start   signal_ppm", .signal_column = SignalColumn::Z}},
  };
  for (const auto& c : cases) {
    const auto r = read_text(c.file.text());
    EXPECT_TRUE(r->plan == c.expected) << c.name;
  }
}

TEST(ReadInputData, TotalFieldComponentRules) {
  // NCX 2 becomes 1; NCY is left as it is.
  InputFile f = total_field_line(2, 0, 2);
  f.param("NCX=1 NCY=1", "NCX=2 NCY=0");
  const auto r = read_text(f.text());
  EXPECT_EQ(r->d->par.NCX, 1);
  EXPECT_EQ(r->d->NSTN, 2);
  // No X records at all pass the component count.
  InputFile g = total_field_line(0, 10, 10);
  EXPECT_EQ(read_text(g.text())->d->NSTN, 10);
}

TEST(ReadInputData, ThousandStationsAndTwoHundredChannelsAreAccepted) {
  InputFile f = z_line(1000);
  f.param("NTIMMAX=3", "NTIMMAX=200");
  std::string t = "T=", many = "200";
  for (int k = 1; k <= 200; ++k) {
    t += ' ';
    t += std::to_string(k);
    many += " 1";
  }
  f.times = f.widths = t;
  f.records[999] = record('Z', 1, many);
  const auto r = read_text(f.text());
  EXPECT_EQ(r->d->NSTN, 1000);
  EXPECT_EQ(r->d->NCHNLZ(1000), 200);
}

TEST(ReadInputData, ZeroFileTimeShiftedByTheRampPasses) {
  InputFile f = z_line(1);
  f.times = "TIMES= 0 0.2 0.4";  // ROFF 0.2: the processing sees 0.1 ms
  EXPECT_EQ(read_text(f.text())->d->TIMES_IN(1), 0.0f);
}

TEST(ReadInputData, QuasiBReminderLetsTheRunGoOn) {
  InputFile f = z_line(1);
  f.param("IMODE=2", "IMODE=22");
  const auto r = read_text(f.text());
  ASSERT_EQ(r->report.calls.size(), 1u);
  EXPECT_EQ(r->report.calls[0].first, 93);
  EXPECT_EQ(r->d->IERR, 0);
  EXPECT_EQ(r->d->NSTN, 1);
}

TEST(ReadInputData, LongCommentIsKeptToRecLen) {
  InputFile f = z_line(1);
  f.comment = std::string(2500, 'c');
  EXPECT_EQ(read_text(f.text())->d->HEADERCOMMENT, std::string(REC_LEN, 'c'));
}

// ---------------------------------------------------------------------------
// Malformed files: each ends in the system's own message or a read-error
// report, exit status 1, never a crash or a hang.

enum class Stream { Out, Err };

struct BadCase {
  const char* name;
  std::string text;
  Stream stream;
  std::string fragment;
  int report_code;  // code in VARN.ERR (or VARN.INFO for a warning); 0: no report file
  int exit_status;
};

void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

std::string many_z_records(int n) {
  InputFile f = z_line(n);
  return f.text();
}

// Reproducible random bytes in lines of 700; with_nul false leaves out the
// NUL bytes a binary file normally holds.
std::string binary_garbage(bool with_nul = true) {
  std::string g;
  unsigned state = 12345u;
  for (int i = 0; i < 6000; ++i) {
    state = state * 1103515245u + 12345u;
    char c = static_cast<char>((state >> 16) & 0xff);
    if (c == '\n' || c == '\r') c = '\0';
    if (c == '\0' && !with_nul) c = '\x7f';
    g += c;
    if (i % 700 == 699) g += '\n';
  }
  return g;
}

std::vector<BadCase> bad_cases() {
  const std::string read_error = ">>>>> READ ERROR in line ";
  std::vector<BadCase> v;
  auto add = [&](const char* name, std::string text, Stream s, std::string fragment,
                 int code = 0, int exit_status = 1) {
    v.push_back({name, std::move(text), s, std::move(fragment), code, exit_status});
  };
  InputFile f;

  // Keywords and header.
  add("MissingKeyword", z_line(1).param("IEDIT=0 ", "").text(), Stream::Out,
      "      Cannot find IEDIT\n");
  f = z_line(1);
  f.header = replaced(kHeader, "LV3Y ", "");
  add("WrongColumnHeader", f.text(), Stream::Out,
      " >>>>> ERROR - Problem with column header on input file\n"
      "       Header name: LV3Y\n");
  f = z_line(1);
  f.header = replaced(kHeader, "NCH", "NCH TXI V_P");
  add("HeaderColumnsOfAnotherMode", f.text(), Stream::Out, "       Header name: CH1\n");
  f = z_line(1);
  f.param("IMODE=2", "IMODE=3").param("IDAT=-1", "IDAT=-2");
  f.params += " DEC=1 INC=2 AMB=3";
  add("SamsonHeaderWithoutTxi", f.text(), Stream::Out, "       Header name: TXI\n");

  // Component counts.
  add("FewerZRecords", total_field_line(2, 2, 1).text(), Stream::Out,
      " >>>>> ERROR: fewer Z component records in the data\n"
      "              than other component(s).\n"
      " >>>>> ERROR: fewer Z component records than X &/or Y\n");
  add("FewerXRecords", total_field_line(1, 2, 2).text(), Stream::Out,
      "fewer X component records than Y &/or Z");
  f = total_field_line(1, 0, 0);
  f.param("IMODE=0", "IMODE=2");
  add("NoZRecords", f.text(), Stream::Out,
      " >>>ERROR CheckComponentCount: no Z component data found\n");
  add("NoDataRecordsTotalField", total_field_line(0, 0, 0).text(), Stream::Out,
      " >>>ERROR CheckComponentCount: no data records found for the components in use\n");
  f = total_field_line(0, 3, 0);
  f.param("NCX=1 NCY=1", "NCX=1 NCY=0");
  add("OnlyUnusedComponentRecords", f.text(), Stream::Out,
      "no data records found for the components in use");
  f = total_field_line(1, 1, 1);
  f.param("IMODE=0", "IMODE=1");
  add("InLineWithBothHorizontalComponents", f.text(), Stream::Out,
      "       NCY must be 0 with IMODE = 1 (no Y component in the in-line fits); read as"
      "           1\n");
  f = total_field_line(0, 0, 2);
  f.param("IMODE=0", "IMODE=1").param("NCX=1 NCY=1", "NCX=1 NCY=0");
  add("InLineWithoutXRecords", f.text(), Stream::Out,
      " >>>>> ERROR: no X component records found in the data\n");
  f = total_field_line(1, 1, 1);
  f.param("NCX=1 NCY=1", "NCX=1 NCY=2");
  add("TotalFieldNeitherComponent", f.text(), Stream::Out,
      " >>>ERROR CheckComponentCount: neither NCX nor NCY are 1\n");

  // Coded errors of the records.
  add("TooManyStations", many_z_records(1001), Stream::Out,
      "\n NSTNZ exceeds max allowed        1000\n", 5);
  f = z_line(1);
  f.records.push_back(record('Z', 20, "201"));  // refused before any value is read
  add("TooManyChannels", f.text(), Stream::Out, "Varn stopped on error.", 6);
  f = z_line(1);
  f.records.push_back(record('x', 20, "3 1 2 3"));
  add("LowerCaseComponentFlag", f.text(), Stream::Out, "Varn stopped on error.", 16);
  f = total_field_line(1, 1, 1);
  f.param("NCX=1 NCY=1", "NCX=0 NCY=0");
  add("TotalFieldWithoutHorizontalComponent", f.text(), Stream::Out, "Varn stopped on error.",
      17);

  // Coded errors of the parameters.
  add("UnsupportedCombination", z_line(1).param("IDAT=-1", "IDAT=-2").param("ISURV=1", "ISURV=4").text(),
      Stream::Out, "Varn stopped on error.", 43);
  add("NtimmaxTooBig", z_line(1).param("NTIMMAX=3", "NTIMMAX=201").text(), Stream::Out,
      "Varn stopped on error.", 7);
  add("UnknownMode", z_line(1).param("IMODE=2", "IMODE=21").text(), Stream::Out,
      "Varn stopped on error.", 30);
  add("QuasiBReminderGoesOn", z_line(1).param("IMODE=2", "IMODE=22").text(), Stream::Out,
      " Varn paused on warning : see VARN.INFO file.\n", 93, 0);

  // Parameters the later arithmetic cannot take.
  add("ZeroTxTurns", z_line(1).param("TXTURNS=1", "TXTURNS=0").text(), Stream::Out,
      "       TXTURNS must be 1 or more; read as           0\n");
  add("NegativeRxTurns", z_line(1).param("RXTURNS=1", "RXTURNS=-1").text(), Stream::Out,
      "       RXTURNS must be 1 or more; read as          -1\n");
  add("ZeroNtimmax", z_line(1).param("NTIMMAX=3", "NTIMMAX=0").text(), Stream::Out,
      "       NTIMMAX must be 1 or more; read as           0\n");
  f = z_line(0);
  f.param("NTIMMAX=3", "NTIMMAX=4").param("IMODE=2", "IMODE=5").param("IDAT=-1", "IDAT=2");
  f.times = "T= 4 3 2 1";
  f.widths = "W= 1 1 1 1";
  f.header = replaced(kHeader, "NCH", "NCH HTOTAL HSENSOR");
  f.records = {record('Z', 10, "3 1 1 1 2 3")};
  add("UtemZRecordShortOfNtimmax", f.text(), Stream::Out,
      " >>>>> ERROR - UTEM Z record with fewer channels than NTIMMAX\n");

  f = z_line(1);
  f.times = "TIMES= 0.1 /";  // "/" leaves the later times at 0.0
  f.param("ROFF=0.2", "ROFF=0");
  add("ZeroChannelTime", f.text(), Stream::Out,
      " >>>>> ERROR - Channel time not positive on input file\n"
      "       channel           2: time + ROFF/2 =");
  f = z_line(1);
  f.times = "TIMES= 0.1 0.2 -0.1";
  add("ChannelTimeNotAfterTheRamp", f.text(), Stream::Out,
      "       channel           3: time + ROFF/2 =");

  // Channel times in the order the processing sees them must increase
  // strictly (a UTEM file's, late channel first, decrease).
  const std::string order_block =
      " >>>>> ERROR - Channel times do not increase on input file\n";
  f = z_line(1);
  f.times = "TIMES= 0.1 0.4 0.2";
  add("SwappedChannelTimes", f.text(), Stream::Out,
      order_block +
          "       channel           2: time =  0.4000000     ms\n"
          "       channel           3: time =  0.2000000     ms\n"
          "       Each channel time must be later than the one before it.\n");
  f = z_line(1);
  f.times = "TIMES= 0.1 0.2 0.2";
  add("RepeatedChannelTime", f.text(), Stream::Out,
      order_block + "       channel           2: time =  0.2000000     ms\n"
                    "       channel           3: time =  0.2000000     ms\n");
  f = z_line(1);
  f.times = "TIMES= 0.1 /";  // later times 0.0, positive after the ramp shift
  add("SlashLeavesLaterTimesAtZero", f.text(), Stream::Out,
      order_block + "       channel           1: time =  0.1000000     ms\n"
                    "       channel           2: time =  0.0000000E+00 ms\n");
  // 0.001 + 5 and 0.0010001 + 5 round to the same single-precision number.
  f = z_line(1);
  f.param("ROFF=0.2", "ROFF=10");
  f.times = "TIMES= 0.001 0.0010001 0.4";
  add("TimesEqualAfterTheRampShift", f.text(), Stream::Out,
      order_block + "       channel           1: time =  1.0000000E-03 ms\n"
                    "       channel           2: time =  1.0001000E-03 ms\n"
                    "       Each channel time must be later than the one before it.\n"
                    "       The two are equal after the ramp shift: time + ROFF/2 =   5.001000     ms\n");
  f = z_line(0);
  f.param("NTIMMAX=3", "NTIMMAX=4").param("IMODE=2", "IMODE=5").param("IDAT=-1", "IDAT=2");
  f.times = "T= 1 2 3 4";  // early channel first: reversed, the times would decrease
  f.widths = "W= 1 1 1 1";
  f.header = replaced(kHeader, "NCH", "NCH HTOTAL HSENSOR");
  f.records = {record('Z', 10, "4 1 1 1 2 3 4")};
  add("UtemTimesIncreasingInTheFile", f.text(), Stream::Out,
      " >>>>> ERROR - UTEM channel times do not decrease on input file\n"
      "       channel           1: time =   1.000000     ms\n"
      "       channel           2: time =   2.000000     ms\n"
      "       UTEM data list the late-time channel first (CH1):\n"
      "       each channel time must be earlier than the one before it.\n");

  // A channel beyond NTIMMAX would have no time.
  f = z_line(1);
  f.records.push_back(record('Z', 20, "4 1 2 3 4"));
  add("MoreChannelsThanNtimmax", f.text(), Stream::Out,
      " >>>>> ERROR - Data record with more channels than NTIMMAX\n"
      "       input line           8: NCH =           4, NTIMMAX =           3\n");

  // Read failures.
  add("EmptyFile", "", Stream::Err, read_error + "1 of the input file (comment line)");
  add("EmptyFileSaysEndOfFile", "", Stream::Err, "      found   : end of file\n");
  add("EndOfFileBeforeHeader", z_line(0).text().substr(0, z_line(0).text().rfind("LV1X")),
      Stream::Err, read_error + "6 of the input file (column header)");
  f = z_line(1);
  f.records[0] = record('Z', 10, "3 100 abc 2.5");
  add("ValueNotANumber", f.text(), Stream::Err,
      read_error + "7 of the input file (data record)\n"
                   "      expected: channel value CH2 of NCH = 3 (a real number)\n"
                   "      found   : \"abc\"\n");
  f = z_line(1);
  f.records[0] = record('Z', 10, "3 100 50");
  add("LineEndsEarly", f.text(), Stream::Err,
      "      expected: channel value CH3 of NCH = 3 (a real number)\n"
      "      found   : end of line\n");
  f = z_line(1);
  f.records[0] = record('Z', 10, "3.0 1 2 3");
  add("IntegerCountWithDecimalPoint", f.text(), Stream::Err,
      "      expected: the number of channels NCH after the component flag Z (an integer)\n");
  f = z_line(1);
  f.records.push_back(record('Z', 20, "-2 1 2"));
  add("NegativeChannelCount", f.text(), Stream::Err,
      read_error + "8 of the input file (data record)\n"
                   "      expected: the number of channels NCH after the component flag Z "
                   "(an integer, 0 or more)\n"
                   "      found   : \"-2\"\n");
  f = z_line(1);
  f.records[0] = "0 100 100 Z 3 1 2 3";
  add("GeometryCutShort", f.text(), Stream::Err,
      "      expected: field 4 (LV4X), a real number\n      found   : \"Z\"\n");
  f = z_line(1);
  f.times = "TIMES= 0.1 0.2";
  add("TooFewChannelTimes", f.text(), Stream::Err,
      read_error + "4 of the input file (channel times)\n"
                   "      expected: value 3 of the NTIMMAX = 3 values after the \"=\" (a real number, ms)\n"
                   "      found   : end of line\n");
  // An empty field (a comma with no value before it) where a value is read:
  // it would keep 0.0 and move every later value one place on.
  const std::string empty_field = "      found   : an empty field (no value before the comma at ";
  f = z_line(1);
  f.times = "TIMES(ms)=,0.1,0.2,0.4";
  add("EmptyFirstChannelTime", f.text(), Stream::Err,
      read_error + "4 of the input file (channel times)\n"
                   "      expected: value 1 of the NTIMMAX = 3 values after the \"=\" (a real number, ms)\n" +
          empty_field + "character 11 of the line)\n");
  f = z_line(1);
  f.widths = "WIDTHS(ms)= 0.05,,0.1,0.2";
  add("TwoCommasInTheWidths", f.text(), Stream::Err,
      read_error + "5 of the input file (channel widths)\n"
                   "      expected: value 2 of the NTIMMAX = 3 values after the \"=\" (a real number, ms)\n" +
          empty_field + "character 18 of the line)\n");
  f = z_line(1);
  f.records[0] = "0,,100,100,0 0 0 100 100 0 0 0 0 10 50 0 Z 3 1 2 3";
  add("EmptyGeometryField", f.text(), Stream::Err,
      read_error + "7 of the input file (data record)\n"
                   "      expected: field 2 (LV2X), a real number\n" +
          empty_field + "character 3 of the line)\n");
  f = z_line(1);
  f.records[0] = record('Z', 10, ", ,3 1 2 3");
  add("EmptyFieldAfterTheFlag", f.text(), Stream::Err,
      "      expected: the number of channels NCH after the component flag Z (an integer)\n" +
          empty_field + "character 48 of the line)\n");
  f = z_line(1);
  f.records[0] = record('Z', 10, "3 100,,50 2.5");
  add("EmptyChannelValue", f.text(), Stream::Err,
      "      expected: channel value CH2 of NCH = 3 (a real number)\n" + empty_field +
          "character 52 of the line)\n");
  f = z_line(1);
  f.widths = "WIDTHS= 0.1 x 0.2";
  add("WidthNotANumber", f.text(), Stream::Err, read_error + "5 of the input file (channel widths)");
  add("EmptyParameterValue", z_line(1).param("ITMAX=20", "ITMAX=,20").text(), Stream::Err,
      read_error + "3 of the input file (parameter record)\n"
                   "      expected: an integer value for keyword ITMAX, written right after its "
                   "separator (e.g. ITMAX=2)\n"
                   "      found   : a comma where the value should start\n");
  add("ParameterValueNotAnInteger", z_line(1).param("ITMAX=20", "ITMAX=20.0").text(), Stream::Err,
      read_error + "3 of the input file (parameter record)");
  add("WholeFileBinaryGarbage", binary_garbage(), Stream::Err,
      read_error + "1 of the input file (comment line)\n"
                   "      expected: a line of text\n"
                   "      found   : binary data (NUL bytes)\n");
  add("GarbageWithoutNulBytes", binary_garbage(false), Stream::Out,
      "      Cannot find NTIMMAX\n");
  f = z_line(1);
  f.records.push_back(record('Z', 20, "3 " + binary_garbage().substr(0, 300)));
  add("GarbageInADataRecord", f.text(), Stream::Err,
      read_error + "8 of the input file (data record)");
  f = z_line(1);
  f.records.push_back(record('Z', 20, "3 1 2 3") + std::string(1, '\0'));
  add("NulByteAfterAValidRecord", f.text(), Stream::Err,
      read_error + "8 of the input file (data record)\n"
                   "      expected: a line of text\n");
  f = z_line(1);
  f.records.push_back(record('Z', 20, "3 1 2 \x80\xff"));
  add("HighBytesInAValue", f.text(), Stream::Err,
      "      expected: channel value CH3 of NCH = 3 (a real number)\n");
  // Only the start of the file loses a byte-order mark: at the start of a
  // later line the bytes are text, and no number.
  f = z_line(1);
  f.records[0] = "\xEF\xBB\xBF" + record('Z', 10, "3 1 2 3");
  add("ByteOrderMarkStartingADataRecord", f.text(), Stream::Err,
      read_error + "7 of the input file (data record)\n"
                   "      expected: field 1 (LV1X), a real number\n");

  // Non-finite values never reach the processing.
  for (const char* token : {"NaN", "nan", "Inf", "-Infinity", "1e39"}) {
    f = z_line(1);
    f.records[0] = record('Z', 10, std::string("3 1 ") + token + " 3");
    v.push_back({"NonFiniteChannelValue", f.text(), Stream::Err,
                 "      expected: channel value CH2 of NCH = 3 (a real number)\n", 0, 1});
  }
  f = z_line(1);
  f.records[0] = "0 100 100 0 0 0 100 100 0 0 0 0 NaN 50 0 Z 3 1 2 3";
  add("NonFiniteReceiverPosition", f.text(), Stream::Err, "field 13 (RXX)");
  f = z_line(1);
  f.times = "TIMES= 0.1 inf 0.4";
  add("NonFiniteChannelTime", f.text(), Stream::Err, read_error + "4 of the input file");
  f = z_line(1);
  f.param("IMODE=2", "IMODE=3").param("IDAT=-1", "IDAT=-2");
  f.params += " DEC=1 INC=2 AMB=3";
  f.header = replaced(kHeader, "NCH", "NCH TXI V_P");
  f.records = {record('Z', 10, "3 1e400 1 1 2 3")};
  add("NonFiniteTransmitterCurrent", f.text(), Stream::Err,
      "      expected: the transmitter current TXI after NCH (a real number)\n");

  // Values beyond the range of the type they are read into.  A channel value
  // below the single-precision range is a missing reading, as every station
  // value below -1.0e29 is, and the run goes on; any other such value is a
  // read error that says the value is out of range.
  for (const char* token : {"-1e39", "-1e400", "-1.0E+40"}) {
    f = z_line(1);
    f.records[0] = record('Z', 10, std::string("3 1 ") + token + " 3");
    v.push_back({"ChannelValueBelowTheSingleRangeIsMissing", f.text(), Stream::Out,
                 " stations read: Z-component =           1\n", 0, 0});
  }
  f = z_line(1);
  f.records[0] = record('Z', 10, "3 1 1e-50 3");
  add("ChannelValueThatUnderflowsIsRead", f.text(), Stream::Out,
      " stations read: Z-component =           1\n", 0, 0);
  const std::string beyond_single =
      " (out of range of single precision: magnitude above 3.4E+38)\n";
  const std::string beyond_double =
      " (out of range of double precision: magnitude above 1.8E+308)\n";
  f = z_line(1);
  f.records.push_back(record('Z', 20, "3 1 1e39 3"));
  add("ChannelValueAboveTheSingleRange", f.text(), Stream::Err,
      read_error + "8 of the input file (data record)\n"
                   "      expected: channel value CH2 of NCH = 3 (a real number)\n"
                   "      found   : \"1e39\"" + beyond_single);
  f = z_line(1);
  f.times = "TIMES= 0.1 1e39 0.4";
  add("ChannelTimeOutOfRange", f.text(), Stream::Err,
      read_error + "4 of the input file (channel times)\n"
                   "      expected: value 2 of the NTIMMAX = 3 values after the \"=\" (a real number, ms)\n"
                   "      found   : \"1e39\"" + beyond_single);
  f = z_line(1);
  f.widths = "WIDTHS= 0.05 0.1 -1e39";  // not a station value: no missing reading
  add("ChannelWidthBelowTheSingleRange", f.text(), Stream::Err,
      read_error + "5 of the input file (channel widths)\n"
                   "      expected: value 3 of the NTIMMAX = 3 values after the \"=\" (a real number, ms)\n"
                   "      found   : \"-1e39\"" + beyond_single);
  f = z_line(1);
  f.records[0] = "0 100 100 0 0 0 100 100 0 0 0 0 -1e39 50 0 Z 3 1 2 3";
  add("ReceiverCoordinateBelowTheSingleRange", f.text(), Stream::Err,
      read_error + "7 of the input file (data record)\n"
                   "      expected: field 13 (RXX), a real number\n"
                   "      found   : \"-1e39\"" + beyond_single);
  f = z_line(1);
  f.records[0] = "0 100 100 0 0 0 100 100 1e400 0 0 0 10 50 0 Z 3 1 2 3";
  add("LoopVertexAboveTheSingleRange", f.text(), Stream::Err,
      "      expected: field 9 (LV1Z), a real number\n"
      "      found   : \"1e400\"" + beyond_single);
  f = z_line(1);
  f.param("IMODE=2", "IMODE=3").param("IDAT=-1", "IDAT=-2");
  f.params += " DEC=1 INC=2 AMB=3";
  f.header = replaced(kHeader, "NCH", "NCH TXI V_P");
  f.records = {record('Z', 10, "3 1 -1e39 1 2 3")};
  add("VpBelowTheSingleRange", f.text(), Stream::Err,
      "      expected: the value V_P after TXI (a real number)\n"
      "      found   : \"-1e39\"" + beyond_single);
  f.records = {record('Z', 10, "3 1e400 1 1 2 3")};
  add("TransmitterCurrentAboveTheDoubleRange", f.text(), Stream::Err,
      "      expected: the transmitter current TXI after NCH (a real number)\n"
      "      found   : \"1e400\"" + beyond_double);
  f = z_line(0);
  f.param("NTIMMAX=3", "NTIMMAX=4").param("IMODE=2", "IMODE=5").param("IDAT=-1", "IDAT=2");
  f.times = "T= 4 3 2 1";
  f.widths = "W= 1 1 1 1";
  f.header = replaced(kHeader, "NCH", "NCH HTOTAL HSENSOR");
  f.records = {record('Z', 10, "4 -1e400 1 1 2 3 4")};
  add("TotalFieldBelowTheDoubleRange", f.text(), Stream::Err,
      "      expected: the total field HTOTAL after NCH (a real number)\n"
      "      found   : \"-1e400\"" + beyond_double);
  add("ParameterAboveTheSingleRange", z_line(1).param("RXAREA=100", "RXAREA=1e39").text(),
      Stream::Err,
      read_error + "3 of the input file (parameter record)\n"
                   "      expected: a real value for keyword RXAREA, written right after its "
                   "separator (e.g. RXAREA=1.5)\n"
                   "      found   : \"1E39\"" + beyond_single);
  add("ParameterBelowTheSingleRange", z_line(1).param("CUTOFF=0.03125", "CUTOFF=-1e39").text(),
      Stream::Err, "      found   : \"-1E39\"" + beyond_single);
  return v;
}

class MalformedInput : public ::testing::TestWithParam<BadCase> {};

TEST_P(MalformedInput, EndsCleanly) {
  const BadCase& c = GetParam();
  TempDir dir;
  const ChildRun run = run_in_child(dir.path(), [&] {
    auto d = std::make_unique<LineData>();
    std::istringstream in(c.text);
    StandaloneErrorReport report;  // report files in the child's directory
    READINPUTDATA(in, *d, report);
  });
  EXPECT_EQ(run.signal, 0) << "the reader crashed or hung";
  EXPECT_EQ(run.exit_status, c.exit_status) << run.out << run.err;
  const std::string& stream = c.stream == Stream::Out ? run.out : run.err;
  EXPECT_NE(stream.find(c.fragment), std::string::npos)
      << "expected:\n" << c.fragment << "\nstdout:\n" << run.out << "\nstderr:\n" << run.err;
  if (c.report_code == 0) {
    EXPECT_FALSE(file_exists(dir.file("VARN.ERR")));
    EXPECT_FALSE(file_exists(dir.file("VARN.INFO")));
  } else {
    const char* name = is_warning_code(c.report_code) ? "VARN.INFO" : "VARN.ERR";
    char code_line[32];
    std::snprintf(code_line, sizeof code_line, " %12d\n", c.report_code);
    EXPECT_EQ(read_file(dir.file(name)),
              code_line + std::string(ERRORSTRINGLIST(c.report_code)) + "\n");
  }
  // A read error is reported on its own: no report file, no pause prompt
  // after it; it ends with the abort line.
  if (c.stream == Stream::Err && c.fragment.find("READ ERROR") != std::string::npos) {
    EXPECT_NE(run.err.find("##### Varn ABORTED: input file cannot be read #####"),
              std::string::npos);
    EXPECT_EQ(run.out.find(test_support::pause_output()), std::string::npos) << "paused";
  }
}

INSTANTIATE_TEST_SUITE_P(Table, MalformedInput, ::testing::ValuesIn(bad_cases()),
                         [](const auto& info) {
                           return std::string(info.param.name) + "_" +
                                  std::to_string(info.index);
                         });

// ---------------------------------------------------------------------------
// The reader's own routines.

TEST(ReplaceCharacter, EveryOccurrenceAndEqualCharactersDoNothing) {
  std::string s = "a,b,,c";
  REPLACECHARACTER(s, ',', ' ');
  EXPECT_EQ(s, "a b  c");
  REPLACECHARACTER(s, ' ', ' ');  // would never end if it searched again
  EXPECT_EQ(s, "a b  c");
}

TEST(CheckColumHeader, TokensAreConsumedInOrder) {
  std::string header = "   LV1XTRA   LV2X  CH1";
  CHECKCOLUMHEADER("LV1X", header);
  EXPECT_EQ(header, "LV2X  CH1");
  CHECKCOLUMHEADER(std::string("LV2X") + std::string(96, ' '), header);  // blank-padded name
  EXPECT_EQ(header, "CH1");
  CHECKCOLUMHEADER("CH1", header);
  EXPECT_EQ(header, "");
}

struct CountCase {
  int IMODE, NSTNX, NSTNY, NSTNZ, NCX, NCY;
  int NSTN;
};

void PrintTo(const CountCase& c, std::ostream* os) {
  *os << "IMODE " << c.IMODE << " counts " << c.NSTNX << "," << c.NSTNY << "," << c.NSTNZ
      << " NCX " << c.NCX << " NCY " << c.NCY;
}

class ComponentCount : public ::testing::TestWithParam<CountCase> {};

TEST_P(ComponentCount, SetsNstn) {
  const CountCase c = GetParam();
  int NSTN = -1;
  CHECKCOMPONENTCOUNT(c.IMODE, NSTN, c.NSTNX, c.NSTNY, c.NSTNZ, c.NCX, c.NCY);
  EXPECT_EQ(NSTN, c.NSTN);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ComponentCount,
    ::testing::Values(CountCase{0, 10, 10, 10, 1, 1, 10}, CountCase{0, 0, 10, 10, 1, 1, 10},
                      CountCase{0, 5, 0, 5, 1, 0, 5}, CountCase{0, 0, 4, 4, 0, 1, 4},
                      CountCase{0, 7, 0, 0, 1, 0, 7},
                      // In-line: the horizontal component decides, whatever Z has.
                      CountCase{1, 6, 0, 2, 1, 0, 6}, CountCase{1, 0, 3, 9, 0, 1, 3},
                      CountCase{2, 9, 9, 4, 0, 0, 4}, CountCase{12, 0, 0, 1, 0, 0, 1}));

}  // namespace
}  // namespace varn::frontend
