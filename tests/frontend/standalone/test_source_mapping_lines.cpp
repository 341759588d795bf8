// Source-mapping lines (IMODE 12 and -12) through the standalone program:
// a fixed-loop Z dB/dt line over a halfspace, made with the processing's own
// forward model, run as a process; the ".SRC" and ".2DC" files in their
// layouts, next to the output file also when its folders have dots; one
// section for a line read either way, along east or north; a missing reading
// that stays with its station.
#include <gtest/gtest.h>

#ifdef VARN4_V5_PATH

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/synthetic_line.hpp"
#include "support/program_run.hpp"
#include "support/writer_test_util.hpp"

namespace varn::frontend {
namespace {

namespace fs = std::filesystem;
using varn::test_support::lines_of;
using varn::test_support::read_file;
using varn::test_support::ScratchDir;
using varn::test_support::words_of;
using varn::test_support::write_file;

using test_support::ProgramRun;

// Runs the program in `dir` with empty lines as its console input.
ProgramRun run_program(const ScratchDir& dir, const std::vector<std::string>& args) {
  test_support::ProgramCall call;
  call.program = VARN4_V5_PATH;
  call.dir = dir.path();
  call.args = args;
  call.console_input = "\n\n\n\n";
  return test_support::run_program(call);
}

std::set<std::string> files_in(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name != ".io") names.insert(name);
  }
  return names;
}

// Gate times of the line (ms) and the half-ramp shift the program adds.
constexpr int kGates = 16;
constexpr float kRampMs = 0.02f;

std::vector<float> gate_times() {
  std::vector<float> t;
  for (int k = 0; k < kGates; ++k) t.push_back(0.1f * std::pow(1.5f, static_cast<float>(k)));
  return t;
}

// A source-mapping line: a 200 m fixed loop over a 0.01 S/m halfspace,
// `nstn` receivers `spacing` m apart on the line through its centre that runs
// east (or north, the whole survey turned a quarter turn), listed towards
// increasing coordinate or reversed.  The core fits the in-line component
// (NCX 1); a channel's two branches are one solution here, so MINDELTA 0
// keeps them.  One reading may be replaced by a missing-value mark:
// `missing_station` counts the stations from the west (or south) end,
// whichever order the file lists them in.
struct MappingLine {
  int IMODE = 12;
  int nstn = 21;
  float spacing = 25.0f;
  bool reversed = false;
  bool north = false;
  int missing_station = 0;  // 0: no missing reading
  int missing_gate = 0;     // 1-based
  const char* mark = "-9999999";
};

std::string source_mapping_input(const MappingLine& m) {
  test_support::HalfspaceLine h;
  h.sigma = 0.01;
  h.side = 200.0f;
  h.ramp_ms = kRampMs;
  h.RXAREA = 100.0f;
  const std::vector<float> t = gate_times();
  std::string text = "Source-mapping line\nsecond line\n";
  char buf[160];
  std::snprintf(buf, sizeof buf,
                "NTIMMAX=%d ISURV=1 RXAREA=100 PCERR=1 PERT=0.5 TOL=0.0001 CUTOFF=0.0000001 "
                "ITMAX=20 SIG_ST=0.01 ",
                kGates);
  text += buf;
  std::snprintf(buf, sizeof buf,
                "MINDELTA=0 INST=0 NOPULS=1 OFFTIM=0 SHARPEN=0 IDAT=-1 IMODE=%d IEDIT=1 ", m.IMODE);
  text += buf;
  std::snprintf(buf, sizeof buf, "RON=0 ROFF=%g TXTURNS=1 RXTURNS=1 NCX=1 NCY=0 OUTPUTFMT=7\n",
                static_cast<double>(kRampMs));
  text += buf;
  text += "TIMES(ms)=";
  for (float v : t) {
    std::snprintf(buf, sizeof buf, " %.9g", static_cast<double>(v));
    text += buf;
  }
  text += "\nWIDTHS(ms)=";
  for (float v : t) {
    std::snprintf(buf, sizeof buf, " %.9g", static_cast<double>(0.2f * v));
    text += buf;
  }
  text += "\nLV1X LV2X LV3X LV4X LV1Y LV2Y LV3Y LV4Y LV1Z LV2Z LV3Z LV4Z RXX RXY RXZ CMP NCH";
  for (int k = 1; k <= kGates; ++k) text += " CH" + std::to_string(k);
  text += "\n";
  const float first = -0.5f * m.spacing * static_cast<float>(m.nstn - 1);
  for (int s = 0; s < m.nstn; ++s) {
    const int i = m.reversed ? m.nstn - 1 - s : s;
    const float d = first + m.spacing * static_cast<float>(i);  // from the loop centre
    // The north-running survey is the east-running one turned a quarter
    // turn about the loop centre: its loop is listed from the south-east
    // corner, so that its first side runs north along the line, and the
    // field at each receiver is the east-running survey's.
    text += m.north ? "1200 1200 1000 1000 2000 2200 2200 2000 0 0 0 0"
                    : "1000 1200 1200 1000 2000 2000 2200 2200 0 0 0 0";
    if (m.north) {
      std::snprintf(buf, sizeof buf, " 1100 %.2f 0 Z %d", static_cast<double>(2100.0f + d), kGates);
    } else {
      std::snprintf(buf, sizeof buf, " %.2f 2100 0 Z %d", static_cast<double>(1100.0f + d), kGates);
    }
    text += buf;
    for (int k = 0; k < kGates; ++k) {
      if (i + 1 == m.missing_station && k + 1 == m.missing_gate) {
        text += std::string(" ") + m.mark;
        continue;
      }
      const float v = test_support::model_value(h, 100.0f, 100.0f, 100.0f + d, 100.0f,
                                                t[static_cast<std::size_t>(k)] + 0.5f * kRampMs,
                                                0.2f * t[static_cast<std::size_t>(k)]);
      std::snprintf(buf, sizeof buf, " %.9g", static_cast<double>(v));
      text += buf;
    }
    text += "\n";
  }
  return text;
}

// Checks the layouts of ".SRC" and ".2DC" of a line along east through
// north 2100 whose first station lies at `xstart`; returns the records.
void expect_source_files(const std::string& src_path, const std::string& section_path,
                         float xstart) {
  const auto src = lines_of(read_file(src_path));
  const auto sec = lines_of(read_file(section_path));
  ASSERT_FALSE(src.empty()) << src_path;
  ASSERT_FALSE(sec.empty()) << section_path;
  EXPECT_EQ(src[0], "  ACTIVE LINE DEPTH CONDY TIME");
  EXPECT_EQ(sec[0], "  EAST NORTH DEPTH CONDY NSOURCE TIME");
  std::set<float> times;
  for (float t : gate_times()) times.insert(t + 0.5f * kRampMs);
  ASSERT_GT(src.size(), 1u) << "the line maps at least one source";
  for (std::size_t i = 1; i < src.size(); ++i) {
    const auto w = words_of(src[i]);
    ASSERT_EQ(w.size(), 5u) << src[i];
    EXPECT_EQ(src[i].size(), 1u + 5u * 15u) << "five single-precision reals";
    EXPECT_EQ(std::stof(w[1]), 2100.0f) << "the first station's north";
    EXPECT_GT(std::stof(w[2]), 0.0f) << src[i];
    EXPECT_GT(std::stof(w[3]), 0.0f) << src[i];
    bool channel_time = false;
    for (float t : times) channel_time = channel_time || std::fabs(std::stof(w[4]) / t - 1.0f) < 1e-5f;
    EXPECT_TRUE(channel_time) << src[i];
  }
  int sources = 0;
  for (std::size_t i = 1; i < sec.size(); ++i) {
    const auto w = words_of(sec[i]);
    ASSERT_EQ(w.size(), 6u) << sec[i];
    EXPECT_EQ(sec[i].size(), 1u + 3u * 15u + 15u + 12u + 15u);
    EXPECT_EQ(std::stof(w[1]), 2100.0f);
    EXPECT_LE(std::stof(w[2]), 0.0f) << "depths negative downwards";
    EXPECT_GT(std::stof(w[3]), 0.0f);
    EXPECT_GE(std::stoi(w[4]), 1);
    // On the grid of half the station spacing (25 m) from the first station.
    const float a = (std::stof(w[0]) - xstart) / 12.5f;
    EXPECT_NEAR(a, std::round(a), 1e-3f) << sec[i];
    sources += std::stoi(w[4]);
  }
  EXPECT_LE(sources, static_cast<int>(src.size()) - 1) << "every cell's peaks are in .SRC";
}

TEST(SourceMappingLines, Imode12WritesSourcesNextToTheOutput) {
  ScratchDir dir;
  fs::create_directories(dir.path() / "res.v1");
  write_file(dir / "line.txt", source_mapping_input({}));
  const ProgramRun r = run_program(dir, {"line.txt", "res.v1/out.a.xyz"});
  ASSERT_EQ(r.exit_status, 0) << read_file(dir / "VARN.ERR") << r.err;
  EXPECT_FALSE(fs::exists(dir / "VARN.ERR"));
  EXPECT_EQ(files_in(dir.path() / "res.v1"),
            (std::set<std::string>{"out.a.xyz", "out.a.xyz.FLA", "out.a.xyz.ARR",
                                   "out.a.xyz.CDI", "out.SRC", "out.2DC"}));
  EXPECT_EQ(files_in(dir.path()), (std::set<std::string>{"line.txt", "res.v1"}));
  expect_source_files(dir / "res.v1/out.SRC", dir / "res.v1/out.2DC", 850.0f);
  // The line is symmetric about the loop centre, and so is the total field:
  // its one peak lies at the centre.  The soundings read there are of the
  // 10 mS/m halfspace; the 11-point transform models the in-line field only
  // roughly, hence 20 %.
  const auto src = lines_of(read_file(dir / "res.v1/out.SRC"));
  for (std::size_t i = 1; i < src.size(); ++i) {
    const auto w = words_of(src[i]);
    EXPECT_FLOAT_EQ(std::stof(w[0]), 1100.0f) << src[i];
    EXPECT_NEAR(std::stof(w[3]), 10.0f, 2.0f) << src[i];
  }
  // The main file shows the Z data as read beside the soundings.
  EXPECT_NE(read_file(dir / "res.v1/out.a.xyz").find("/ IMODE               12\n"),
            std::string::npos);
}

TEST(SourceMappingLines, DebugModeAddsLinesAndDumpsAndOtherwiseIsImode12) {
  ScratchDir dir;  // one run in each of two folders
  fs::create_directories(dir.path() / "plain");
  fs::create_directories(dir.path() / "debug");
  write_file(dir / "plain/line.txt", source_mapping_input({}));
  write_file(dir / "debug/line.txt", source_mapping_input({.IMODE = -12}));
  const ProgramRun r12 = run_program(dir, {"plain/line.txt", "plain/out.xyz"});
  ASSERT_EQ(r12.exit_status, 0) << read_file(dir / "VARN.ERR");
  EXPECT_EQ(r12.out.find(">>>debug>>>"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir / "DUMP_Hilbert_in.txt"));
  const ProgramRun r_12 = run_program(dir, {"debug/line.txt", "debug/out.xyz"});
  ASSERT_EQ(r_12.exit_status, 0) << read_file(dir / "VARN.ERR");
  EXPECT_NE(r_12.out.find(" >>>debug>>> LOOP_DIR           :          -1\n"), std::string::npos);
  EXPECT_NE(r_12.out.find(" >>>debug>>> ...........out of Hilbert\n"), std::string::npos);
  // The dumps go to the current folder.
  EXPECT_EQ(lines_of(read_file(dir / "DUMP_Hilbert_in.txt")).size(), 21u);
  EXPECT_EQ(lines_of(read_file(dir / "DUMP_Hilbert_out.txt")).size(), 22u);
  for (const char* name : {"out.SRC", "out.2DC", "out.xyz.CDI", "out.xyz.ARR", "out.xyz.FLA"}) {
    EXPECT_EQ(read_file(dir / (std::string("plain/") + name)),
              read_file(dir / (std::string("debug/") + name)))
        << name;
  }
}

// Records of a ".SRC" file as (ACTIVE, DEPTH, CONDY, TIME), sorted.
std::vector<std::vector<float>> source_records(const std::string& path) {
  std::vector<std::vector<float>> r;
  const auto lines = lines_of(read_file(path));
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const auto w = words_of(lines[i]);
    r.push_back({std::stof(w[0]), std::stof(w[2]), std::stof(w[3]), std::stof(w[4])});
  }
  std::sort(r.begin(), r.end());
  return r;
}

// Records of a ".2DC" file in file order: EAST, NORTH, DEPTH, CONDY,
// NSOURCE, TIME.
std::vector<std::vector<float>> section_records(const std::string& path) {
  std::vector<std::vector<float>> r;
  const auto lines = lines_of(read_file(path));
  EXPECT_FALSE(lines.empty()) << path;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    std::vector<float> v;
    for (const auto& w : words_of(lines[i])) v.push_back(std::stof(w));
    EXPECT_EQ(v.size(), 6u) << lines[i];
    r.push_back(v);
  }
  return r;
}

// The same cells, at the same positions and depths with the same counts,
// and the same conductivity sums and mean times up to the single-precision
// sums taken in another order.
void expect_same_section(const std::string& path, const std::string& other) {
  const auto a = section_records(path), b = section_records(other);
  ASSERT_FALSE(a.empty()) << path;
  ASSERT_EQ(b.size(), a.size()) << other;
  for (std::size_t i = 0; i < a.size(); ++i) {
    for (std::size_t f : {0u, 1u, 2u, 4u}) EXPECT_EQ(b[i][f], a[i][f]) << "cell " << i << ", " << f;
    for (std::size_t f : {3u, 5u}) {
      EXPECT_NEAR(b[i][f], a[i][f], 1e-5f * std::fabs(a[i][f])) << "cell " << i << ", " << f;
    }
  }
}

TEST(SourceMappingLines, WestwardLineMapsTheSameSources) {
  // The line is symmetric about the loop centre: run westwards (LOOP_DIR +1)
  // it sees the same field at the same places and maps the same sources.
  ScratchDir dir;
  fs::create_directories(dir.path() / "east");
  fs::create_directories(dir.path() / "west");
  write_file(dir / "east/line.txt", source_mapping_input({}));
  write_file(dir / "west/line.txt", source_mapping_input({.IMODE = -12, .reversed = true}));
  ASSERT_EQ(run_program(dir, {"east/line.txt", "east/out.xyz"}).exit_status, 0);
  const ProgramRun west = run_program(dir, {"west/line.txt", "west/out.xyz"});
  ASSERT_EQ(west.exit_status, 0) << read_file(dir / "VARN.ERR");
  EXPECT_NE(west.out.find(" >>>debug>>> LOOP_DIR           :           1\n"), std::string::npos);

  const auto east_sources = source_records(dir / "east/out.SRC");
  const auto west_sources = source_records(dir / "west/out.SRC");
  ASSERT_FALSE(east_sources.empty());
  ASSERT_EQ(west_sources.size(), east_sources.size());
  for (std::size_t i = 0; i < east_sources.size(); ++i) {
    for (std::size_t f = 0; f < 4; ++f) {
      // Single-precision sums taken in the other order.
      EXPECT_NEAR(west_sources[i][f], east_sources[i][f], 1e-4f * std::fabs(east_sources[i][f]))
          << i << "," << f;
    }
  }
  // The section runs from the line's smaller coordinate to its larger,
  // whichever end the file lists first: the westward line's cells are the
  // eastward line's.
  expect_same_section(dir / "east/out.2DC", dir / "west/out.2DC");
}

// The east-running survey turned a quarter turn about the loop centre
// (1100, 2100) runs north, read northwards or southwards: both readings give
// one section, the east-running line's turned with it.
TEST(SourceMappingLines, NorthRunningLineReadEitherWayGetsOneSection) {
  ScratchDir dir;
  for (const char* sub : {"east", "north", "south"}) fs::create_directories(dir.path() / sub);
  write_file(dir / "east/line.txt", source_mapping_input({}));
  write_file(dir / "north/line.txt", source_mapping_input({.north = true}));
  write_file(dir / "south/line.txt", source_mapping_input({.reversed = true, .north = true}));
  for (const std::string sub : {"east", "north", "south"}) {
    ASSERT_EQ(run_program(dir, {sub + "/line.txt", sub + "/out.xyz"}).exit_status, 0)
        << sub << ": " << read_file(dir / "VARN.ERR");
  }
  expect_same_section(dir / "north/out.2DC", dir / "south/out.2DC");
  // A cell at (E, N) of the east-running line is at (3200 - N, 1000 + E)
  // once turned: (1100, 1000 + E), on the grid from the south end, 1850.
  const auto east = section_records(dir / "east/out.2DC");
  const auto north = section_records(dir / "north/out.2DC");
  ASSERT_FALSE(east.empty());
  ASSERT_EQ(north.size(), east.size());
  for (std::size_t i = 0; i < east.size(); ++i) {
    EXPECT_EQ(north[i][0], 3200.0f - east[i][1]) << "cell " << i;
    EXPECT_EQ(north[i][1], 1000.0f + east[i][0]) << "cell " << i;
    const float a = (north[i][1] - 1850.0f) / 12.5f;
    EXPECT_EQ(a, std::round(a)) << north[i][1];
    for (std::size_t f : {2u, 4u}) EXPECT_EQ(north[i][f], east[i][f]) << "cell " << i << ", " << f;
    for (std::size_t f : {3u, 5u}) {
      EXPECT_NEAR(north[i][f], east[i][f], 1e-5f * std::fabs(east[i][f]))
          << "cell " << i << ", " << f;
    }
  }
}

// The soundings of a column file: station (east of its receiver) -> point
// time -> conductivity, mS/m.
using Soundings = std::map<float, std::map<std::string, float>>;

Soundings soundings_of(const std::string& column_file) {
  Soundings s;
  const auto rows = lines_of(read_file(column_file));
  EXPECT_GT(rows.size(), 1u) << column_file;
  for (std::size_t k = 1; k < rows.size(); ++k) {
    const auto f = words_of(rows[k]);
    EXPECT_EQ(f.size(), 11u) << rows[k];
    if (f.size() == 11u) s[std::stof(f[1])][f[7]] = std::stof(f[5]);
  }
  return s;
}

// A missing reading stays with its own station: the along-line transform
// bridges it from the readings beside it.  Every other station keeps its
// points (the editing may decide one marginal point otherwise) and their
// conductivities move by little.  Fed to the filter as a reading of 0, each
// of these readings cost or gave the other stations 6 to 28 points and moved
// their conductivities by up to 240 to 320 % (the transforms within five
// stations changed, and with them the per-side extremes that the exchange
// subtracts from every station of that side).
TEST(SourceMappingLines, OneMissingReadingStaysWithItsStation) {
  struct Case {
    const char* name;
    int station;  // from the west end
    int gate;
    const char* mark;
    double largest_move;  // relative, at any other station's point
  };
  const Case cases[] = {
      // The near end's odd reflection pivots on the end reading; bridged, it
      // repeats its neighbour, which shifts that side's extreme and so every
      // station of the side by one constant: about a quarter (23 to 32 % at
      // every gate).
      {"first station, an end", 1, 8, "-9999999", 0.35},
      {"last station, the other end", 21, 8, "-1.0e30", 0.35},
      // A reading that the end's reflection mirrors (stations 2 to 6): under
      // 3 % at every gate.
      {"third station, mirrored by the end", 3, 8, "-1.0e30", 0.10},
      // Beside the loop centre, where the field is steepest along the line:
      // under 6 % at every gate.
      {"interior, beside the loop centre", 12, 8, "-9999999", 0.10},
  };
  ScratchDir dir;
  fs::create_directories(dir.path() / "clean");
  write_file(dir / "clean/line.txt", source_mapping_input({}));
  ASSERT_EQ(run_program(dir, {"clean/line.txt", "clean/out.xyz"}).exit_status, 0);
  const Soundings clean = soundings_of(dir / "clean/out.xyz.CDI");
  // Every station but the loop centre's, where the transform of the
  // symmetric field vanishes.
  ASSERT_EQ(clean.size(), 20u);
  for (const Case& c : cases) {
    const std::string sub = "missing" + std::to_string(c.station);
    fs::create_directories(dir.path() / sub);
    write_file(dir / (sub + "/line.txt"),
               source_mapping_input({.missing_station = c.station, .missing_gate = c.gate,
                                     .mark = c.mark}));
    ASSERT_EQ(run_program(dir, {sub + "/line.txt", sub + "/out.xyz"}).exit_status, 0) << c.name;
    const Soundings with_gap = soundings_of(dir / (sub + "/out.xyz.CDI"));
    const float own = 850.0f + 25.0f * static_cast<float>(c.station - 1);
    for (const auto& [east, points] : clean) {
      if (east == own) continue;
      const auto it = with_gap.find(east);
      ASSERT_NE(it, with_gap.end())
          << c.name << ": the station at " << east << " lost its sounding";
      int changed = 0;
      for (const auto& [t, sigma] : points) {
        const auto q = it->second.find(t);
        if (q == it->second.end()) {
          ++changed;
          continue;
        }
        EXPECT_LE(std::fabs(static_cast<double>(q->second) / sigma - 1.0), c.largest_move)
            << c.name << ": station at " << east << ", point at " << t << " ms: " << sigma
            << " mS/m became " << q->second;
      }
      for (const auto& [t, sigma] : it->second) changed += points.count(t) == 0 ? 1 : 0;
      EXPECT_LE(changed, 1) << c.name << ": points lost or gained at the station at " << east;
    }
  }
}

TEST(SourceMappingLines, LineShorterThanTheFilterStopsAndLeavesNoEmptyFiles) {
  ScratchDir dir;
  write_file(dir / "line.txt", source_mapping_input({.nstn = 10}));
  const ProgramRun r = run_program(dir, {"line.txt", "out.xyz"});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_NE(r.out.find(" >>>>>ERROR : Hilbert subroutine; IERR =            1\n"), std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("...processing..."), std::string::npos);
  EXPECT_EQ(files_in(dir.path()), (std::set<std::string>{"line.txt"}));
}

// A file of the source mapping that cannot be written (a link to /dev/full,
// where every write fails with ENOSPC as on a full disk) stops the run with
// its name, and no file of the run takes a name: neither the source files
// nor the main, column, flat and array files opened at start-up.  The link
// stands for a device and stays.
TEST(SourceMappingLines, FileThatCannotBeWrittenStopsAndLeavesNoResults) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
  struct Case {
    int IMODE;
    const char* file;
  };
  for (const Case& c : {Case{12, "out.SRC"}, Case{12, "out.2DC"}, Case{-12, "DUMP_Hilbert_in.txt"},
                        Case{-12, "DUMP_Hilbert_out.txt"}}) {
    ScratchDir dir;
    write_file(dir / "line.txt", source_mapping_input({.IMODE = c.IMODE}));
    fs::create_symlink("/dev/full", dir / c.file);
    const ProgramRun r = run_program(dir, {"line.txt", "out.xyz"});
    EXPECT_EQ(r.exit_status, 1) << c.file;
    EXPECT_NE(r.err.find("Cannot write output file \"" + std::string(c.file) +
                         "\": No space left on device\n"),
              std::string::npos)
        << c.file << "\n" << r.err;
    EXPECT_EQ(r.out.find("======================= end"), std::string::npos) << c.file;
    EXPECT_EQ(files_in(dir.path()), (std::set<std::string>{"line.txt", c.file})) << c.file;
  }
}

}  // namespace
}  // namespace varn::frontend

#endif  // VARN4_V5_PATH
