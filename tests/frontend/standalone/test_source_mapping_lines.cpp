// Source-mapping lines (IMODE 12 and -12) through the standalone program:
// a fixed-loop Z dB/dt line over a halfspace, made with the processing's own
// forward model, run as a process; the ".SRC" and ".2DC" files in their
// layouts, next to the output file also when its folders have dots.
#include <gtest/gtest.h>

#ifdef VARN4_V5_PATH

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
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

// A 200 m fixed loop over a 0.01 S/m halfspace, `nstn` receivers on the
// east-west line through its centre, `spacing` m apart, run towards
// increasing or decreasing east.  The core fits the in-line component (NCX 1);
// a channel's two branches are one solution here, so MINDELTA 0 keeps them.
std::string source_mapping_input(int IMODE, int nstn, float spacing, bool westwards = false) {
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
                "MINDELTA=0 INST=0 NOPULS=1 OFFTIM=0 SHARPEN=0 IDAT=-1 IMODE=%d IEDIT=1 ", IMODE);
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
  const float first = -0.5f * spacing * static_cast<float>(nstn - 1);
  for (int s = 0; s < nstn; ++s) {
    const int i = westwards ? nstn - 1 - s : s;
    const float dx = first + spacing * static_cast<float>(i);  // from the loop centre
    text += "1000 1200 1200 1000 2000 2000 2200 2200 0 0 0 0";
    std::snprintf(buf, sizeof buf, " %.2f 2100 0 Z %d", static_cast<double>(1100.0f + dx), kGates);
    text += buf;
    for (int k = 0; k < kGates; ++k) {
      const float v = test_support::model_value(h, 100.0f, 100.0f, 100.0f + dx, 100.0f,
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
  write_file(dir / "line.txt", source_mapping_input(12, 21, 25.0f));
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
  write_file(dir / "plain/line.txt", source_mapping_input(12, 21, 25.0f));
  write_file(dir / "debug/line.txt", source_mapping_input(-12, 21, 25.0f));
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

TEST(SourceMappingLines, WestwardLineMapsTheSameSources) {
  // The line is symmetric about the loop centre: run westwards (LOOP_DIR +1)
  // it sees the same field at the same places and maps the same sources.
  ScratchDir dir;
  fs::create_directories(dir.path() / "east");
  fs::create_directories(dir.path() / "west");
  write_file(dir / "east/line.txt", source_mapping_input(12, 21, 25.0f));
  write_file(dir / "west/line.txt", source_mapping_input(-12, 21, 25.0f, /*westwards=*/true));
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
  // The section's cells run east from the first station, 1350 on the
  // westward line: a source west of it has no cell (half a cell of 12.5 m
  // at most).
  const auto sec = lines_of(read_file(dir / "west/out.2DC"));
  ASSERT_FALSE(sec.empty());
  for (std::size_t i = 1; i < sec.size(); ++i) {
    EXPECT_FLOAT_EQ(std::stof(words_of(sec[i])[0]), 1350.0f) << sec[i];
  }
}

TEST(SourceMappingLines, LineShorterThanTheFilterStopsAndLeavesNoEmptyFiles) {
  ScratchDir dir;
  write_file(dir / "line.txt", source_mapping_input(12, 10, 25.0f));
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
    write_file(dir / "line.txt", source_mapping_input(c.IMODE, 21, 25.0f));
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
