// Result writer: whole main, column, flat and array-channel files against
// golden files, and the rules of the writer checked against hand-worked
// values.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <iostream>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/constants.hpp"
#include "base/internal_error.hpp"
#include "fortio/fortran_format.hpp"
#include "fortio/numbered_output.hpp"
#include "fortio/staged_files.hpp"
#include "frontend/shared/console.hpp"
#include "frontend/shared/line_data.hpp"
#include "frontend/shared/outputdata.hpp"
#include "frontend/shared/process_line.hpp"
#include "support/file_safety.hpp"
#include "support/frontend_support.hpp"
#include "support/writer_test_util.hpp"

namespace varn::frontend {
namespace {

namespace fs = std::filesystem;
using varn::test_support::expect_matches_golden;
using varn::test_support::lines_of;
using varn::test_support::read_file;
using varn::test_support::ScratchDir;
using varn::test_support::words_of;

// The version text as VARN_VERSIONCHAR returns it: 79 characters.
const std::string kVersionText = [] {
  std::string v = "VArn v5.50c (Mar 2022)";
  v.resize(VERSIONCHAR_LEN, ' ');
  return v;
}();

struct LineOptions {
  int IDAT = -1;
  int IMODE = 2;
  int ISURV = 1;
  int DEPTHRL = 0;
  int ISHARP = 0;
  int NUM_SPLIT = NUM_SPLIT_UNDEFINED;
};

// A line of four stations, 50 m apart along east and 5 m along north, with
// hand-set results.  Station 1 has five points, station 2 four (one of them
// rejected with SHARP_FILL), station 3 none, station 4 two.  Depths, times
// and elevations are binary fractions, so conversions are exact.
std::unique_ptr<LineData> sample_line(const LineOptions& o) {
  auto L = std::make_unique<LineData>();
  ControlParameters& p = L->par;
  p.NTIMMAX = 6;
  p.MAXARRAYCHAN = 0;
  p.OUTPUTFMT = 7;
  p.OUTPUTFMTFLAGS = {true, true, true};
  p.ISURV = o.ISURV;
  p.RXAREA = 100.0f;
  p.PCERR = 5.0f;
  p.PERT = 0.5f;
  p.TOL = 1.0e-4f;
  p.CUTOFF = 0.001f;
  p.ITMAX = 20;
  p.SIG_ST = 0.01f;
  p.INST = 0;
  p.NOPULS = 1;
  p.OFFTIM = 0.0f;
  p.ISHARP = o.ISHARP;
  p.NUM_SPLIT = o.NUM_SPLIT;
  p.IDAT = o.IDAT;
  p.IMODE = o.IMODE;
  p.IEDIT = 1;
  p.RON = 0.1f;
  p.ROFF = 0.25f;
  p.TXTURNS = 1;
  p.RXTURNS = 1;
  p.NCX = 0;
  p.NCY = 0;
  if (o.IMODE == 3) {
    p.DEC = 11.5f;
    p.INC = -65.25f;
    p.AMB = 58000.0f;
  }
  p.DEPTHRL = o.DEPTHRL;
  L->MINDELTA.fill(0.1f);
  L->HEADERCOMMENT = "Synthetic line for the writer tests   ";
  L->NSTN = 4;
  L->LINEDIR = 1;
  L->TSHIFT = 0.125f;

  const std::vector<std::vector<float>> cond = {
      {12.5f, 25.0f, 40.0f, 8.0f, 2.25f}, {15.0f, SHARP_FILL, 30.0f, 45.0f}, {}, {50.0f, 60.0f}};
  const std::vector<std::vector<float>> dep = {
      {10.25f, 22.5f, 41.0f, 70.75f, 120.0f}, {12.0f, 20.0f, 33.5f, 64.0f}, {}, {8.0f, 16.0f}};
  const float times[] = {0.125f, 0.25f, 0.5f, 1.0f, 2.0f, 4.0f};
  const float signal[] = {1234.5f, 345.25f, 60.125f, 7.5f, 0.0625f, 0.015625f};
  for (int st = 1; st <= 4; ++st) {
    L->COORDEN(st, 1) = 5000.0f + 50.0f * static_cast<float>(st - 1);
    L->COORDEN(st, 2) = 7000.0f + 5.0f * static_cast<float>(st - 1);
    L->MIDPT(st, 1) = L->COORDEN(st, 1) - 100.0f;
    L->MIDPT(st, 2) = L->COORDEN(st, 2) + 25.0f;
    L->RXZ(st) = 300.5f + static_cast<float>(st);
    const auto& c = cond[st - 1];
    L->NTOT_OUT(st) = static_cast<int>(c.size());
    for (int k = 1; k <= static_cast<int>(c.size()); ++k) {
      L->COND_OUT(st, k) = c[k - 1];
      L->DEP_OUT(st, k) = dep[st - 1][k - 1];
      L->TIM_OUT(st, k) = times[k - 1] + L->TSHIFT;
    }
    for (int k = 1; k <= 6; ++k) {
      L->VZ_DATA(st, k) = signal[k - 1] * static_cast<float>(st);
      L->VX_DATA(st, k) = -0.5f * signal[k - 1] * static_cast<float>(st);
    }
  }
  return L;
}

// C-sharpened variant: trailers after the last point of every station.
// Station 1: trailer index 1, 3 passes, deepest point at the 10000 mS/m
// ceiling; station 2: 20 passes (no solution); station 3: no points, trailer
// at its first entry with 2 passes; station 4: 0 passes.
std::unique_ptr<LineData> sharpened_line(int NUM_SPLIT, int DEPTHRL = 0) {
  auto L = sample_line({.DEPTHRL = DEPTHRL, .ISHARP = 2, .NUM_SPLIT = NUM_SPLIT});
  L->COND_OUT(1, 5) = 10000.0f;
  const float trailer[4][2] = {{1.0f, 3.0f}, {1.0f, 20.0f}, {1.0f, 2.0f}, {1.0f, 0.0f}};
  for (int st = 1; st <= 4; ++st) {
    const int at = L->NTOT_OUT(st) + 1;
    L->COND_OUT(st, at) = trailer[st - 1][0];
    L->DEP_OUT(st, at) = trailer[st - 1][1];
  }
  return L;
}

struct Written {
  int status = 0;
  std::string main, cdi, fla, arr;
  bool main_exists = false, cdi_exists = false, fla_exists = false, arr_exists = false;
};

// Opens the four output units in a scratch directory, runs OUTPUTDATA with a
// fixed clock and build stamp, and collects the files.
Written write_outputs(LineData& L, const ScratchDir& dir,
                      std::string_view input_name = "LINE100.TXT",
                      WriterVariant variant = WriterVariant::Standalone) {
  const std::string out = dir / "out.xyz";
  EXPECT_TRUE(fortio::open_unit(21, out));
  EXPECT_TRUE(fortio::open_unit(22, out + ".FLA"));
  EXPECT_TRUE(fortio::open_unit(23, out + ".ARR"));
  EXPECT_TRUE(fortio::open_unit(20, out + ".CDI"));
  const OutputContext ctx{.version_text = kVersionText,
                          .USERFILENAME = input_name,
                          .COMPILEDATECHAR = "Mar  4 2022",
                          .COMPILETIMECHAR = "16:25:36",
                          .run_stamp = {"20240131", "235958.125"},
                          .variant = variant};
  Written w;
  w.status = OUTPUTDATA(L, plan_for(L.par), ctx);
  fortio::close_all_units();
  w.main_exists = fs::exists(out);
  w.cdi_exists = fs::exists(out + ".CDI");
  w.fla_exists = fs::exists(out + ".FLA");
  w.arr_exists = fs::exists(out + ".ARR");
  w.main = read_file(out);
  w.cdi = read_file(out + ".CDI");
  w.fla = read_file(out + ".FLA");
  w.arr = read_file(out + ".ARR");
  return w;
}

// --- Whole files against golden files ------------------------------------------

struct GoldenCase {
  const char* name;
  LineOptions options;
  const char* what;
};

void PrintTo(const GoldenCase& c, std::ostream* os) { *os << c.name << " (" << c.what << ")"; }

class OutputGolden : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(OutputGolden, MainAndColumnFilesMatch) {
  ScratchDir dir;
  auto L = sample_line(GetParam().options);
  const Written w = write_outputs(*L, dir);
  ASSERT_EQ(w.status, 0);
  expect_matches_golden(w.main, std::string(GetParam().name) + ".xyz");
  expect_matches_golden(w.cdi, std::string(GetParam().name) + ".xyz.CDI");
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, OutputGolden,
    ::testing::Values(
        GoldenCase{"dbdt_depth", {.IDAT = -1}, "uV_per_A unit word, depths"},
        GoldenCase{"bfield_rl", {.IDAT = -2, .ISURV = 2, .DEPTHRL = 1}, "pT_per_A, elevations"},
        GoldenCase{"quasib", {.IDAT = -3, .IMODE = 20}, "pT_per_A for quasi-B"},
        GoldenCase{"ppm_inline", {.IDAT = 1, .IMODE = 1}, "signal_ppm, X signal column"},
        GoldenCase{"midpoints", {.IDAT = -1, .ISURV = 3}, "column file plots at midpoints"},
        GoldenCase{"samson",
                   {.IDAT = -2, .IMODE = 3},
                   "DEC, INC and AMB header lines"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OutputGoldenSharpened, MainAndColumnFilesMatch) {
  ScratchDir dir;
  auto L = sharpened_line(/*NUM_SPLIT=*/2);
  const Written w = write_outputs(*L, dir);
  ASSERT_EQ(w.status, 0);
  expect_matches_golden(w.main, "csharp.xyz");
  expect_matches_golden(w.cdi, "csharp.xyz.CDI");
}

// --- Header and labels -----------------------------------------------------------

TEST(OutputHeader, GeneralHeaderLines) {
  ScratchDir dir;
  auto L = sample_line({});
  const auto lines = lines_of(write_outputs(*L, dir).main);
  ASSERT_GT(lines.size(), 33u);
  EXPECT_EQ(lines[0], "/ VArn v5.50c (Mar 2022)(via Maxwell)");
  EXPECT_EQ(lines[1], "/ Build date and time : Mar  4 2022, 16:25:36");
  EXPECT_EQ(lines[2], "/ Run date and time : 20240131 235958.125");
  EXPECT_EQ(lines[3], "/ COMMENT: Synthetic line for the writer tests");
  EXPECT_EQ(lines[4], "/ Processing parameters used;");
  // Label of 14 characters, then the value field (I10, F15.4, F15.10).
  EXPECT_EQ(lines[5], "/ ISURV       " "         1");
  EXPECT_EQ(lines[6], "/ RXAREA      " "       100.0000");
  EXPECT_EQ(lines[9], "/ TOL         " "   0.0001000000");
  EXPECT_EQ(lines[18], "/ NUM_SPLIT   " "   -999999");
  EXPECT_EQ(lines[27], "/ MAXARRAYCHAN" "         0");
  EXPECT_EQ(lines[31], "/ DEPTHRL     " "         0");
  // Without IMODE 3 the parameter list ends with DEPTHRL.
  EXPECT_EQ(lines[32], "/ ------------------------------------------------");
}

TEST(OutputHeader, SamsonAddsAmbientFieldLines) {
  ScratchDir dir;
  auto L = sample_line({.IDAT = -2, .IMODE = 3});
  const auto lines = lines_of(write_outputs(*L, dir).main);
  ASSERT_GT(lines.size(), 35u);
  // Labels of 12 characters, then F15.4.
  EXPECT_EQ(lines[32], "/ DEC       " "        11.5000");
  EXPECT_EQ(lines[33], "/ INC       " "       -65.2500");
  EXPECT_EQ(lines[34], "/ AMB       " "     58000.0000");
}

struct StemCase {
  const char* name;
  const char* stem;
};

void PrintTo(const StemCase& c, std::ostream* os) { *os << '"' << c.name << '"'; }

class StationLabelStem : public ::testing::TestWithParam<StemCase> {};

TEST_P(StationLabelStem, FromInputName) {
  EXPECT_EQ(station_label_stem(GetParam().name), GetParam().stem);
}

INSTANTIATE_TEST_SUITE_P(
    Names, StationLabelStem,
    ::testing::Values(StemCase{"LINE100.TXT", "LINE100"},
                      StemCase{"C:\\DATA\\L100.txt", "C__DATA_L100"},
                      // Only the last path component names the stations.
                      StemCase{"../data/L7.txt", "L7"},
                      StemCase{"../examples/example_line.txt", "example_line"},
                      StemCase{"./out.xyz", "out"},
                      StemCase{"/data/v2.1/line 9.txt", "line_9"},
                      StemCase{"/tmp/run 7/x.txt", "x"},
                      StemCase{"LINE100", ""},         // no '.' at all
                      StemCase{"data.v2/LINE100", ""},
                      StemCase{".hidden.txt", ""},     // first '.' is the first character
                      StemCase{"dir/.hidden.txt", ""},
                      StemCase{"my line-2.v1.txt", "my_line_2"},
                      StemCase{"ab  .txt", "ab"}));    // trailing blanks are padding

TEST(StationLabel, NumberInFiveDigits) {
  EXPECT_EQ(station_label("LINE100", 7), "Line _LINE100_00007");
  EXPECT_EQ(station_label("", 1), "Line __00001");
  EXPECT_EQ(station_label("L", 1000), "Line _L_01000");
}

TEST(StationLabel, LongStemKeepsTheStationNumber) {
  const std::string stem(400, 'A');
  const std::string label = station_label(stem, 7);
  EXPECT_EQ(label.size(), 128u);
  EXPECT_EQ(label.substr(label.size() - 6), "_00007");
  EXPECT_NE(station_label(stem, 7), station_label(stem, 8));
}

TEST(StationLabel, LongFoldersDoNotReachTheHeaders) {
  ScratchDir dir;
  auto L = sample_line({});
  const auto lines =
      lines_of(write_outputs(*L, dir, std::string(300, 'p') + "/v1.2/LINE100.TXT").main);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Line _LINE100_00004"), lines.end());
}

TEST(StationLabel, LongInputNameGivesDistinctHeaders) {
  ScratchDir dir;
  auto L = sample_line({});
  const std::string name = "data/" + std::string(300, 'p') + ".TXT";
  const auto lines = lines_of(write_outputs(*L, dir, name).main);
  std::vector<std::string> headers;
  for (const auto& line : lines) {
    if (line.rfind("Line _", 0) == 0) headers.push_back(line);
  }
  ASSERT_EQ(headers.size(), 4u);
  for (int st = 1; st <= 4; ++st) {
    EXPECT_EQ(headers[st - 1].size(), 128u);
    EXPECT_EQ(headers[st - 1].substr(122), "_0000" + std::to_string(st));
  }
}

// --- No solution, selection of files -------------------------------------------

TEST(OutputFiles, NoStationsReportsNoSolutions) {
  ScratchDir dir;
  auto L = sample_line({});
  L->NSTN = 0;
  const Written w = write_outputs(*L, dir);
  EXPECT_EQ(w.status, IERR_NO_SOLUTIONS);
  // The general header only: 5 lines and 27 parameter lines.
  EXPECT_EQ(lines_of(w.main).size(), 32u);
  EXPECT_TRUE(w.cdi_exists);
  EXPECT_EQ(w.cdi, "");
  EXPECT_FALSE(w.fla_exists);
  EXPECT_FALSE(w.arr_exists);
}

TEST(OutputFiles, NoPointsAtAnyStationReportsNoSolutions) {
  ScratchDir dir;
  auto L = sample_line({});
  for (int st = 1; st <= 4; ++st) L->NTOT_OUT(st) = 0;
  L->par.OUTPUTFMTFLAGS = {false, false, false};
  const Written w = write_outputs(*L, dir);
  EXPECT_EQ(w.status, IERR_NO_SOLUTIONS);
  // Not deleted although not selected: it holds the header for the user.
  EXPECT_TRUE(w.main_exists);
  EXPECT_EQ(lines_of(w.main).size(), 32u);
}

TEST(OutputFiles, OutputFormatSelectsTheFilesAndDeletesTheOthers) {
  struct Case {
    std::array<bool, 3> flags;  // main file, ".FLA", ".ARR"
  };
  for (const Case& c : {Case{{false, true, true}}, Case{{true, false, false}},
                        Case{{false, true, false}}, Case{{false, false, true}}}) {
    ScratchDir dir;
    auto L = sample_line({});
    L->NCHMAX = 6;
    L->par.OUTPUTFMTFLAGS = c.flags;
    const Written w = write_outputs(*L, dir);
    const std::string which = std::to_string(c.flags[0]) + std::to_string(c.flags[1]) +
                              std::to_string(c.flags[2]);
    EXPECT_EQ(w.status, 0) << which;
    EXPECT_TRUE(w.cdi_exists) << which;
    EXPECT_EQ(w.main_exists, c.flags[0]) << which;
    EXPECT_EQ(w.fla_exists, c.flags[1]) << which;
    EXPECT_EQ(w.arr_exists, c.flags[2]) << which;
    // A selected file is never left empty.
    EXPECT_EQ(!w.fla.empty(), c.flags[1]) << which;
    EXPECT_EQ(!w.arr.empty(), c.flags[2]) << which;
  }
}

// --- Conversions in place and the columns they feed ------------------------------

// Rows of the column file as words (header excluded).
std::vector<std::vector<std::string>> cdi_rows(const std::string& cdi) {
  std::vector<std::vector<std::string>> rows;
  const auto lines = lines_of(cdi);
  for (std::size_t i = 1; i < lines.size(); ++i) rows.push_back(words_of(lines[i]));
  return rows;
}

// Data lines of the main file as words, per station.
std::vector<std::vector<std::vector<std::string>>> main_rows(const std::string& main) {
  std::vector<std::vector<std::vector<std::string>>> stations;
  for (const auto& line : lines_of(main)) {
    if (line.rfind("Line _", 0) == 0) {
      stations.emplace_back();
    } else if (!stations.empty()) {
      stations.back().push_back(words_of(line));
    }
  }
  return stations;
}

TEST(OutputConversions, TimeShiftIsTakenBack) {
  ScratchDir dir;
  auto L = sample_line({});
  const float before = L->TIM_OUT(1, 3);
  const Written w = write_outputs(*L, dir);
  EXPECT_EQ(L->TIM_OUT(1, 3), before - 0.125f);
  const auto rows = cdi_rows(w.cdi);
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0][7], "0.125");  // TIME of station 1 point 1 in F12.3
}

TEST(OutputConversions, ColumnFileIsTheSameWithDepthsOrElevations) {
  // The column file always shows depth below the receiver and its RL;
  // DEPTHRL only changes what the main file's second column shows.
  ScratchDir dir0, dir1;
  auto L0 = sample_line({.DEPTHRL = 0});
  auto L1 = sample_line({.DEPTHRL = 1});
  const Written w0 = write_outputs(*L0, dir0);
  const Written w1 = write_outputs(*L1, dir1);
  EXPECT_EQ(w0.cdi, w1.cdi);
  const auto m0 = main_rows(w0.main), m1 = main_rows(w1.main);
  ASSERT_EQ(m0.size(), 4u);
  ASSERT_EQ(m1.size(), 4u);
  // Station 1 point 1: depth 10.25 below a receiver at 301.5 m.
  EXPECT_EQ(std::stof(m0[0][0][1]), -10.25f);
  EXPECT_EQ(std::stof(m1[0][0][1]), 301.5f - 10.25f);
  EXPECT_NE(w1.main.find("/  Position       RL       Conduct_mS_per_m"), std::string::npos);
  EXPECT_NE(w0.main.find("/  Position       Depth    Conduct_mS_per_m"), std::string::npos);
}

TEST(OutputRows, NegativeConductivitiesAreLeftOutButCounted) {
  ScratchDir dir;
  auto L = sample_line({});
  const Written w = write_outputs(*L, dir);
  const auto m = main_rows(w.main);
  ASSERT_EQ(m.size(), 4u);
  EXPECT_EQ(m[0].size(), 5u);
  ASSERT_EQ(m[1].size(), 3u);  // four points, one rejected
  EXPECT_EQ(m[1][0][6], "4");  // the count column still shows n
  EXPECT_EQ(m[2].size(), 0u);  // no points: header only
  EXPECT_EQ(m[3].size(), 2u);
  EXPECT_EQ(cdi_rows(w.cdi).size(), 5u + 3u + 2u);
}

TEST(OutputRows, PositionColumnFollowsLineDirection) {
  for (int LINEDIR : {0, 1, 2}) {
    ScratchDir dir;
    auto L = sample_line({});
    L->LINEDIR = LINEDIR;
    const auto m = main_rows(write_outputs(*L, dir).main);
    ASSERT_EQ(m.size(), 4u);
    // Station 2: east 5050, north 7005.  An undetermined direction (0) uses
    // the east coordinate.
    const float expected = LINEDIR == 2 ? 7005.0f : 5050.0f;
    EXPECT_EQ(std::stof(m[1][0][0]), expected) << "LINEDIR " << LINEDIR;
  }
}

TEST(OutputRows, DistanceFromFirstStation) {
  ScratchDir dir;
  auto L = sample_line({.ISURV = 3});
  const Written w = write_outputs(*L, dir);
  const auto rows = cdi_rows(w.cdi);
  // Station 4's first row: 150 m east and 15 m north of station 1, plotted
  // at its midpoint (ISURV 3) but measured between the stations.
  const auto& r = rows.back();
  EXPECT_EQ(r[1], "5050.00");
  EXPECT_EQ(r[2], "7040.00");
  EXPECT_EQ(r[3], "150.75");  // sqrt(150^2 + 15^2) = 150.748
}

// --- C-sharpened results -----------------------------------------------------------

TEST(OutputSharpened, MidLayerDepthsAndCap) {
  ScratchDir dir;
  auto L = sharpened_line(/*NUM_SPLIT=*/0);
  const Written w = write_outputs(*L, dir);
  // Station 1 bottoms 10.25, 22.5, 41, 70.75, 120 (the last at the ceiling,
  // dropped): middles 5.125, 16.375, 31.75, 55.875.
  EXPECT_EQ(L->COND_OUT(1, 5), SHARP_FILL);
  const float expected[] = {5.125f, 16.375f, 31.75f, 55.875f};
  for (int k = 1; k <= 4; ++k) EXPECT_EQ(L->DEP_OUT(1, k), expected[k - 1]) << k;
  const auto rows = cdi_rows(w.cdi);
  ASSERT_EQ(rows.size(), 4u);  // stations 2 (20 passes), 3 (none), 4 (0 passes): no rows
  EXPECT_EQ(rows[0][4], "-5.13");   // F12.2 of -5.125: half away from zero
  EXPECT_EQ(rows[3][4], "-55.88");
  EXPECT_EQ(rows[0][10], "3");      // ITERCS: the trailer pass count
}

TEST(OutputSharpened, MidLayerDepthsSkipRejectedPoints) {
  ScratchDir dir;
  auto L = sharpened_line(/*NUM_SPLIT=*/0);
  // Station 1: point 3 rejected, point 5 below the ceiling.
  L->COND_OUT(1, 3) = SHARP_FILL;
  L->COND_OUT(1, 5) = 9900.0f;  // 9900/10000 is not above 0.99 in single precision
  write_outputs(*L, dir);
  EXPECT_EQ(L->COND_OUT(1, 5), 9900.0f);
  EXPECT_EQ(L->DEP_OUT(1, 5), (120.0f + 70.75f) * 0.5f);
  EXPECT_EQ(L->DEP_OUT(1, 4), (70.75f + 22.5f) * 0.5f);
  EXPECT_EQ(L->DEP_OUT(1, 3), 41.0f);  // rejected: unchanged
  EXPECT_EQ(L->DEP_OUT(1, 2), (22.5f + 10.25f) * 0.5f);
  EXPECT_EQ(L->DEP_OUT(1, 1), 10.25f * 0.5f);
}

TEST(OutputSharpened, OnlyTheDeepestSolutionIsCapped) {
  ScratchDir dir;
  auto L = sharpened_line(/*NUM_SPLIT=*/0);
  L->COND_OUT(1, 2) = 20000.0f;  // above the ceiling, but not the deepest
  L->COND_OUT(1, 5) = SHARP_FILL;
  L->COND_OUT(1, 4) = 10000.0f;  // the deepest non-negative one
  write_outputs(*L, dir);
  EXPECT_EQ(L->COND_OUT(1, 4), SHARP_FILL);
  EXPECT_EQ(L->COND_OUT(1, 2), 20000.0f);
}

TEST(OutputSharpened, TimeIndexOfSplitTopLayer) {
  ScratchDir dir;
  auto L = sharpened_line(/*NUM_SPLIT=*/3);
  L->COND_OUT(1, 5) = 100.0f;              // no cap: five written points
  L->COND_OUT(1, L->NTOT_OUT(1) + 1) = 2;  // trailer index 2
  const Written w = write_outputs(*L, dir);
  const auto rows = cdi_rows(w.cdi);
  ASSERT_EQ(rows.size(), 5u);
  // Times 0.125, 0.25, 0.5, 1, 2 after the shift is taken back: the first
  // three written points take the time at the trailer index (2), the fourth
  // point k = 4 the time of k - 3 = 1, the fifth that of 2.
  const char* expected[] = {"0.250", "0.250", "0.250", "0.125", "0.250"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(rows[i][7], expected[i]) << i;
  const auto m = main_rows(w.main);
  ASSERT_EQ(m[0].size(), 5u);
  EXPECT_EQ(std::stof(m[0][3][3]), 0.125f);
  EXPECT_EQ(m[0][0][11], "3");  // ITERCS in the main file
}

TEST(OutputSharpened, TrailerWithoutAChannelUsesThePointsOwnTime) {
  // A sharpening that failed early leaves SHARP_FILL in the trailer: its
  // index names no channel, and its pass count (-999) is neither 0 nor 20.
  ScratchDir dir;
  auto L = sharpened_line(/*NUM_SPLIT=*/2);
  L->COND_OUT(1, 6) = SHARP_FILL;
  L->DEP_OUT(1, 6) = SHARP_FILL;
  const Written w = write_outputs(*L, dir);
  const auto rows = cdi_rows(w.cdi);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0][7], "0.125");
  EXPECT_EQ(rows[1][7], "0.250");
  EXPECT_EQ(rows[2][7], "0.125");  // k = 3, NUM_SPLIT 2: time of point 1
  EXPECT_EQ(rows[0][10], "-999");
}

TEST(OutputSharpened, TrailerThatIsNotANumberGivesNoSounding) {
  ScratchDir dir;
  auto L = sharpened_line(/*NUM_SPLIT=*/2);
  L->COND_OUT(1, 6) = std::nanf("");
  L->DEP_OUT(1, 6) = std::nanf("");
  const Written w = write_outputs(*L, dir);
  EXPECT_EQ(cdi_rows(w.cdi).size(), 0u);
}


// --- Flat and array-channel files ---------------------------------------------------

// Lines of an array-channel file: the three text lines, the numbering line,
// the names line and one row per station.
struct ArrayFile {
  std::string numbers, names;
  std::vector<std::string> rows;
};

ArrayFile array_file(const std::string& arr) {
  const auto lines = lines_of(arr);
  ArrayFile a;
  EXPECT_GE(lines.size(), 5u);
  if (lines.size() < 5) return a;
  EXPECT_EQ(lines[0], "/ --------------------------------------------");
  EXPECT_EQ(lines[1],
            "/ The format of this file is consistent with Geosoft ASCII import of ARRAY CHANNELs.");
  EXPECT_EQ(lines[2], "/ Data columns are;");
  a.numbers = lines[3];
  a.names = lines[4];
  a.rows.assign(lines.begin() + 5, lines.end());
  return a;
}

// The three arrays of a row, as words (an absent value is "*").
struct ArrayRow {
  std::vector<std::string> lead, depth, cond, time;
};

ArrayRow split_row(const std::string& row, int M) {
  const auto w = words_of(row);
  ArrayRow r;
  EXPECT_EQ(w.size(), static_cast<std::size_t>(5 + 3 * M)) << row;
  if (w.size() != static_cast<std::size_t>(5 + 3 * M)) return r;
  r.lead.assign(w.begin(), w.begin() + 5);
  r.depth.assign(w.begin() + 5, w.begin() + 5 + M);
  r.cond.assign(w.begin() + 5 + M, w.begin() + 5 + 2 * M);
  r.time.assign(w.begin() + 5 + 2 * M, w.end());
  return r;
}

struct FlatGoldenCase {
  const char* name;
  std::unique_ptr<LineData> (*make)();
  WriterVariant variant;
  const char* what;
};

void PrintTo(const FlatGoldenCase& c, std::ostream* os) { *os << c.name << " (" << c.what << ")"; }

class FlatAndArrayGolden : public ::testing::TestWithParam<FlatGoldenCase> {};

TEST_P(FlatAndArrayGolden, FilesMatch) {
  ScratchDir dir;
  auto L = GetParam().make();
  const Written w = write_outputs(*L, dir, "LINE100.TXT", GetParam().variant);
  ASSERT_EQ(w.status, 0);
  expect_matches_golden(w.fla, std::string(GetParam().name) + ".xyz.FLA");
  expect_matches_golden(w.arr, std::string(GetParam().name) + ".xyz.ARR");
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, FlatAndArrayGolden,
    ::testing::Values(
        FlatGoldenCase{"arrays_auto",
                       [] {
                         auto L = sample_line({});
                         L->NCHMAX = 6;  // MAXARRAYCHAN 0: one column per channel
                         return L;
                       },
                       WriterVariant::Standalone, "MAXARRAYCHAN 0, depths"},
        FlatGoldenCase{"arrays_rl_midpoints_m3",
                       [] {
                         auto L = sample_line({.ISURV = 3, .DEPTHRL = 1});
                         L->NCHMAX = 6;
                         L->par.MAXARRAYCHAN = 3;  // station 1 has 5 points: the first 3
                         L->par.OUTPUTFMT = 6;
                         L->par.OUTPUTFMTFLAGS = {false, true, true};
                         return L;
                       },
                       WriterVariant::Standalone, "elevations, midpoints, fewer columns"},
        FlatGoldenCase{"arrays_csharp",
                       [] {
                         auto L = sharpened_line(/*NUM_SPLIT=*/2);
                         L->NCHMAX = 8;
                         L->par.MAXARRAYCHAN = 7;
                         return L;
                       },
                       WriterVariant::Standalone, "C-sharpened, trailers, time index"},
        FlatGoldenCase{"arrays_interface",
                       [] {
                         auto L = sharpened_line(/*NUM_SPLIT=*/2, /*DEPTHRL=*/1);
                         L->par.ISURV = 3;
                         L->NCHMAX = 8;
                         return L;
                       },
                       WriterVariant::Interface, "interface program's flat file"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ArrayFile, ColumnCount) {
  struct Case {
    int MAXARRAYCHAN, NCHMAX, M;
  };
  const Case cases[] = {
      {0, 12, 12},                 // 0: one column per channel of the longest decay
      {-5, 12, 12},                // a negative count counts as 0
      {std::numeric_limits<int>::min(), 3, 3},
      {4, 12, 4},                  // as asked
      {1500, 12, kMaxArrayColumns},  // capped
      {0, 1200, kMaxArrayColumns},
      {0, 0, 0},
      {0, -2, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(array_columns(c.MAXARRAYCHAN, c.NCHMAX), c.M) << c.MAXARRAYCHAN << " " << c.NCHMAX;
  }
}

TEST(ArrayFile, TwelveColumnsForTwelveChannels) {
  ScratchDir dir;
  auto L = sample_line({});
  L->NCHMAX = 12;
  const Written w = write_outputs(*L, dir);
  EXPECT_EQ(L->par.MAXARRAYCHAN, 12) << "the caller's variable holds the columns used";
  const ArrayFile a = array_file(w.arr);
  // Columns 6..17 depth (I11), 18..29 conductivity (I9), 30..41 time (I13).
  EXPECT_EQ(a.numbers.size(), 59u + 12 * 11 + 12 * 9 + 12 * 13);
  EXPECT_EQ(a.numbers.substr(0, 59),
            "/         1           2           3           4           5");
  EXPECT_EQ(a.numbers.substr(59, 11), "          6");
  EXPECT_EQ(a.numbers.substr(59 + 12 * 11, 9), "       18");
  EXPECT_EQ(a.numbers.substr(a.numbers.size() - 13), "           41");
  EXPECT_EQ(a.names.substr(0, 59), "       EAST       NORTH    DISTANCE  midpoint_E  midpoint_N");
  EXPECT_EQ(a.names.substr(59, 22), "     Depth1     Depth2");
  EXPECT_EQ(a.names.substr(59 + 12 * 11, 18), "    Cond1    Cond2");
  EXPECT_EQ(a.names.substr(a.names.size() - 13), "       Time12");
  EXPECT_EQ(a.names.size(), a.numbers.size());

  // Stations 1, 2 and 4 have written points (station 2 one rejected); 3 none.
  ASSERT_EQ(a.rows.size(), 3u);
  const int written[] = {5, 3, 2};
  for (std::size_t r = 0; r < 3; ++r) {
    const std::string& row = a.rows[r];
    EXPECT_EQ(row.size(), 60u + 33u * 12u) << "a row with K < M ends with a place holder";
    const ArrayRow parts = split_row(row, 12);
    for (const auto* arr : {&parts.depth, &parts.cond, &parts.time}) {
      ASSERT_EQ(arr->size(), 12u);
      EXPECT_EQ(std::count(arr->begin(), arr->end(), "*"), 12 - written[r]) << row;
    }
    EXPECT_EQ(row.substr(row.size() - 13), "        *    ");
  }
  // Station 1: position, distance 0, midpoint; depths negative, in order.
  const ArrayRow s1 = split_row(a.rows[0], 12);
  EXPECT_EQ(s1.lead, (std::vector<std::string>{"5000.00", "7000.00", "0.00", "4900.00", "7025.00"}));
  EXPECT_EQ(s1.depth[0], "-10.25");
  EXPECT_EQ(s1.depth[4], "-120.00");
  EXPECT_EQ(s1.cond[0], "12.50");
  EXPECT_EQ(s1.time[0], "0.125000");  // G12.6, the half-ramp shift taken back
  // Station 2's rejected point is left out: its arrays close up.
  const ArrayRow s2 = split_row(a.rows[1], 12);
  EXPECT_EQ(s2.cond[0], "15.00");
  EXPECT_EQ(s2.cond[1], "30.00");
  EXPECT_EQ(s2.depth[1], "-33.50");
  EXPECT_EQ(s2.time[1], "0.500000");  // its own time, point 3
}

TEST(ArrayFile, FullRowEndsWithItsLastValue) {
  ScratchDir dir;
  auto L = sample_line({});
  L->par.MAXARRAYCHAN = 5;
  const Written w = write_outputs(*L, dir);
  const ArrayFile a = array_file(w.arr);
  ASSERT_EQ(a.rows.size(), 3u);
  const std::string& full = a.rows[0];  // five points, five columns
  EXPECT_EQ(full.size(), 60u + 33u * 5u - 1u);
  // G12.6 of 2.0 (the fifth time) in fixed form ends in four blanks, and the
  // separator after it is not written.
  EXPECT_EQ(full.substr(full.size() - 13), "  2.00000    ");
}

TEST(ArrayFile, MoreWrittenPointsThanColumnsGiveTheFirstOnes) {
  ScratchDir dir;
  auto L = sample_line({});
  L->par.MAXARRAYCHAN = 2;
  const Written w = write_outputs(*L, dir);
  const ArrayFile a = array_file(w.arr);
  ASSERT_EQ(a.rows.size(), 3u);
  const ArrayRow s1 = split_row(a.rows[0], 2);
  EXPECT_EQ(s1.depth, (std::vector<std::string>{"-10.25", "-22.50"}));
  EXPECT_EQ(s1.cond, (std::vector<std::string>{"12.50", "25.00"}));
  EXPECT_EQ(s1.time, (std::vector<std::string>{"0.125000", "0.250000"}));
  EXPECT_EQ(a.rows[0].size(), 60u + 33u * 2u - 1u);
}

TEST(ArrayFile, StationWithMorePointsThanTheLongestDecay) {
  // The soundings can carry more points than the culled channel count
  // (critical points are added): a station of 200 points on a line whose
  // NCHMAX is 6.
  ScratchDir dir;
  auto L = sample_line({});
  L->NCHMAX = 6;
  L->NTOT_OUT(4) = MAX_CHANNELS;
  for (int k = 1; k <= MAX_CHANNELS; ++k) {
    L->COND_OUT(4, k) = static_cast<float>(k);
    L->DEP_OUT(4, k) = 2.0f * static_cast<float>(k);
    L->TIM_OUT(4, k) = 0.125f + 0.0625f * static_cast<float>(k);
  }
  for (int M : {0, 250}) {
    L->par.MAXARRAYCHAN = M;
    auto copy = std::make_unique<LineData>(*L);
    const Written w = write_outputs(*copy, dir);
    const int columns = M == 0 ? 6 : 250;
    const ArrayFile a = array_file(w.arr);
    ASSERT_EQ(a.rows.size(), 3u);
    const ArrayRow s4 = split_row(a.rows[2], columns);
    ASSERT_EQ(s4.cond.size(), static_cast<std::size_t>(columns));
    const int K = std::min(columns, MAX_CHANNELS);
    // The last written point is point K of the station: conductivity K, depth 2K.
    EXPECT_EQ(s4.cond[static_cast<std::size_t>(K - 1)], words_of(fortio::F(K, 8, 2))[0]);
    EXPECT_EQ(s4.depth[static_cast<std::size_t>(K - 1)], words_of(fortio::F(-2.0 * K, 10, 2))[0]);
    EXPECT_EQ(std::count(s4.depth.begin(), s4.depth.end(), "*"), columns - K);
  }
}

TEST(ArrayFile, StationWithoutWrittenPointsGetsNoRow) {
  ScratchDir dir;
  auto L = sample_line({});
  L->NCHMAX = 6;
  L->COND_OUT(4, 1) = SHARP_FILL;  // station 4: both points rejected
  L->COND_OUT(4, 2) = -1.0f;
  const Written w = write_outputs(*L, dir);
  const ArrayFile a = array_file(w.arr);
  ASSERT_EQ(a.rows.size(), 2u);
  EXPECT_EQ(split_row(a.rows[1], 6).lead[0], "5050.00");
}

TEST(ArrayFile, NoColumnsAtAll) {
  // NCHMAX 0 and MAXARRAYCHAN 0: the rows hold the station alone.
  ScratchDir dir;
  auto L = sample_line({});
  const Written w = write_outputs(*L, dir);
  const ArrayFile a = array_file(w.arr);
  EXPECT_EQ(a.numbers, "/         1           2           3           4           5");
  EXPECT_EQ(a.names, "       EAST       NORTH    DISTANCE  midpoint_E  midpoint_N");
  ASSERT_EQ(a.rows.size(), 3u);
  EXPECT_EQ(a.rows[0], "    5000.00     7000.00        0.00     4900.00     7025.00");
}

TEST(ArrayFile, ManyColumnsKeepTheWholeNamesLine) {
  ScratchDir dir;
  auto L = sample_line({});
  L->par.MAXARRAYCHAN = 300;
  const Written w = write_outputs(*L, dir);
  const ArrayFile a = array_file(w.arr);
  EXPECT_EQ(a.names.size(), 59u + 300u * 33u);
  EXPECT_EQ(a.names.substr(a.names.size() - 13), "      Time300");
  EXPECT_EQ(a.numbers.substr(a.numbers.size() - 13), "          905");
  ASSERT_EQ(a.rows.size(), 3u);
  EXPECT_EQ(a.rows[0].size(), 60u + 33u * 300u);
}

TEST(ArrayFile, ValuesSitUnderTheirColumnNumbers) {
  ScratchDir dir;
  auto L = sample_line({.DEPTHRL = 1});
  L->par.MAXARRAYCHAN = 4;
  const Written w = write_outputs(*L, dir);
  const ArrayFile a = array_file(w.arr);
  ASSERT_EQ(a.rows.size(), 3u);
  const std::string& row = a.rows[0];
  EXPECT_EQ(a.names.substr(59, 11), "        RL1");
  // The last character of each depth and conductivity number is a digit of
  // the value below it.
  for (int col = 6; col <= 13; ++col) {
    const std::string number = std::to_string(col);
    std::size_t end = a.numbers.find(" " + number + " ");
    if (end == std::string::npos) end = a.numbers.rfind(" " + number);
    ASSERT_NE(end, std::string::npos) << col;
    end += number.size();  // index of the number's last digit
    ASSERT_LT(end, row.size());
    EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(row[end]))) << col << ": " << row;
    EXPECT_EQ(row[end + 1], ' ') << col;
  }
  // Elevations: RXZ 301.5 minus depth 10.25.
  EXPECT_EQ(split_row(row, 4).depth[0], "291.25");
}

TEST(FlatFile, StandaloneWritesEveryPointAtItsOwnTime) {
  ScratchDir dir;
  auto L = sharpened_line(/*NUM_SPLIT=*/2);
  L->par.ISURV = 3;
  const Written w = write_outputs(*L, dir);
  const auto lines = lines_of(w.fla);
  // 5 + 4 + 0 + 2 points: the capped point, the rejected point and the
  // stations with 20 and 0 passes included.
  ASSERT_EQ(lines.size(), 11u);
  const auto first = words_of(lines[0]);
  ASSERT_EQ(first.size(), 5u);
  EXPECT_EQ(std::stof(first[0]), 4900.0f);  // ISURV 3: the midpoint
  EXPECT_EQ(std::stof(first[1]), 7025.0f);
  EXPECT_EQ(std::stof(first[2]), -5.125f);  // mid-layer depth
  EXPECT_EQ(std::stof(first[4]), 0.125f);   // point 1's own time
  const auto capped = words_of(lines[4]);   // station 1 point 5, at the ceiling
  EXPECT_EQ(std::stof(capped[3]), SHARP_FILL);
  const auto rejected = words_of(lines[6]);  // station 2 point 2
  EXPECT_EQ(std::stof(rejected[3]), SHARP_FILL);
  EXPECT_EQ(std::stof(rejected[4]), 0.25f);
  const auto last = words_of(lines[10]);  // station 4 (0 passes), point 2
  EXPECT_EQ(std::stof(last[0]), 5050.0f);
  EXPECT_EQ(std::stof(last[2]), -16.0f);
  EXPECT_EQ(std::stof(last[4]), 0.25f);
}

TEST(FlatFile, InterfaceWritesTheFilteredPointsWithTheirMidpoints) {
  ScratchDir dir;
  auto L = sharpened_line(/*NUM_SPLIT=*/2, /*DEPTHRL=*/1);
  L->par.ISURV = 3;
  L->COND_OUT(1, 5) = 100.0f;  // below the ceiling: five written points
  const Written w = write_outputs(*L, dir, "LINE100.TXT", WriterVariant::Interface);
  const auto lines = lines_of(w.fla);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0],
            "/ East           North          RL          Conductivity        Time"
            "        midpoint_E    midpoint_N");
  EXPECT_EQ(lines[0].size(), 100u);
  // Station 1 only: 2 has 20 passes, 3 no points, 4 no passes.
  ASSERT_EQ(lines.size(), 1u + 5u);
  const auto p1 = words_of(lines[1]);
  ASSERT_EQ(p1.size(), 7u);
  EXPECT_EQ(std::stof(p1[0]), 5000.0f);  // the station, whatever ISURV holds
  EXPECT_EQ(std::stof(p1[1]), 7000.0f);
  EXPECT_EQ(std::stof(p1[2]), 301.5f - 5.125f);  // elevation of the mid-layer depth
  EXPECT_EQ(std::stof(p1[5]), 4900.0f);
  EXPECT_EQ(std::stof(p1[6]), 7025.0f);
  // NUM_SPLIT 2, trailer index 1: points 1 and 2 at the time of point 1, then
  // point k at the time of k - 2.
  const float expected_time[] = {0.125f, 0.125f, 0.125f, 0.25f, 0.5f};
  for (int k = 1; k <= 5; ++k) {
    EXPECT_EQ(std::stof(words_of(lines[static_cast<std::size_t>(k)])[4]), expected_time[k - 1])
        << k;
  }
}

TEST(FlatFile, InterfaceHeaderOfTheMainFileDoesNotNameTheRoute) {
  ScratchDir dir;
  auto L = sample_line({});
  const Written w = write_outputs(*L, dir, "LINE100.TXT", WriterVariant::Interface);
  EXPECT_EQ(lines_of(w.main)[0], "/ VArn v5.50c (Mar 2022)");
  // The rest of the main file and the column file are those of the
  // standalone program.
  auto L2 = sample_line({});
  const Written s = write_outputs(*L2, dir);
  EXPECT_EQ(w.cdi, s.cdi);
  EXPECT_EQ(w.main.substr(w.main.find('\n')), s.main.substr(s.main.find('\n')));
  EXPECT_EQ(w.arr, s.arr);
}

// Points as (depth, conductivity, time) per station, from each file.
using Point = std::array<double, 3>;
using StationPoints = std::vector<std::vector<Point>>;

void expect_same_points(const StationPoints& a, const StationPoints& b, const char* what) {
  ASSERT_EQ(a.size(), b.size()) << what;
  for (std::size_t st = 0; st < a.size(); ++st) {
    ASSERT_EQ(a[st].size(), b[st].size()) << what << " station " << st + 1;
    for (std::size_t k = 0; k < a[st].size(); ++k) {
      // Two decimals in the column and array files (depth, conductivity),
      // three for the column file's time: half a unit of the last place.
      EXPECT_NEAR(a[st][k][0], b[st][k][0], 0.0051) << what << " depth " << st + 1 << "," << k + 1;
      EXPECT_NEAR(a[st][k][1], b[st][k][1], 0.0051) << what << " cond " << st + 1 << "," << k + 1;
      EXPECT_NEAR(a[st][k][2], b[st][k][2], 0.00051) << what << " time " << st + 1 << "," << k + 1;
    }
  }
}

TEST(OutputFiles, FlatArrayAndColumnFilesAgree) {
  ScratchDir dir;
  auto L = sample_line({.ISURV = 2});
  L->NCHMAX = 6;
  const Written w = write_outputs(*L, dir);

  // Column file rows by station position (X).
  StationPoints cdi;
  std::string last_x;
  for (const auto& row : cdi_rows(w.cdi)) {
    if (row[1] != last_x) cdi.emplace_back();
    last_x = row[1];
    cdi.back().push_back({-std::stod(row[4]), std::stod(row[5]), std::stod(row[7])});
  }
  // Array-channel rows: the written points side by side.
  StationPoints arr;
  for (const auto& row : array_file(w.arr).rows) {
    const ArrayRow r = split_row(row, 6);
    arr.emplace_back();
    for (std::size_t c = 0; c < r.depth.size() && r.depth[c] != "*"; ++c) {
      arr.back().push_back({-std::stod(r.depth[c]), std::stod(r.cond[c]), std::stod(r.time[c])});
    }
  }
  // Flat file: every point; the other two files leave out the rejected ones.
  StationPoints fla;
  std::string last_e;
  for (const auto& line : lines_of(w.fla)) {
    const auto f = words_of(line);
    if (f[0] != last_e) fla.emplace_back();
    last_e = f[0];
    if (std::stod(f[3]) >= 0.0) {
      fla.back().push_back({-std::stod(f[2]), std::stod(f[3]), std::stod(f[4])});
    }
  }
  ASSERT_EQ(cdi.size(), 3u);  // station 3 has no points
  expect_same_points(cdi, arr, "array vs column");
  expect_same_points(cdi, fla, "flat vs column");
}

// --- Files that cannot be written ---------------------------------------------------
//
// One of the four files is a link to /dev/full, which fails every write with
// ENOSPC as a full disk does.  The writer must say which file failed and why,
// and must not report the line as written.

struct FullFileCase {
  const char* file;  // the one that cannot be written
  int stations;      // 0: no solutions, only the main file's header is written
};

void PrintTo(const FullFileCase& c, std::ostream* os) { *os << c.file << " " << c.stations; }

class OutputOnAFullDisk : public ::testing::TestWithParam<FullFileCase> {};

TEST_P(OutputOnAFullDisk, FailureNamesTheFileAndNothingClaimsSuccess) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
  const FullFileCase c = GetParam();
  ScratchDir dir;
  auto L = sample_line({});
  L->NSTN = c.stations;
  const std::string out = dir / "out.xyz";
  const std::string full = dir / c.file;
  fs::create_symlink("/dev/full", full);
  for (const auto& [unit, name] : {std::pair{21, out}, {22, out + ".FLA"}, {23, out + ".ARR"},
                                   {20, out + ".CDI"}}) {
    ASSERT_TRUE(fortio::open_unit(unit, name)) << name;
  }
  const OutputContext ctx{.version_text = kVersionText,
                          .USERFILENAME = "LINE100.TXT",
                          .COMPILEDATECHAR = "Mar  4 2022",
                          .COMPILETIMECHAR = "16:25:36",
                          .run_stamp = {"20240131", "235958.125"}};
  std::ostringstream console;
  std::streambuf* const cout_buffer = std::cout.rdbuf(console.rdbuf());
  try {
    OUTPUTDATA(*L, plan_for(L->par), ctx);
    ADD_FAILURE() << "OUTPUTDATA returned although " << c.file << " was not written";
  } catch (const fortio::OutputError& e) {
    EXPECT_EQ(e.file(), full);
    EXPECT_EQ(e.reason(), "No space left on device");
  }
  std::cout.rdbuf(cout_buffer);
  fortio::close_all_units();
  EXPECT_EQ(console.str().find("Stations processed"), std::string::npos) << console.str();
}

INSTANTIATE_TEST_SUITE_P(EachFile, OutputOnAFullDisk,
                         ::testing::Values(FullFileCase{"out.xyz", 4},
                                           FullFileCase{"out.xyz.CDI", 4},
                                           FullFileCase{"out.xyz.FLA", 4},
                                           FullFileCase{"out.xyz.ARR", 4},
                                           // The header left after "NO SOLUTIONS"
                                           // must be whole too.
                                           FullFileCase{"out.xyz", 0}));

// --- Ends of the writer other than a complete line --------------------------------
//
// Once the writer has begun, a line that ends in any other way puts no file
// in place.  The four files are staged as a program's run stages them, over
// earlier results: whatever ends the writer leaves every name as it was,
// and abandoning the units, as a stopped run does, leaves no temporary file.
// An IDAT without a unit word and an IMODE without a signal column cannot
// come from an input (the parameter checks refuse both first): they are
// internal errors, which a run reports as a failure of the program.

OutputContext fixed_context() {
  return {.version_text = kVersionText,
          .USERFILENAME = "LINE100.TXT",
          .COMPILEDATECHAR = "Mar  4 2022",
          .COMPILETIMECHAR = "16:25:36",
          .run_stamp = {"20240131", "235958.125"}};
}

const std::pair<int, const char*> kResultUnits[] = {
    {21, "out.xyz"}, {22, "out.xyz.FLA"}, {23, "out.xyz.ARR"}, {20, "out.xyz.CDI"}};

// Earlier results at the four names (`device`, when given, a link to
// /dev/full instead), and the four units staged over them.
void stage_over_earlier_results(const ScratchDir& dir, const char* device = nullptr) {
  for (const auto& [unit, name] : kResultUnits) {
    if (device != nullptr && std::string(name) == device) {
      fs::create_symlink("/dev/full", dir / name);
    } else {
      varn::test_support::write_file(dir / name, std::string("earlier ") + name + "\n");
    }
  }
  for (const auto& [unit, name] : kResultUnits) {
    ASSERT_TRUE(fortio::open_staged_unit(unit, dir / name)) << name;
  }
}

// The folder without the temporary files of staged results.
std::map<std::string, std::string> without_temporary_files(std::map<std::string, std::string> state) {
  std::erase_if(state, [](const auto& entry) {
    const std::string& name = entry.first;
    return name.front() == '.' && name.size() > 4 && name.substr(name.size() - 4) == ".tmp";
  });
  return state;
}

enum class WriterEnd { NoSolutions, InternalError, OutputError };

struct WriterEndCase {
  const char* name;
  LineOptions options;
  int stations;
  const char* device;  // a result name that is a link to /dev/full, or nullptr
  WriterEnd end;
  const char* what;    // the internal error's text, or the file that failed
};

void PrintTo(const WriterEndCase& c, std::ostream* os) { *os << c.name; }

class OutputEnds : public ::testing::TestWithParam<WriterEndCase> {};

TEST_P(OutputEnds, NothingIsPutInPlace) {
  const WriterEndCase& c = GetParam();
  if (c.device != nullptr && !fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
  ScratchDir dir;
  stage_over_earlier_results(dir, c.device);
  const auto before = without_temporary_files(varn::test_support::folder_state(dir.path()));
  auto L = sample_line(c.options);
  L->NSTN = c.stations;

  std::optional<WriterEnd> end;
  std::string what;
  {
    frontend::test_support::CoutCapture console;
    try {
      if (OUTPUTDATA(*L, plan_for(L->par), fixed_context()) == IERR_NO_SOLUTIONS) {
        end = WriterEnd::NoSolutions;
      }
    } catch (const InternalError& e) {
      end = WriterEnd::InternalError;
      what = e.what();
    } catch (const fortio::OutputError& e) {
      end = WriterEnd::OutputError;
      what = e.file();
    }
    EXPECT_EQ(console.str().find("Stations processed"), std::string::npos) << console.str();
  }
  ASSERT_TRUE(end.has_value()) << "the line was written";
  EXPECT_EQ(*end, c.end);
  if (c.end == WriterEnd::InternalError) {
    // Where it was raised, then what is wrong.
    EXPECT_NE(what.find("output_main_file.cpp:"), std::string::npos) << what;
    EXPECT_EQ(what.substr(what.size() - std::string(c.what).size()), c.what) << what;
  } else if (c.end == WriterEnd::OutputError) {
    EXPECT_EQ(what, dir / c.what);
  }
  EXPECT_EQ(without_temporary_files(varn::test_support::folder_state(dir.path())), before);
  fortio::abandon_all_units();
  EXPECT_EQ(varn::test_support::folder_state(dir.path()), before) << "temporary files left";
}

INSTANTIATE_TEST_SUITE_P(
    AfterTheWriterBegan, OutputEnds,
    ::testing::Values(
        WriterEndCase{"invalid_idat", {.IDAT = 3}, 4, nullptr, WriterEnd::InternalError,
                      ": IDAT has invalid value: 3"},
        // A mode the checks refuse: it has no signal column.
        WriterEndCase{"mode_without_signal_column", {.IMODE = 7}, 4, nullptr,
                      WriterEnd::InternalError, ": invalid IMODE value writing output: 7"},
        // The main file's header is written, then error 88.
        WriterEndCase{"no_solutions", {}, 0, nullptr, WriterEnd::NoSolutions, ""},
        // The main, column and flat files complete, the last one fails.
        WriterEndCase{"array_file_on_a_full_disk", {}, 4, "out.xyz.ARR", WriterEnd::OutputError,
                      "out.xyz.ARR"}),
    [](const auto& info) { return std::string(info.param.name); });

// A program's run around the writer (run_console_program, in a child
// process): an internal error of the writer, a result the run leaves open
// or unplaced, or a failure of no known kind ends the run with exit status
// 1 and a line on standard error naming the program and the failure, with
// no pause; every name stays as it was before the run.
TEST(RunAroundTheWriter, AFailureEndsTheRunWithNoResult) {
  struct Case {
    const char* name;
    void (*after_staging)();
    const char* message;  // standard error after the program's name
  };
  const Case cases[] = {
      {"internal_error_of_the_writer",
       [] {
         auto L = sample_line({.IDAT = 3});
         OUTPUTDATA(*L, plan_for(L->par), fixed_context());
       },
       "IDAT has invalid value: 3\n"},
      {"result_left_open",  // the first named is the lowest unit, the column file's
       [] { fortio::write_line(kUnitMain, "main file"); },
       "result file \"out.xyz.CDI\" still open at the end of the run: its close would go "
       "unchecked\n"},
      {"result_left_staged",
       [] {
         for (const auto& [unit, name] : kResultUnits) fortio::close_unit(unit);
       },
       "result file \"out.xyz\" neither put in place nor discarded at the end of the run\n"},
      {"failure_of_no_known_kind",
       [] {
         auto L = sample_line({});
         L->NSTN = 0;
         OUTPUTDATA(*L, plan_for(L->par), fixed_context());
         throw 42;
       },
       "unexpected failure\n"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    for (const auto& [unit, name] : kResultUnits) {
      varn::test_support::write_file(dir / name, std::string("earlier ") + name + "\n");
    }
    const auto before = varn::test_support::folder_state(dir.path());
    const auto run = frontend::test_support::run_in_child(dir.path().string(), [&] {
      const int status = run_console_program("VARN4_v5", [&] {
        for (const auto& [unit, name] : kResultUnits) {
          if (!fortio::open_staged_unit(unit, name)) return 97;
        }
        c.after_staging();
        return 0;
      });
      throw RunStopped{status};
    });
    EXPECT_EQ(run.exit_status, 1) << c.name << "\n" << run.err;
    EXPECT_EQ(run.err.substr(0, 10), "VARN4_v5: ") << c.name;
    const std::string message = c.message;
    EXPECT_TRUE(run.err.size() >= message.size() &&
                run.err.substr(run.err.size() - message.size()) == message)
        << c.name << "\n" << run.err;
    EXPECT_EQ(run.out.find(frontend::test_support::pause_output()), std::string::npos)
        << c.name << ": paused\n" << run.out;
    EXPECT_EQ(varn::test_support::folder_state(dir.path()), before) << c.name;
  }
}

}  // namespace
}  // namespace varn::frontend
