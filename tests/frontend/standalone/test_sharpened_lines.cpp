// Sharpened lines through the standalone program: halfspace lines with every
// sharpening, stations of 0, 1, 2 and 200 points, NUM_SPLIT from the file,
// its default and its limits, stations too long for their sublayers; the
// writer's no-solution rule, and its time index of C-sharpened soundings
// whose trailer names no point.
#include <gtest/gtest.h>

#ifdef VARN4_V5_PATH

#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/constants.hpp"
#include "base/errorstringlist.hpp"
#include "fortio/fortran_format.hpp"
#include "fortio/numbered_output.hpp"
#include "core/sharpen/sharpen_line.hpp"
#include "frontend/shared/line_data.hpp"
#include "frontend/shared/line_plan.hpp"
#include "frontend/shared/outputdata.hpp"
#include "frontend/shared/param_check.hpp"
#include "support/synthetic_line.hpp"
#include "support/parameter_record.hpp"
#include "support/program_run.hpp"
#include "support/writer_test_util.hpp"

namespace varn::frontend {
namespace {

namespace fs = std::filesystem;
using test_support::lines_of;
using test_support::read_file;
using test_support::ScratchDir;
using test_support::words_of;
using test_support::write_file;

constexpr double kHalfspace = 10.0;  // mS/m

using test_support::ProgramRun;

// Runs VARN4_v5 in `dir` on line.txt -> out.xyz (console input from
// /dev/null); `out` holds its standard output and then its standard error.
ProgramRun run_program(const ScratchDir& dir) {
  test_support::ProgramCall call;
  call.program = VARN4_V5_PATH;
  call.dir = dir.path();
  call.args = {"line.txt", "out.xyz"};
  ProgramRun r = test_support::run_program(call);
  r.out += r.err;
  return r;
}

// One station of a fixed 200 m loop: the receiver's offset from the loop's
// centre and its number of channels.  `model` false gives values far below
// the noise level, which leave the station without a sounding.
struct StationPlan {
  float east = 0.0f, north = 0.0f;
  int nch = 0;
  bool model = true;
};

// Log-spaced gate centres from `first` to `last` ms.
struct GateRange {
  double first = 0.05, last = 20.0;
};

// An input file of dB/dt data over a 0.01 S/m halfspace, made with the
// processing's own forward model: `ngates` log-spaced gates over `range`,
// CUTOFF 1e-6.  `params` replaces or adds keywords of the record (an empty
// value removes the keyword).
std::string input_file(const std::vector<StationPlan>& stations, int ngates,
                       const std::map<std::string, std::string>& params, GateRange range = {}) {
  test_support::HalfspaceLine h;
  h.sigma = kHalfspace / 1000.0;
  h.side = 200.0f;
  h.ngates = ngates;
  h.RXAREA = 100.0f;
  // The shared record, with the fit controls of these lines: a fine data
  // error, a low noise level and no ramp.
  test_support::ParameterValues par = test_support::parameter_values(
      ngates, {{"RXAREA", "100"}, {"PCERR", "0.1"}, {"TOL", "0.00001"}, {"CUTOFF", "0.000001"},
               {"ITMAX", "50"}, {"SIG_ST", "0.05"}, {"RON", "0"}, {"ROFF", "0"}, {"OUTPUTFMT", "1"}});
  for (const auto& [k, v] : params) {
    if (v.empty()) {
      par.erase(k);
    } else {
      par[k] = v;
    }
  }
  std::string text = "Sharpened halfspace line\nsecond line\n" + test_support::parameter_record(par);
  char buf[64];
  const auto put = [&](const char* fmt, double v) {
    std::snprintf(buf, sizeof buf, fmt, v);
    text += buf;
  };
  std::vector<float> t, w;
  const double r = std::pow(range.last / range.first, 1.0 / (ngates - 1));
  for (int k = 0; k < ngates; ++k) {
    const double tk = range.first * std::pow(r, k);
    t.push_back(static_cast<float>(tk));
    w.push_back(static_cast<float>(tk * (std::sqrt(r) - 1.0 / std::sqrt(r))));
  }
  text += "\nTIMES(ms)=";
  for (float v : t) put(" %.9g", v);
  text += "\nWIDTHS(ms)=";
  for (float v : w) put(" %.9g", v);
  text += "\nLV1X LV2X LV3X LV4X LV1Y LV2Y LV3Y LV4Y LV1Z LV2Z LV3Z LV4Z RXX RXY RXZ CMP NCH CH1\n";
  for (const StationPlan& s : stations) {
    const float xr = 100.0f + s.east, yr = 100.0f + s.north;
    text += "1000 1200 1200 1000 2000 2000 2200 2200 0 0 0 0";
    put(" %.2f", 1000.0 + xr);
    put(" %.2f 50 Z", 2000.0 + yr);
    text.append(" ").append(std::to_string(s.nch));
    for (int k = 0; k < s.nch; ++k) {
      const double v = s.model ? test_support::model_value(h, 100.0f, 100.0f, xr, yr, t[static_cast<std::size_t>(k)],
                                                           w[static_cast<std::size_t>(k)])
                               : 1.0e-9;
      put(" %.9g", v);
    }
    text += "\n";
  }
  return text;
}

// Rows of the column file: station position -> conductivities and times.
struct ColumnFile {
  std::map<double, std::vector<double>> cond, time;
  int rows = 0;
};

ColumnFile read_column_file(const ScratchDir& dir) {
  ColumnFile c;
  const auto lines = lines_of(read_file(dir / "out.xyz.CDI"));
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const auto f = words_of(lines[i]);
    EXPECT_EQ(f.size(), 11u) << lines[i];
    if (f.size() != 11u) continue;
    const double x = std::stod(f[1]);
    c.cond[x].push_back(std::stod(f[5]));
    c.time[x].push_back(std::stod(f[7]));
    ++c.rows;
  }
  return c;
}

// No value of a data row (the lines that are neither headers, which begin
// with "/", nor station labels) is a fill value, an overflowed field or not
// a number.
void expect_no_fill_values(const ScratchDir& dir, const std::string& what) {
  for (const char* name : {"out.xyz", "out.xyz.CDI"}) {
    for (const std::string& line : lines_of(read_file(dir / name))) {
      if (line.rfind("/", 0) == 0 || line.rfind("Line ", 0) == 0) continue;
      EXPECT_EQ(line.find("-999.2"), std::string::npos) << what << ": " << name << ": " << line;
      EXPECT_EQ(line.find("-99999"), std::string::npos) << what << ": " << name << ": " << line;
      EXPECT_EQ(line.find("***"), std::string::npos) << what << ": " << name << ": " << line;
      EXPECT_EQ(line.find("NaN"), std::string::npos) << what << ": " << name << ": " << line;
    }
  }
}

const std::vector<StationPlan> kInLoop = {
    {0.0f, 0.0f, 30}, {30.0f, 20.0f, 30}, {-50.0f, 40.0f, 30}, {60.0f, -30.0f, 30}};

// The gate times of the line (the column file shows them, the half ramp
// taken back; ROFF is 0 here).
bool is_gate_time(double t, int ngates) {
  const double r = std::pow(20.0 / 0.05, 1.0 / (ngates - 1));
  for (int k = 0; k < ngates; ++k) {
    if (std::fabs(t - 0.05 * std::pow(r, k)) < 0.0006) return true;
  }
  return false;
}

TEST(SharpenedLines, HalfspaceLineWithEverySharpening) {
  struct Case {
    const char* SHARPEN;
    double low, high;  // conductivity range of every row, mS/m
  };
  // The editing recovers the halfspace to about 0.1 %; the gradient steps
  // amplify that by at most a few times; the C-sharpening's misfit budget
  // lowers every layer by sqrt(2/pi) x (0.1 + 1 % of 10) = 0.16 mS/m.
  const Case cases[] = {{"1", 9.9, 10.1}, {"2", 9.8, 10.05}, {"11", 9.9, 10.1}};
  for (const Case& c : cases) {
    ScratchDir dir;
    write_file(dir / "line.txt", input_file(kInLoop, 30, {{"SHARPEN", c.SHARPEN}, {"NUM_SPLIT", "3"}}));
    const ProgramRun r = run_program(dir);
    ASSERT_EQ(r.exit_status, 0) << c.SHARPEN << "\n" << r.out;
    EXPECT_FALSE(fs::exists(dir / "VARN.ERR"));
    EXPECT_EQ(r.out.find("Unable to find C-sharpened solution"), std::string::npos) << c.SHARPEN;
    expect_no_fill_values(dir, std::string("SHARPEN ") + c.SHARPEN);
    const ColumnFile cdi = read_column_file(dir);
    ASSERT_EQ(cdi.cond.size(), kInLoop.size()) << c.SHARPEN;
    for (const auto& [x, cond] : cdi.cond) {
      EXPECT_GE(cond.size(), 10u) << c.SHARPEN << " station at " << x;
      for (double v : cond) {
        EXPECT_GE(v, c.low) << c.SHARPEN << " station at " << x;
        EXPECT_LE(v, c.high) << c.SHARPEN << " station at " << x;
      }
      for (double t : cdi.time.at(x)) EXPECT_TRUE(is_gate_time(t, 30)) << c.SHARPEN << " time " << t;
    }
  }
}

// Stations without a sounding (values below the noise level), with soundings
// of 1, 2 and 3 points (1, 3 and 4 channels) and of 199 points (200
// channels); C-sharpening with NUM_SPLIT given negative, 0, not given (8) and
// far too large, and the other sharpenings.
TEST(SharpenedLines, StationsOfEveryLengthWithEveryNumSplit) {
  const std::vector<StationPlan> stations = {
      {0.0f, 0.0f, 200}, {10.0f, 0.0f, 200, false}, {20.0f, 0.0f, 1}, {30.0f, 0.0f, 3},
      {40.0f, 10.0f, 200}, {50.0f, 0.0f, 4}};
  struct Case {
    const char* SHARPEN;
    const char* NUM_SPLIT;  // "" : not given
    const char* console;    // a block the console shows ("" : none)
  };
  const Case cases[] = {
      {"2", "-4", " >>>>>WARNING:\n      NUM_SPLIT was read as negative:"},
      {"2", "0", ""},
      {"2", "", "      It has been set to 8 for this run."},
      {"2", "-100000", "      Reset to 197, the largest value with which"},
      {"1", "", ""},
      {"11", "", ""},
  };
  for (const Case& c : cases) {
    const std::string what = std::string("SHARPEN ") + c.SHARPEN + " NUM_SPLIT '" + c.NUM_SPLIT + "'";
    ScratchDir dir;
    write_file(dir / "line.txt", input_file(stations, 200, {{"SHARPEN", c.SHARPEN}, {"NUM_SPLIT", c.NUM_SPLIT}}));
    const ProgramRun r = run_program(dir);
    ASSERT_EQ(r.exit_status, 0) << what << "\n" << r.out;
    EXPECT_FALSE(fs::exists(dir / "VARN.ERR")) << what;
    EXPECT_NE(r.out.find(c.console), std::string::npos) << what << "\n" << r.out;
    expect_no_fill_values(dir, what);
    const auto main_lines = lines_of(read_file(dir / "out.xyz"));
    int headers = 0;
    for (const auto& l : main_lines) headers += l.rfind("Line _line_", 0) == 0;
    EXPECT_EQ(headers, static_cast<int>(stations.size())) << what;
    const ColumnFile cdi = read_column_file(dir);
    for (const auto& [x, cond] : cdi.cond) {
      for (double v : cond) {
        EXPECT_GT(v, 0.0) << what << " station at " << x;
        EXPECT_LT(v, 10000.0) << what << " station at " << x;
      }
      for (double t : cdi.time.at(x)) EXPECT_TRUE(is_gate_time(t, 200)) << what << " time " << t;
    }
  }
}

// Sixty sublayers make programs of more than 120 rows and 180 columns; the
// solver's limit grows with them and every station is solved.
TEST(SharpenedLines, ManySublayersAreSolved) {
  ScratchDir dir;
  write_file(dir / "line.txt", input_file(kInLoop, 30, {{"SHARPEN", "2"}, {"NUM_SPLIT", "-60"}}));
  const ProgramRun r = run_program(dir);
  ASSERT_EQ(r.exit_status, 0) << r.out;
  EXPECT_EQ(r.out.find(">>>>> INFO:\n"), std::string::npos) << r.out;
  const ColumnFile cdi = read_column_file(dir);
  ASSERT_EQ(cdi.cond.size(), kInLoop.size());
  for (const auto& [x, cond] : cdi.cond) {
    EXPECT_GT(cond.size(), 60u) << "station at " << x << ": the sublayers and the kept points";
    for (double v : cond) EXPECT_NEAR(v, kHalfspace, 0.03 * kHalfspace) << "station at " << x;
  }
}

// The number of "Line" headers and of data rows per station of a main file.
std::vector<int> rows_per_station(const ScratchDir& dir) {
  std::vector<int> rows;
  for (const auto& l : lines_of(read_file(dir / "out.xyz"))) {
    if (l.rfind("Line ", 0) == 0) {
      rows.push_back(0);
    } else if (l.rfind("/", 0) != 0 && !rows.empty()) {
      ++rows.back();
    }
  }
  return rows;
}

// With 190 sublayers no station's kept points fit its row: every station is
// left unsharpened, nothing is left to write, and the run ends as a run
// without solutions does: error 88, the report, a non-zero exit, and, as
// after every failed run, no output file.
TEST(SharpenedLines, LineWhoseEveryStationIsLeftUnsharpenedIsError88) {
  ScratchDir dir;
  write_file(dir / "line.txt", input_file(kInLoop, 30, {{"SHARPEN", "2"}, {"NUM_SPLIT", "-190"}}));
  const ProgramRun r = run_program(dir);
  EXPECT_EQ(r.exit_status, 1) << r.out;
  EXPECT_NE(r.out.find("\n >>>>> INFO:\n"
                       "       C-sharpening could not sharpen           4 stations:\n"
                       "       their kept points do not fit beside the sublayers\n"
                       "       in a sounding of 200 entries, and like stations\n"
                       "       without a C-sharpened solution they show no result\n"
                       "       in the output files. A smaller NUM_SPLIT leaves\n"
                       "       room for more kept points.\n"
                       "       Currently NUM_SPLIT is         190\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("Unable to find C-sharpened solution"), std::string::npos) << r.out;
  const auto err = lines_of(read_file(dir / "VARN.ERR"));
  ASSERT_EQ(err.size(), 2u);
  EXPECT_EQ(words_of(err[0]), std::vector<std::string>{"88"});
  EXPECT_EQ(err[1], ERRORSTRINGLIST(88));
  EXPECT_FALSE(fs::exists(dir / "out.xyz")) << "a failed run puts no result in place";
  EXPECT_FALSE(fs::exists(dir / "out.xyz.CDI"));
  EXPECT_FALSE(fs::exists(dir / "out.xyz.FLA"));
  EXPECT_FALSE(fs::exists(dir / "out.xyz.ARR"));
}

// The shipped example line (21 stations of 18 to 25 points) with large
// NUM_SPLIT values: every station comes back either C-sharpened with its
// sublayers and every kept point, or counted as left unsharpened; none is
// cut down to a point or two.  With 100 sublayers every station fits (25
// points, 100 sublayers and the trailer take 126 entries); with 197 none
// does (room is left for two kept points, and every station keeps at least
// five) and the run ends with error 88; in between, each station as its
// kept points allow.
TEST(SharpenedLines, LargeNumSplitNeverCutsASounding) {
  const std::string example = read_file(std::string(VARN_SOURCE_DIR) + "/examples/example_line.txt");
  ASSERT_NE(example.find("SHARPEN=0 "), std::string::npos);
  const auto run_with = [&](int NUM_SPLIT, const ScratchDir& dir) {
    std::string text = example;
    text.replace(text.find("SHARPEN=0 "), 10, "SHARPEN=2 NUM_SPLIT=-" + std::to_string(NUM_SPLIT) + " ");
    write_file(dir / "line.txt", text);
    return run_program(dir);
  };
  // Without sublayers: the kept points of each station.
  ScratchDir plain_dir;
  ASSERT_EQ(run_with(0, plain_dir).exit_status, 0);
  const std::vector<int> kept = rows_per_station(plain_dir);
  ASSERT_EQ(kept.size(), 21u);
  for (const int n : kept) ASSERT_GE(n, 5);
  struct Case {
    int NUM_SPLIT;
    int sharpened;  // stations with rows; -1: as their kept points allow
  };
  for (const Case c : {Case{100, 21}, Case{176, -1}, Case{180, -1}, Case{185, -1}, Case{197, 0}}) {
    const std::string what = "NUM_SPLIT " + std::to_string(c.NUM_SPLIT);
    ScratchDir dir;
    const ProgramRun r = run_with(c.NUM_SPLIT, dir);
    const std::vector<int> rows = rows_per_station(dir);
    int with_rows = 0;
    for (std::size_t st = 0; st < rows.size(); ++st) {
      if (rows[st] == 0) continue;
      ++with_rows;
      EXPECT_EQ(rows[st], c.NUM_SPLIT + kept[st]) << what << " station " << st + 1
                                                  << ": the sublayers and every kept point";
    }
    if (c.sharpened >= 0) {
      EXPECT_EQ(with_rows, c.sharpened) << what;
    }
    // Every station left out is counted.
    const int left = 21 - with_rows;
    if (left > 0) {
      EXPECT_NE(r.out.find("       C-sharpening could not sharpen" +
                           fortio::list_item(std::int32_t{left}) + " stations:\n"),
                std::string::npos)
          << what << "\n" << r.out;
    } else {
      EXPECT_EQ(r.out.find(">>>>> INFO:"), std::string::npos) << what << "\n" << r.out;
    }
    EXPECT_EQ(r.out.find("Unable to find C-sharpened solution"), std::string::npos) << what;
    // A line left without rows has no solutions.
    if (with_rows == 0) {
      EXPECT_EQ(r.exit_status, 1) << what;
      EXPECT_TRUE(fs::exists(dir / "VARN.ERR")) << what;
    } else {
      EXPECT_EQ(r.exit_status, 0) << what << "\n" << r.out;
      EXPECT_EQ(rows.size(), 21u) << what;
    }
  }
}

// --- Long soundings -------------------------------------------------------------

// A line of 200 gates from 0.01 to 50 ms, receivers up to 90 m either side
// of the loop centre: each sounding keeps about 30 of its points.
const GateRange kLongGates{0.01, 50.0};
const std::vector<StationPlan> kLongLine = {
    {-90.0f, 0.0f, 200}, {-60.0f, 0.0f, 200}, {-30.0f, 0.0f, 200}, {0.0f, 0.0f, 200},
    {30.0f, 0.0f, 200},  {60.0f, 0.0f, 200},  {90.0f, 0.0f, 200}};

// The data rows of each station of a main file, each row its 12 values.
std::vector<std::vector<std::vector<double>>> main_file_rows(const ScratchDir& dir) {
  std::vector<std::vector<std::vector<double>>> stations;
  for (const auto& l : lines_of(read_file(dir / "out.xyz"))) {
    if (l.rfind("Line ", 0) == 0) {
      stations.emplace_back();
    } else if (l.rfind("/", 0) != 0 && !stations.empty()) {
      std::vector<double> row;
      for (const std::string& w : words_of(l)) row.push_back(std::stod(w));
      EXPECT_EQ(row.size(), 12u) << l;
      stations.back().push_back(row);
    }
  }
  return stations;
}

// Columns of a main-file row.
constexpr std::size_t kDepthCol = 1, kCondCol = 2, kTimeCol = 3, kCountCol = 6;

// Every station of a long-sounding line is C-sharpened at any NUM_SPLIT that
// leaves room for its kept points: the points it drops between them, which
// carry no layer, are what would not fit, and they are left out.  Station 4
// (at the loop centre) is checked row by row against its unsharpened
// sounding: after the sublayers, each row is a point more than 14 % deeper
// than the last kept one, at that point's time and at the middle of its
// layer; the sublayers take the first kept point's time; the count column is
// the number of rows.
TEST(SharpenedLines, LongSoundingsAreSharpenedWithEveryKeptPoint) {
  ScratchDir plain_dir;
  write_file(plain_dir / "line.txt", input_file(kLongLine, 200, {{"OUTPUTFMT", "7"}}, kLongGates));
  ASSERT_EQ(run_program(plain_dir).exit_status, 0);
  const auto plain = main_file_rows(plain_dir);
  ASSERT_EQ(plain.size(), kLongLine.size());
  const auto& sounding = plain[3];
  ASSERT_GE(sounding.size(), 190u);

  for (const char* NUM_SPLIT : {"1", "", "10"}) {  // "": not given, 8
    const std::string what = std::string("NUM_SPLIT '") + NUM_SPLIT + "'";
    ScratchDir dir;
    write_file(dir / "line.txt",
               input_file(kLongLine, 200, {{"SHARPEN", "2"}, {"NUM_SPLIT", NUM_SPLIT}, {"OUTPUTFMT", "7"}},
                          kLongGates));
    const ProgramRun r = run_program(dir);
    ASSERT_EQ(r.exit_status, 0) << what << "\n" << r.out;
    EXPECT_EQ(r.out.find(">>>>> INFO:"), std::string::npos) << what << "\n" << r.out;
    expect_no_fill_values(dir, what);
    const int s = *NUM_SPLIT == '\0' ? 8 : std::stoi(NUM_SPLIT);
    const auto stations = main_file_rows(dir);
    ASSERT_EQ(stations.size(), kLongLine.size()) << what;
    for (std::size_t st = 0; st < stations.size(); ++st) {
      ASSERT_GT(stations[st].size(), static_cast<std::size_t>(s) + 25) << what << " station " << st + 1;
      for (const auto& row : stations[st]) EXPECT_NEAR(row[kCondCol], kHalfspace, 0.03 * kHalfspace) << what;
    }
    // The array file has a row per station, the flat file a row per entry.
    EXPECT_EQ(lines_of(read_file(dir / "out.xyz.ARR")).size(), 5 + kLongLine.size()) << what;

    const auto& rows = stations[3];
    const std::size_t kept = rows.size() - static_cast<std::size_t>(s);
    // The count column: the entries, every point when they fit, else the
    // kept points only.
    const std::size_t entries = sounding.size() + static_cast<std::size_t>(s) + 1 <= 200
                                    ? sounding.size() + static_cast<std::size_t>(s)
                                    : rows.size();
    for (const auto& row : rows) EXPECT_EQ(row[kCountCol], static_cast<double>(entries)) << what;
    // The kept points: the first point, then each one more than 14 % deeper
    // than the last kept one.  The sharpening rescales the depths by the
    // conductivity contrasts, which over this halfspace move them by a
    // fraction of a per cent: points within that of the threshold are
    // passed over.
    std::vector<std::size_t> expected{0};
    bool ambiguous = false;
    for (std::size_t k = 1; k < sounding.size(); ++k) {
      const double ratio = sounding[k][kDepthCol] / sounding[expected.back()][kDepthCol];
      if (std::fabs(ratio - 1.14) < 0.005) ambiguous = true;
      if (ratio > 1.14) expected.push_back(k);
    }
    if (!ambiguous) {
      EXPECT_EQ(kept, expected.size()) << what;
    }
    std::size_t from = 0;
    std::size_t previous = 0;
    // Bottom of the layer above, m: of the deepest sublayer first.
    double z_above = s / (s + 1.0) * 1.25 * -sounding[0][kDepthCol];
    for (std::size_t l = 0; l < kept; ++l) {
      const auto& row = rows[static_cast<std::size_t>(s) + l];
      while (from < sounding.size() && sounding[from][kTimeCol] != row[kTimeCol]) ++from;
      ASSERT_LT(from, sounding.size()) << what << " kept point " << l + 1 << ": a time of its sounding, in order";
      // The layer ends 25 % below the point's depth; the row is at its middle.
      const double z = 1.25 * -sounding[from][kDepthCol];
      EXPECT_NEAR(-row[kDepthCol], 0.5 * (z + z_above), 0.02 * z) << what << " kept point " << l + 1;
      if (l > 0) {
        EXPECT_GT(sounding[from][kDepthCol] / sounding[previous][kDepthCol], 1.13) << what << " kept point " << l + 1;
        EXPECT_LT(sounding[from - 1][kDepthCol] / sounding[previous][kDepthCol], 1.15)
            << what << " kept point " << l + 1 << ": the point above it was not kept";
      }
      previous = from;
      z_above = z;
      ++from;
    }
    // The sublayers: at the first kept point's time, splitting its layer.
    for (int l = 0; l < s; ++l) {
      EXPECT_EQ(rows[static_cast<std::size_t>(l)][kTimeCol], sounding[0][kTimeCol]) << what << " sublayer " << l + 1;
      EXPECT_GT(rows[static_cast<std::size_t>(l)][kDepthCol], rows[static_cast<std::size_t>(s)][kDepthCol]) << what;
    }
  }
}

// A station whose kept points do not fit beside the sublayers shows no
// result in any file: no rows in the main file (its "Line" header stays),
// the column file and the array file, and only fill values in the flat
// file, as a station without a C-sharpened solution; it is counted in its
// INFO block.  Its neighbour, a short sounding, fits and is sharpened.
TEST(SharpenedLines, StationThatCannotFitShowsNoResultInAnyFile) {
  const std::vector<StationPlan> stations = {{0.0f, 0.0f, 200}, {30.0f, 0.0f, 40}};
  // The kept points of each station, from a run without sublayers.
  ScratchDir plain_dir;
  write_file(plain_dir / "line.txt",
             input_file(stations, 200, {{"SHARPEN", "2"}, {"NUM_SPLIT", "0"}}, kLongGates));
  ASSERT_EQ(run_program(plain_dir).exit_status, 0);
  const std::vector<int> kept = rows_per_station(plain_dir);
  ASSERT_EQ(kept.size(), 2u);
  ASSERT_GT(kept[0], kept[1] + 5);
  const int s = 199 - kept[1];  // the short sounding just fits

  ScratchDir dir;
  write_file(dir / "line.txt",
             input_file(stations, 200, {{"SHARPEN", "2"}, {"NUM_SPLIT", "-" + std::to_string(s)}, {"OUTPUTFMT", "7"}},
                        kLongGates));
  const ProgramRun r = run_program(dir);
  ASSERT_EQ(r.exit_status, 0) << r.out;
  EXPECT_NE(r.out.find("       C-sharpening could not sharpen           1 stations:\n"), std::string::npos) << r.out;
  EXPECT_EQ(rows_per_station(dir), (std::vector<int>{0, s + kept[1]}));
  const double x_refused = 1100.0, x_fits = 1130.0;  // station positions (east)
  const ColumnFile cdi = read_column_file(dir);
  EXPECT_EQ(cdi.cond.count(x_refused), 0u);
  EXPECT_EQ(cdi.cond.at(x_fits).size(), static_cast<std::size_t>(s + kept[1]));
  int array_rows = 0;
  for (const auto& l : lines_of(read_file(dir / "out.xyz.ARR"))) {
    if (l.rfind("/", 0) == 0 || l.find("EAST") != std::string::npos) continue;
    ++array_rows;
    EXPECT_EQ(std::stod(words_of(l).at(0)), x_fits) << l;
  }
  EXPECT_EQ(array_rows, 1);
  int flat_rows = 0;
  for (const auto& l : lines_of(read_file(dir / "out.xyz.FLA"))) {
    const auto f = words_of(l);
    ASSERT_EQ(f.size(), 5u) << l;
    if (std::stod(f[0]) != x_refused) continue;
    ++flat_rows;
    EXPECT_EQ(std::stod(f[3]), -999.25) << "no conductivity shown: " << l;
  }
  EXPECT_GT(flat_rows, 0);
}

// --- The writer's time index ------------------------------------------------------------

// A C-sharpened line as the processing leaves it: NUM_SPLIT 2.  Station 1
// kept a single point (no program): its trailer entry is SHARP_FILL.
// Station 2 has two sublayers and three points with a trailer index of 50,
// beyond its points.  Station 3 is regular: trailer index 2, one pass.
std::unique_ptr<LineData> sharpened_line() {
  auto L = std::make_unique<LineData>();
  ControlParameters& p = L->par;
  p.NTIMMAX = 6;
  p.OUTPUTFMT = 1;
  p.OUTPUTFMTFLAGS = {true, false, false};
  p.ISURV = 1;
  p.ISHARP = 2;
  p.NUM_SPLIT = 2;
  p.IDAT = -1;
  p.IMODE = 2;
  p.TXTURNS = 1;
  p.RXTURNS = 1;
  L->NSTN = 3;
  L->LINEDIR = 1;
  L->TSHIFT = 0.0f;
  L->MINDELTA.fill(0.1f);
  const float times[] = {0.125f, 0.25f, 0.5f, 1.0f, 2.0f};
  for (int st = 1; st <= 3; ++st) {
    L->COORDEN(st, 1) = 100.0f * static_cast<float>(st);
    for (int k = 1; k <= 5; ++k) L->TIM_OUT(st, k) = times[k - 1];
  }
  // Station 1: one point, trailer entry cleared.
  L->NTOT_OUT(1) = 1;
  L->COND_OUT(1, 1) = 20.0f;
  L->DEP_OUT(1, 1) = 8.0f;
  L->COND_OUT(1, 2) = SHARP_FILL;
  L->DEP_OUT(1, 2) = SHARP_FILL;
  // Stations 2 and 3: two sublayers, three points.
  for (int st = 2; st <= 3; ++st) {
    L->NTOT_OUT(st) = 5;
    const float cond[] = {5.0f, 6.0f, 7.0f, 8.0f, 9.0f};
    const float dep[] = {2.0f, 4.0f, 6.0f, 12.0f, 24.0f};
    for (int k = 1; k <= 5; ++k) {
      L->COND_OUT(st, k) = cond[k - 1];
      L->DEP_OUT(st, k) = dep[k - 1];
    }
    L->DEP_OUT(st, 6) = 1.0f;
  }
  L->COND_OUT(2, 6) = 50.0f;
  L->COND_OUT(3, 6) = 2.0f;
  return L;
}

// OUTPUTDATA on `L` with the four files open in `dir`; returns its code.
int write_line(LineData& L, const ScratchDir& dir) {
  const std::string out = dir / "out.xyz";
  EXPECT_TRUE(fortio::open_unit(21, out));
  EXPECT_TRUE(fortio::open_unit(22, out + ".FLA"));
  EXPECT_TRUE(fortio::open_unit(23, out + ".ARR"));
  EXPECT_TRUE(fortio::open_unit(20, out + ".CDI"));
  std::string version = "VArn";
  version.resize(VERSIONCHAR_LEN, ' ');
  const OutputContext ctx{.version_text = version,
                          .USERFILENAME = "line.txt",
                          .COMPILEDATECHAR = "Jan  1 2024",
                          .COMPILETIMECHAR = "00:00:00",
                          .run_stamp = {"20240101", "000000.000"}};
  const int code = OUTPUTDATA(L, plan_for(L.par), ctx);
  fortio::close_all_units();
  return code;
}

// The trailer pass count of station st.
void set_passes(LineData& L, int st, float passes) { L.DEP_OUT(st, L.NTOT_OUT(st) + 1) = passes; }

// The writer ends with "no solutions" when no station has a row to write,
// whatever the stations' point counts: C-sharpened stations without a
// sounding (no passes, or the passes ran out) have none, nor has a point
// with a negative conductivity.
TEST(SharpenedLines, LineWithoutARowToWriteHasNoSolutions) {
  struct Case {
    const char* name;
    void (*change)(LineData&);
    int code;
  };
  const Case cases[] = {
      {"as sharpened", [](LineData&) {}, 0},
      {"every station's passes ran out",
       [](LineData& L) { for (int st = 1; st <= 3; ++st) set_passes(L, st, 20.0f); }, IERR_NO_SOLUTIONS},
      {"every station left unsharpened",
       [](LineData& L) { for (int st = 1; st <= 3; ++st) set_passes(L, st, 0.0f); }, IERR_NO_SOLUTIONS},
      {"one station sharpened, the others failed",
       [](LineData& L) {
         set_passes(L, 1, 20.0f);
         set_passes(L, 2, 0.0f);
       },
       0},
      {"unsharpened, every conductivity negative",
       [](LineData& L) {
         L.par.ISHARP = 0;
         for (int st = 1; st <= 3; ++st) {
           for (int k = 1; k <= L.NTOT_OUT(st); ++k) L.COND_OUT(st, k) = -1.0f;
         }
       },
       IERR_NO_SOLUTIONS},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    auto L = sharpened_line();
    c.change(*L);
    EXPECT_EQ(write_line(*L, dir), c.code) << c.name;
  }
}

TEST(SharpenedLines, TrailerIndexOutsideTheStationTakesThePointsOwnTime) {
  ScratchDir dir;
  auto L = sharpened_line();
  const std::string out = dir / "out.xyz";
  ASSERT_EQ(write_line(*L, dir), 0);
  const ColumnFile cdi = [&] {
    ColumnFile c;
    const auto lines = lines_of(read_file(out + ".CDI"));
    for (std::size_t i = 1; i < lines.size(); ++i) {
      const auto f = words_of(lines[i]);
      c.cond[std::stod(f[1])].push_back(std::stod(f[5]));
      c.time[std::stod(f[1])].push_back(std::stod(f[7]));
    }
    return c;
  }();
  // Station 1: its one point at its own time (the first two written points
  // would take the trailer index's time, which names nothing).
  EXPECT_EQ(cdi.time.at(100.0), (std::vector<double>{0.125}));
  // Station 2: index 50 names no point of the station: the sublayers take
  // their own times; the points after them the times NUM_SPLIT places up.
  EXPECT_EQ(cdi.time.at(200.0), (std::vector<double>{0.125, 0.25, 0.125, 0.25, 0.5}));
  // Station 3: the sublayers take the time of the trailer index, point 2.
  EXPECT_EQ(cdi.time.at(300.0), (std::vector<double>{0.25, 0.25, 0.125, 0.25, 0.5}));
  EXPECT_EQ(read_file(out).find("-999.2"), std::string::npos);
}

}  // namespace
}  // namespace varn::frontend

#endif  // VARN4_V5_PATH
