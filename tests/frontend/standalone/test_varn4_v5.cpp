// The standalone program VARN4_v5 run as a process in a scratch directory:
// command line, files, exit status, and whole runs.
#include <gtest/gtest.h>

#ifdef VARN4_V5_PATH

#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/errorstringlist.hpp"
#include "support/file_safety.hpp"
#include "support/parameter_record.hpp"
#include "support/program_run.hpp"
#include "support/synthetic_line.hpp"
#include "support/writer_test_util.hpp"

namespace varn::frontend {
namespace {

namespace fs = std::filesystem;
using test_support::lines_of;
using test_support::read_file;
using test_support::ScratchDir;
using test_support::words_of;
using test_support::write_file;

using test_support::ProgramRun;

// Runs the program in `dir` with `args`; its console input is `input`
// (pauses read empty lines from it, then the end of input).  With
// `file_size_limit_blocks` the run has that file-size limit (ulimit -f).
ProgramRun run_program(const ScratchDir& dir, const std::vector<std::string>& args,
                       const std::string& input = "\n\n\n\n", int file_size_limit_blocks = 0) {
  test_support::ProgramCall call;
  call.program = VARN4_V5_PATH;
  call.dir = dir.path();
  call.args = args;
  call.console_input = input;
  call.file_size_limit_blocks = file_size_limit_blocks;
  return test_support::run_program(call);
}

// Names of the files in `dir` (the run's own console files excluded).
std::vector<std::string> files_in(const ScratchDir& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir.path())) {
    const std::string name = e.path().filename().string();
    if (name != ".io") names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A small input file: four Z stations of six gates on a line east through a
// fixed loop.  `changes` replaces keyword values of the parameter record;
// `loop_shift` moves the loop of station 3 by that many metres east.
std::string input_file(const std::map<std::string, std::string>& changes = {},
                       float loop_shift = 0.0f) {
  std::string text = "Test line for the program tests\nignored line\n";
  text += test_support::parameter_record(test_support::parameter_values(6, changes));
  text += "\nTIMES(ms)= 0.1 0.2 0.4 0.8 1.6 3.2\nWIDTHS(ms)= 0.05 0.1 0.2 0.4 0.8 1.6\n";
  text += "LV1X LV2X LV3X LV4X LV1Y LV2Y LV3Y LV4Y LV1Z LV2Z LV3Z LV4Z RXX RXY RXZ CMP NCH "
          "CH1 CH2 CH3 CH4 CH5 CH6\n";
  const float values[] = {400.0f, 150.0f, 50.0f, 15.0f, 4.0f, 1.0f};
  for (int s = 1; s <= 4; ++s) {
    const float shift = s == 3 ? loop_shift : 0.0f;
    const float x0 = 1000.0f + shift;
    for (float x : {x0, x0 + 400, x0 + 400, x0}) text.append(std::to_string(x)).append(" ");
    text.append("2000 2000 2400 2400 0 0 0 0 ");
    text.append(std::to_string(1100 + 50 * s)).append(" 2200 0 Z 6");
    for (float v : values) text.append(" ").append(std::to_string(v * static_cast<float>(s)));
    text += "\n";
  }
  return text;
}

// --- Every run ---------------------------------------------------------------------

TEST(Varn4v5, BannerComesFirst) {
  ScratchDir dir;
  const ProgramRun r = run_program(dir, {});
  const auto lines = lines_of(r.out);
  ASSERT_GT(lines.size(), 16u);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(lines[i], "") << i;
  EXPECT_EQ(lines[7], " ====================== start =======================");
  EXPECT_EQ(lines[8], "               VArn v5.50c (Mar 2022)");
  EXPECT_EQ(lines[9], "            Tindemar Geophysics Pty. Ltd.");
  EXPECT_EQ(lines[11], "                      ref: 500");
  EXPECT_EQ(lines[12].substr(0, 26), "               build date ");
  EXPECT_EQ(lines[12].size(), 37u);
  EXPECT_EQ(lines[13].substr(0, 26), "               build time ");
  EXPECT_EQ(lines[13].size(), 34u);
}

// --- Command line ----------------------------------------------------------------

TEST(Varn4v5, NoArgumentsAndNoDefaultInput) {
  ScratchDir dir;
  write_file(dir / "VARN.ERR", "old\n");
  write_file(dir / "VARN.INFO", "old\n");
  const ProgramRun r = run_program(dir, {});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.err, "##### Varn ABORTED: file \"VARN4in.txt\" not found #####\n");
  EXPECT_NE(r.out.find(" >>>>>ERROR\n Input file \"VARN4in.txt\" does not exist.\n\n"),
            std::string::npos);
  EXPECT_TRUE(files_in(dir).empty()) << "old reports deleted, nothing created";
}

void expect_error_report(const ScratchDir& dir, int code) {
  const auto lines = lines_of(read_file(dir / "VARN.ERR"));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(words_of(lines[0]), std::vector<std::string>{std::to_string(code)});
  EXPECT_EQ(lines[1], ERRORSTRINGLIST(code));
}

TEST(Varn4v5, OneArgumentIsError18) {
  ScratchDir dir;
  write_file(dir / "line.txt", input_file());
  const ProgramRun r = run_program(dir, {"line.txt"});
  EXPECT_EQ(r.exit_status, 1);
  expect_error_report(dir, 18);
  EXPECT_NE(r.out.find(" \"" + std::string(VARN4_V5_PATH) + " line.txt\"\n"), std::string::npos);
  EXPECT_NE(r.out.find(" Varn stopped on error.\n"), std::string::npos);
  EXPECT_EQ(files_in(dir), (std::vector<std::string>{"VARN.ERR", "line.txt"}));
}

TEST(Varn4v5, ThreeArgumentsAreError18) {
  ScratchDir dir;
  const ProgramRun r = run_program(dir, {"a", "b", "c"});
  EXPECT_EQ(r.exit_status, 1);
  expect_error_report(dir, 18);
  EXPECT_NE(r.out.find(" #### Varn ABORTED: too many cmd line arguments ####\n"),
            std::string::npos);
}

TEST(Varn4v5, MissingInputFile) {
  ScratchDir dir;
  const ProgramRun r = run_program(dir, {"none.txt", "out.xyz"});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_NE(r.out.find(" ##### Varn ABORTED: input file not found #####\n"), std::string::npos);
  EXPECT_TRUE(files_in(dir).empty());
}

// Names that make two files of the run one file (the input, a result file,
// a report, a trace or a dump file; the files of the mode once the input is
// read) are refused before anything is created or removed, naming both.
// The refusal is error 18, unless one of the two is a report file: then no
// report is written, for it would be written over the other.
TEST(Varn4v5, NamesThatMakeTwoFilesOfTheRunOneAreRefused) {
  for (const auto& c : test_support::name_clash_cases()) {
    ScratchDir dir;
    const std::string content = test_support::example_line_with(c.changes);
    write_file(dir / c.input, content);
    if (c.hard_link != nullptr) fs::create_hard_link(dir / c.input, dir / c.hard_link);
    const auto before = test_support::folder_state(dir.path());
    const ProgramRun r = run_program(dir, {c.input, c.output});
    EXPECT_EQ(r.exit_status, 1) << c.name;
    EXPECT_NE(r.out.find("\n >>>>> ERROR\n Two files of the run would be one file:\n " +
                         std::string(c.first) + "\n " + c.second + "\n"),
              std::string::npos)
        << c.name << "\n" << r.out;
    EXPECT_EQ(r.out.find("...processing..."), std::string::npos) << c.name;
    EXPECT_EQ(read_file(dir / c.input), content) << c.name;
    EXPECT_EQ(test_support::folder_state(dir.path()), before) << c.name;
    if (c.report_file) {
      for (const std::string report : {"VARN.ERR", "VARN.INFO"}) {
        EXPECT_EQ(fs::exists(dir / report), c.input == report) << c.name << ": " << report;
      }
    } else {
      expect_error_report(dir, 18);
    }
  }
}

// A name is checked only against the files the mode writes: an input named
// like the source file of its output name is read when the mode maps no
// sources.
TEST(Varn4v5, AnInputNamedLikeAFileOfAnotherModeIsRead) {
  ScratchDir dir;
  const std::string content = test_support::example_line_text();  // IMODE 2
  write_file(dir / "b.SRC", content);
  const ProgramRun r = run_program(dir, {"b.SRC", "b.xyz"});
  ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
  EXPECT_EQ(read_file(dir / "b.SRC"), content);
  EXPECT_EQ(files_in(dir), (std::vector<std::string>{"b.SRC", "b.xyz", "b.xyz.ARR", "b.xyz.CDI",
                                                     "b.xyz.FLA"}));
}

// --- Preparation of the line -----------------------------------------------------

TEST(Varn4v5, MixedLoopsOnAFixedLoopSurvey) {
  ScratchDir dir;
  write_file(dir / "line.txt", input_file({}, /*loop_shift=*/10.0f));
  const ProgramRun r = run_program(dir, {"line.txt", "out.xyz"});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_NE(r.out.find(" The first Tx difference occurs at reading           3\n"),
            std::string::npos);
  EXPECT_EQ(r.out.find("...processing..."), std::string::npos);
  EXPECT_FALSE(fs::exists(dir / "VARN.ERR"));  // an uncoded stop: no report file
  // The output files opened at start-up are still empty: none is left.
  EXPECT_EQ(files_in(dir), (std::vector<std::string>{"line.txt"}));
}

TEST(Varn4v5, ReadErrorLeavesTheEarlierResultsAsTheyWere) {
  ScratchDir dir;
  write_file(dir / "VARN4out.txt.CDI", "results of an earlier run\n");
  write_file(dir / "line.txt", input_file({{"IMODE", "77"}}));  // not a mode
  const ProgramRun r = run_program(dir, {"line.txt", "VARN4out.txt"});
  EXPECT_EQ(r.exit_status, 1);
  ASSERT_TRUE(fs::exists(dir / "VARN.ERR"));
  // No result of the run takes a name, and none is left under another.
  EXPECT_EQ(files_in(dir), (std::vector<std::string>{"VARN.ERR", "VARN4out.txt.CDI", "line.txt"}));
  EXPECT_EQ(read_file(dir / "VARN4out.txt.CDI"), "results of an earlier run\n");
}

// --- Whole runs ------------------------------------------------------------------

TEST(Varn4v5, ExampleLineRecoversTheHalfspace) {
  const std::string example = std::string(VARN_SOURCE_DIR) + "/examples/example_line.txt";
  ASSERT_TRUE(fs::exists(example)) << "the example line is part of the project";
  ScratchDir dir;
  fs::copy_file(example, dir / "example_line.txt");
  const ProgramRun r = run_program(dir, {"example_line.txt", "out.xyz"});
  ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
  EXPECT_EQ(files_in(dir), (std::vector<std::string>{"example_line.txt", "out.xyz",
                                                     "out.xyz.ARR", "out.xyz.CDI",
                                                     "out.xyz.FLA"}));
  const auto out_lines = lines_of(r.out);
  ASSERT_GE(out_lines.size(), 4u);
  EXPECT_EQ(out_lines[out_lines.size() - 4], " ======================= end ========================");
  EXPECT_NE(out_lines[out_lines.size() - 2].find("seconds CPU time used."), std::string::npos);
  EXPECT_NE(r.out.find("  Stations processed:          21\n"), std::string::npos);

  // Conductivities of the inverted gates: the halfspace is 10 mS/m.
  const auto cdi = lines_of(read_file(dir / "out.xyz.CDI"));
  ASSERT_GT(cdi.size(), 1u);
  // Nine in ten points lie within 5 % of the halfspace; the few that stray
  // belong to stations outside the loop, whose decays change sign.
  int near_halfspace = 0, rows = 0;
  for (std::size_t i = 1; i < cdi.size(); ++i) {
    const auto w = words_of(cdi[i]);
    ASSERT_EQ(w.size(), 11u) << cdi[i];
    const double cond = std::stod(w[5]);
    ++rows;
    if (cond > 9.5 && cond < 10.5) ++near_halfspace;
  }
  EXPECT_GT(rows, 21 * 10);
  EXPECT_GT(near_halfspace, rows * 9 / 10);
}

// A channel value below the single-precision range is a missing reading, as
// are -9999999 and every station value below -1.0e29: the run writes the same
// results as with those in its place (the run's date aside), and other
// results than with the reading the file held there.
TEST(Varn4v5, ChannelValueBelowTheSingleRangeIsProcessedAsAMissingReading) {
  const std::string example =
      read_file(std::string(VARN_SOURCE_DIR) + "/examples/example_line.txt");
  const std::string reading = " -5.722599e+02 ";  // station 2, CH3
  ASSERT_EQ(example.find(reading), example.rfind(reading));
  ASSERT_NE(example.find(reading), std::string::npos);
  const auto results_with = [&](const std::string& value) {
    std::string text = example;
    text.replace(text.find(reading), reading.size(), " " + value + " ");
    ScratchDir dir;
    write_file(dir / "line.txt", text);
    const ProgramRun r = run_program(dir, {"line.txt", "out.xyz"});
    EXPECT_EQ(r.exit_status, 0) << value << "\n" << r.out << r.err;
    EXPECT_EQ(r.err, "") << value;
    std::string results;
    for (const char* name : {"out.xyz", "out.xyz.CDI", "out.xyz.FLA", "out.xyz.ARR"}) {
      results += std::string("== ") + name + "\n";
      for (const std::string& line : lines_of(read_file(dir / name))) {
        if (!line.starts_with("/ Run date and time")) results += line + "\n";
      }
    }
    return results;
  };
  const std::string missing = results_with("-9999999");
  EXPECT_NE(results_with("-5.722599e+02"), missing);
  for (const char* value : {"-1e30", "-1e39", "-1e400", "-1.0D+40"}) {
    EXPECT_EQ(results_with(value), missing) << value;
  }
}

// Points (depth, conductivity, time) of one station, in file order.
using Points = std::vector<std::array<double, 3>>;

TEST(Varn4v5, FlatArrayAndColumnFilesAgreeAndNameTheStations) {
  // The example line read from another folder (with a dot in its name) and
  // written into a third: the stations are labelled by the file's own name.
  ScratchDir dir;
  fs::create_directories(dir.path() / "data.v1");
  fs::create_directories(dir.path() / "res.d");
  fs::copy_file(std::string(VARN_SOURCE_DIR) + "/examples/example_line.txt",
                dir / "data.v1/example_line.txt");
  const ProgramRun r = run_program(dir, {"data.v1/example_line.txt", "res.d/out.xyz"});
  ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
  const std::string main = read_file(dir / "res.d/out.xyz");
  EXPECT_NE(main.find("\nLine _example_line_00001\n"), std::string::npos);
  EXPECT_NE(main.find("\nLine _example_line_00021\n"), std::string::npos);

  // Column file: rows grouped by station position.
  std::vector<Points> cdi;
  std::string last;
  const auto cdi_lines = lines_of(read_file(dir / "res.d/out.xyz.CDI"));
  for (std::size_t i = 1; i < cdi_lines.size(); ++i) {
    const auto w = words_of(cdi_lines[i]);
    if (w[1] + w[2] != last) cdi.emplace_back();
    last = w[1] + w[2];
    cdi.back().push_back({-std::stod(w[4]), std::stod(w[5]), std::stod(w[7])});
  }
  // Flat file: every point; those with a negative conductivity are in no
  // other file.
  std::vector<Points> fla;
  last.clear();
  for (const auto& line : lines_of(read_file(dir / "res.d/out.xyz.FLA"))) {
    const auto w = words_of(line);
    ASSERT_EQ(w.size(), 5u) << line;
    if (w[0] + w[1] != last) fla.emplace_back();
    last = w[0] + w[1];
    if (std::stod(w[3]) >= 0.0) fla.back().push_back({-std::stod(w[2]), std::stod(w[3]), std::stod(w[4])});
  }
  // Array-channel file: M columns per array, the first M written points.
  const auto arr_lines = lines_of(read_file(dir / "res.d/out.xyz.ARR"));
  ASSERT_GT(arr_lines.size(), 5u);
  const auto names = words_of(arr_lines[4]);
  const std::size_t M = (names.size() - 5) / 3;
  EXPECT_EQ(names.back(), "Time" + std::to_string(M));
  std::vector<Points> arr;
  for (std::size_t i = 5; i < arr_lines.size(); ++i) {
    const auto w = words_of(arr_lines[i]);
    ASSERT_EQ(w.size(), 5 + 3 * M) << arr_lines[i];
    arr.emplace_back();
    for (std::size_t c = 0; c < M && w[5 + c] != "*"; ++c) {
      arr.back().push_back(
          {-std::stod(w[5 + c]), std::stod(w[5 + M + c]), std::stod(w[5 + 2 * M + c])});
    }
  }

  ASSERT_EQ(cdi.size(), 21u);
  ASSERT_EQ(fla.size(), cdi.size());
  ASSERT_EQ(arr.size(), cdi.size());
  for (std::size_t st = 0; st < cdi.size(); ++st) {
    ASSERT_EQ(fla[st].size(), cdi[st].size()) << "station " << st + 1;
    ASSERT_EQ(arr[st].size(), std::min(cdi[st].size(), M)) << "station " << st + 1;
    for (std::size_t k = 0; k < cdi[st].size(); ++k) {
      for (int v = 0; v < 3; ++v) {
        // Two decimals (depth, conductivity) or three (time) in the column
        // file: half a unit of its last place.
        const double tol = v == 2 ? 0.00051 : 0.0051;
        EXPECT_NEAR(fla[st][k][v], cdi[st][k][v], tol) << st + 1 << "," << k + 1 << "," << v;
        if (k < arr[st].size()) {
          EXPECT_NEAR(arr[st][k][v], cdi[st][k][v], tol) << st + 1 << "," << k + 1 << "," << v;
        }
      }
    }
  }
}

// The example line with `from` replaced by `to` in its parameter record.
std::string example_with(const std::string& from, const std::string& to) {
  std::string text = read_file(std::string(VARN_SOURCE_DIR) + "/examples/example_line.txt");
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST(Varn4v5, WithoutOptionalFilesOnlyTheColumnFileIsLeft) {
  ScratchDir dir;
  write_file(dir / "line.txt", example_with("OUTPUTFMT=7", "OUTPUTFMT=0"));
  const ProgramRun r = run_program(dir, {"line.txt", "out.xyz"});
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(files_in(dir), (std::vector<std::string>{"line.txt", "out.xyz.CDI"}));
}

// --- Output that cannot be completed -------------------------------------------------
//
// One file of the run cannot be written: a link to /dev/full (a device,
// written directly: every write fails with ENOSPC, as on a full disk), a
// directory in its place or a missing folder (it cannot be opened).  The run
// must stop with a message naming the file and the system's reason, exit 1,
// never print its end lines, and leave every name as it was: no result, no
// temporary file, the link and the directory still there.

struct BlockedOutput {
  std::string output;   // the output name
  const char* blocked;  // the file in the way, or nullptr
  const char* in_the_way;  // "folder": a directory in its place, else the target of a link there
  std::string message;  // on standard error
  bool before_reading;  // refused before the input is read
};

// Stopped before the line is processed, or even read, where the names alone
// tell that no result can be put in place: a link at a result name that
// leads into /proc (here to the run's own standard output, a file), a name
// too long for the folder (the ".FLA" of a 252-byte name).
TEST(Varn4v5, OutputThatCannotBeCompletedStopsAndLeavesNoResults) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
  const std::string long_name(252, 'o');
  const BlockedOutput cases[] = {
      {"out.xyz", "out.xyz", "/dev/full",
       "Cannot write output file \"out.xyz\": No space left on device\n", false},
      {"out.xyz", "out.xyz.CDI", "/dev/full",
       "Cannot write output file \"out.xyz.CDI\": No space left on device\n", false},
      {"out.xyz", "out.xyz.FLA", "/dev/full",
       "Cannot write output file \"out.xyz.FLA\": No space left on device\n", false},
      {"out.xyz", "out.xyz.ARR", "/dev/full",
       "Cannot write output file \"out.xyz.ARR\": No space left on device\n", false},
      {"out.xyz", "out.xyz.FLA", "folder",
       "Cannot open output file \"out.xyz.FLA\" for writing: Is a directory\n", true},
      {"nodir/x.xyz", nullptr, nullptr,
       "Cannot open output file \"nodir/x.xyz\" for writing: No such file or directory\n", true},
      {"out.xyz", "out.xyz.CDI", "/proc/self/fd/1",
       "Cannot open output file \"out.xyz.CDI\" for writing: it is a link that leads into /proc, "
       "and a run never replaces such a link with a result\n",
       true},
      {long_name, nullptr, nullptr,
       "Cannot open output file \"" + long_name + ".FLA\" for writing: File name too long\n", true}};
  for (const BlockedOutput& c : cases) {
    ScratchDir dir;
    // The example line selects every file (OUTPUTFMT 7).
    write_file(dir / "line.txt", example_with("OUTPUTFMT=7", "OUTPUTFMT=7"));
    if (c.blocked != nullptr && std::string(c.in_the_way) == "folder") {
      fs::create_directory(dir / c.blocked);
    } else if (c.blocked != nullptr) {
      fs::create_symlink(c.in_the_way, dir / c.blocked);
    }
    const auto before = test_support::folder_state(dir.path());
    const ProgramRun r = run_program(dir, {"line.txt", c.output});
    EXPECT_EQ(r.exit_status, 1) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.message << "\n" << r.err;
    EXPECT_EQ(r.out.find("Stations processed"), std::string::npos) << c.message;
    EXPECT_EQ(r.out.find("======================= end"), std::string::npos) << c.message;
    if (c.before_reading) {
      EXPECT_EQ(r.out.find(" Comment "), std::string::npos) << c.message;
    }
    EXPECT_EQ(test_support::folder_state(dir.path()), before) << c.message;
  }
}

// A run that fails, for whatever reason, leaves every file as it was before
// it: earlier results, a link at a result name and the file it leads to in
// another folder, a link to a device, earlier dumps.  No temporary file is
// left.  The reasons: a read error, no solutions (error 88), a device that
// fails every write, the file-size limit (its signal ignored, the write
// fails: the failed-write path, exit 1 with the system's reason), and a
// result that fails after IMODE -12 has written its dumps.
struct FailedRun {
  const char* name;
  std::string input;
  int file_size_limit_blocks;
  const char* message;  // expected on standard error, or ""
};

std::vector<FailedRun> failed_runs() {
  return {
      {"read_error", test_support::example_line_with({{"IMODE", "77"}}), 0, ""},
      {"no_solutions", test_support::quiet_example_line(), 0, ""},
      {"device_fails", test_support::example_line_text(), 0,
       "Cannot write output file \"out.xyz.ARR\": No space left on device\n"},
      {"file_size_limit", test_support::example_line_text(), 30, ": File too large\n"},
      {"after_the_dumps", test_support::example_line_with({{"IMODE", "-12"}, {"NCX", "1"}}), 0,
       "Cannot write output file \"out.xyz.ARR\": No space left on device\n"},
  };
}

// The files around a run: earlier results, a link at the column file's name
// to a file in another folder, the array file's name a link to /dev/full
// (for the cases that need a failing device) and an earlier dump.
void make_earlier_files(const ScratchDir& dir, bool failing_device, bool main_file = true) {
  fs::create_directory(dir.path() / "keep");
  write_file(dir / "keep/kept.CDI", "earlier column file\n");
  if (main_file) write_file(dir / "out.xyz", "earlier main file\n");
  fs::create_symlink("keep/kept.CDI", dir / "out.xyz.CDI");
  write_file(dir / "out.xyz.FLA", "earlier flat file\n");
  if (failing_device) fs::create_symlink("/dev/full", dir / "out.xyz.ARR");
  write_file(dir / "DUMP_Hilbert_in.txt", "earlier dump\n");
}

TEST(Varn4v5, AFailedRunLeavesEveryFileAsItWas) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
  for (const FailedRun& c : failed_runs()) {
    ScratchDir dir;
    write_file(dir / "line.txt", c.input);
    make_earlier_files(dir, std::string(c.message).find("No space") != std::string::npos);
    const auto before = test_support::folder_state(dir.path());
    const ProgramRun r = run_program(dir, {"line.txt", "out.xyz"}, "\n\n\n\n", c.file_size_limit_blocks);
    EXPECT_EQ(r.exit_status, 1) << c.name << "\n" << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << "\n" << r.err;
    EXPECT_EQ(test_support::folder_state(dir.path()), before) << c.name;
  }
}

// A complete run replaces a link at a result name with the result, never
// writing through it; a name that stands for a device is written directly
// and stays; a file OUTPUTFMT does not select is removed, a device is not.
TEST(Varn4v5, AGoodRunReplacesALinkAndWritesADevice) {
  ScratchDir plain;
  write_file(plain / "line.txt", test_support::example_line_text());
  ASSERT_EQ(run_program(plain, {"line.txt", "out.xyz"}).exit_status, 0);
  struct Case {
    const char* name;
    const char* OUTPUTFMT;
    std::map<std::string, std::string> after;  // folder_state of the results and links
  };
  const std::string cdi = "file: " + read_file(plain / "out.xyz.CDI");
  const Case cases[] = {
      {"all_files", "7",
       {{"out.xyz", "main file"}, {"out.xyz.CDI", cdi}, {"out.xyz.FLA", "link to /dev/null"},
        {"out.xyz.ARR", "file: " + read_file(plain / "out.xyz.ARR")}}},
      {"column_file_only", "0", {{"out.xyz.CDI", cdi}, {"out.xyz.FLA", "link to /dev/null"}}},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    write_file(dir / "line.txt", example_with("OUTPUTFMT=7", std::string("OUTPUTFMT=") + c.OUTPUTFMT));
    fs::create_directory(dir.path() / "keep");
    write_file(dir / "keep/kept.CDI", "earlier column file\n");
    fs::create_symlink("keep/kept.CDI", dir / "out.xyz.CDI");
    fs::create_symlink("/dev/null", dir / "out.xyz.FLA");
    write_file(dir / "out.xyz.ARR", "earlier array file\n");
    const ProgramRun r = run_program(dir, {"line.txt", "out.xyz"});
    ASSERT_EQ(r.exit_status, 0) << c.name << "\n" << r.err;
    auto state = test_support::folder_state(dir.path());
    EXPECT_EQ(state["keep/kept.CDI"], "file: earlier column file\n") << c.name;
    // Everything else of the folder: the results, and no temporary file.
    std::map<std::string, std::string> results;
    for (const auto& [name, what] : state) {
      if (name == "line.txt" || name.rfind("keep", 0) == 0) continue;
      // The main file's header carries the run's date and time.
      results[name] = name == "out.xyz" ? "main file" : what;
    }
    EXPECT_EQ(results, c.after) << c.name;
  }
}

TEST(Varn4v5, NoSolutionsIsError88) {
  // Every value far below CUTOFF: no channel survives, no sounding.
  const std::string quiet = test_support::quiet_example_line();
  ScratchDir dir;
  write_file(dir / "line.txt", quiet);
  const ProgramRun r = run_program(dir, {"line.txt", "out.xyz"});
  EXPECT_EQ(r.exit_status, 1);
  expect_error_report(dir, 88);
  // A failed run: no file of its results takes a name, the main file with
  // only its general header neither.
  EXPECT_EQ(files_in(dir), (std::vector<std::string>{"VARN.ERR", "line.txt"}));
}

TEST(Varn4v5, InfinitemWithBothOffsetsIsError14) {
  ScratchDir dir;
  write_file(dir / "line.txt", example_with("IMODE=2", "IMODE=4 XOFF=50 YOFF=50"));
  const ProgramRun r = run_program(dir, {"line.txt", "out.xyz"});
  EXPECT_EQ(r.exit_status, 1);
  expect_error_report(dir, 14);
  EXPECT_EQ(r.out.find("Infinitem offset direction"), std::string::npos);
}

TEST(Varn4v5, InfinitemWithoutOffsetsWarnsAndGoesOn) {
  ScratchDir dir;
  write_file(dir / "line.txt", example_with("IMODE=2", "IMODE=4 XOFF=0 YOFF=0"));
  const ProgramRun r = run_program(dir, {"line.txt", "out.xyz"});
  const auto info = lines_of(read_file(dir / "VARN.INFO"));
  ASSERT_EQ(info.size(), 2u);
  EXPECT_EQ(words_of(info[0]), std::vector<std::string>{"92"});
  EXPECT_EQ(info[1], ERRORSTRINGLIST(92));
  // The first loop side runs east: bearing 90 degrees.
  EXPECT_NE(r.out.find(" bearing of   90.00000    degrees.\n"), std::string::npos);
  EXPECT_NE(r.out.find(" ...processing...\n"), std::string::npos);
}

// A report file that cannot be opened (a directory in its place: the start
// of a run deletes only files) is said on standard error, and the run goes
// on as the report says: after warning 93 (quasi-B of data named quasi-B)
// to its results, after error 14 (Infinitem offsets along both axes) to its
// stop, with no result.
TEST(Varn4v5, AReportFileThatCannotBeOpenedIsSaidAndTheRunGoesOn) {
  struct Case {
    const char* name;
    test_support::ParameterValues changes;
    const char* report;
    int exit_status;
    std::vector<std::string> files;
  };
  const Case cases[] = {
      {"warning", {{"IMODE", "20"}, {"IDAT", "-3"}}, "VARN.INFO", 0,
       {"VARN.INFO", "line.txt", "out.xyz", "out.xyz.ARR", "out.xyz.CDI", "out.xyz.FLA"}},
      {"error", {{"IMODE", "4"}, {"XOFF", "50"}, {"YOFF", "50"}}, "VARN.ERR", 1,
       {"VARN.ERR", "line.txt"}},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    write_file(dir / "line.txt", test_support::example_line_with(c.changes));
    fs::create_directory(dir / c.report);
    const ProgramRun r = run_program(dir, {"line.txt", "out.xyz"});
    EXPECT_EQ(r.exit_status, c.exit_status) << c.name << "\n" << r.err;
    EXPECT_EQ(r.err, std::string("input/output error: cannot open report file \"") + c.report +
                         "\" for writing: Is a directory\n")
        << c.name;
    EXPECT_TRUE(fs::is_directory(dir / c.report)) << c.name;
    EXPECT_EQ(files_in(dir), c.files) << c.name;
    EXPECT_EQ(r.out.find("======================= end") != std::string::npos, c.exit_status == 0)
        << c.name;
  }
}


// --- A synthetic halfspace line through the whole program -----------------------

// An input file for a fixed 200 m loop over a homogeneous halfspace, its
// values made with the processing's own forward model exactly as the program
// hands the line to the processing: gate times shifted by half the ramp,
// dB/dt scaled by the receiver area and both turn counts, B per transmitter
// turn times the turns.  Receivers inside the loop only.
struct ProgramLine {
  test_support::HalfspaceLine h;
  float rxarea = 100.0f;
  int txturns = 2, rxturns = 5;
  const char* eol = "\n";
  bool bom = false;  // the file starts with a UTF-8 byte-order mark
};

std::string halfspace_input(ProgramLine& p) {
  auto& h = p.h;
  h.ngates = 24;
  h.PCERR = 0.1f;
  h.side = 200.0f;
  const bool b_field = h.IDAT == -2;
  h.RXAREA = p.rxarea * static_cast<float>(p.rxturns) * static_cast<float>(p.txturns);
  const test_support::Gates gates = test_support::line_gates(h);
  const std::vector<float>& t = gates.t;
  const std::vector<float>& w = gates.w;
  std::string text = p.bom ? "\xEF\xBB\xBF" : "";
  const auto put = [&text](const char* fmt, auto v) { test_support::append_formatted(text, fmt, v); };
  text.append("Synthetic halfspace line").append(p.eol).append("second line").append(p.eol);
  put("NTIMMAX=%d ISURV=1", h.ngates);
  put(" RXAREA=%g", p.rxarea);
  text.append(" PCERR=0.1 PERT=0.5 TOL=0.00001 CUTOFF=0.000001 ITMAX=50 SIG_ST=0.05");
  text.append(" MINDELTA=0.1 NOPULS=1 OFFTIM=0 SHARPEN=0 IMODE=2 IEDIT=1 RON=0");
  put(" INST=%d", h.INST);
  put(" IDAT=%d", h.IDAT);
  put(" ROFF=%g", h.ramp_ms);
  put(" TXTURNS=%d", p.txturns);
  put(" RXTURNS=%d", p.rxturns);
  text.append(" NCX=0 NCY=0 OUTPUTFMT=1").append(p.eol);
  text.append("TIMES(ms)=");
  for (float v : t) put(" %.9g", v);
  text.append(p.eol).append("WIDTHS(ms)=");
  for (float v : w) put(" %.9g", v);
  text.append(p.eol).append("LV1X,LV2X,LV3X,LV4X,LV1Y,LV2Y,LV3Y,LV4Y,LV1Z,LV2Z,LV3Z,LV4Z,");
  text.append("RXX,RXY,RXZ,CMP,NCH,CH1").append(p.eol);
  for (std::size_t i = 0; i < h.rx_east.size(); ++i) {
    const float xr = 100.0f + h.rx_east[i], yr = 100.0f + h.rx_north[i];
    text.append("1000 1200 1200 1000 2000 2000 2200 2200 0 0 0 0");
    put(" %.2f", 1000.0f + xr);
    put(" %.2f 0 Z", 2000.0f + yr);
    put(" %d", h.ngates);
    for (int k = 0; k < h.ngates; ++k) {
      float v = test_support::model_value(h, 100.0f, 100.0f, xr, yr, t[k] + 0.5f * h.ramp_ms, w[k]);
      if (b_field) v *= static_cast<float>(p.txturns);
      put(" %.9g", v);
    }
    text.append(p.eol);
  }
  return text;
}

TEST(Varn4v5, HalfspaceLineComesBackAtTheHalfspaceConductivity) {
  struct Case {
    const char* name;
    int IDAT, INST;
    float ramp_ms;
    const char* eol;
    bool bom = false;
  };
  for (const Case& c : {Case{"dbdt_ramp_inst1", -1, 1, 0.1f, "\n"},
                        Case{"dbdt_crlf", -1, 0, 0.0f, "\r\n"},
                        Case{"dbdt_byte_order_mark", -1, 0, 0.0f, "\n", true},
                        Case{"bfield_turns", -2, 1, 0.05f, "\n"}}) {
    ProgramLine p;
    p.h.sigma = 0.01;
    p.h.IDAT = c.IDAT;
    p.h.INST = c.INST;
    p.h.ramp_ms = c.ramp_ms;
    p.eol = c.eol;
    p.bom = c.bom;
    // Centre, off-centre, and 10 m inside a side.  Nearer to a side the
    // early gates see the nearby wire rather than the loop: within about a
    // metre the early-time derivative has the sign of an outside receiver
    // (the station gets no critical time and no sounding), and at a few
    // metres the fits of the earliest gates find other roots and the merge
    // can place a critical point far off the halfspace.
    p.h.rx_east = {0.0f, 30.0f, -60.0f, 90.0f};
    p.h.rx_north = {0.0f, 20.0f, 45.0f, -10.0f};
    ScratchDir dir;
    write_file(dir / "line.txt", halfspace_input(p));
    const ProgramRun r = run_program(dir, {"line.txt", "out.xyz"});
    ASSERT_EQ(r.exit_status, 0) << c.name << "\n" << r.out << r.err;
    EXPECT_FALSE(fs::exists(dir / "VARN.ERR")) << c.name;
    // Every point of the column file carries 10 mS/m; the data error of
    // 0.1 % allows about 0.1 % in conductivity.
    const auto cdi = lines_of(read_file(dir / "out.xyz.CDI"));
    std::map<std::string, int> rows_per_station;
    double last_depth = 0.0;
    std::string last_station;
    for (std::size_t i = 1; i < cdi.size(); ++i) {
      const auto f = words_of(cdi[i]);
      ASSERT_EQ(f.size(), 11u) << cdi[i];
      EXPECT_NEAR(std::stod(f[5]), 10.0, 0.1) << c.name << ": " << cdi[i];
      const std::string station = f[1];
      const double depth = -std::stod(f[4]);
      if (station == last_station) {
        EXPECT_GT(depth, last_depth) << c.name << ": " << cdi[i];
      }
      last_station = station;
      last_depth = depth;
      ++rows_per_station[station];
    }
    EXPECT_EQ(rows_per_station.size(), p.h.rx_east.size()) << c.name;
    for (const auto& [station, rows] : rows_per_station) {
      EXPECT_GE(rows, p.h.ngates - 2) << c.name << " station at x " << station;
    }
    if (c.bom) {
      // The mark is not part of the comment: every result file is that of
      // the same line without it, the main file apart from its run date.
      p.bom = false;
      ScratchDir plain;
      write_file(plain / "line.txt", halfspace_input(p));
      ASSERT_EQ(run_program(plain, {"line.txt", "out.xyz"}).exit_status, 0) << c.name;
      ASSERT_EQ(files_in(dir), files_in(plain)) << c.name;
      const auto without_run_date = [](const std::string& text) {
        std::vector<std::string> lines = lines_of(text);
        std::erase_if(lines, [](const std::string& l) { return l.starts_with("/ Run date"); });
        return lines;
      };
      for (const std::string& name : files_in(plain)) {
        if (name == "line.txt") continue;
        EXPECT_EQ(without_run_date(read_file(dir / name)),
                  without_run_date(read_file(plain / name)))
            << c.name << ": " << name;
      }
      EXPECT_NE(read_file(dir / "out.xyz").find("\n/ COMMENT: Synthetic halfspace line\n"),
                std::string::npos)
          << c.name;
    }
  }
}

}  // namespace
}  // namespace varn::frontend

#endif  // VARN4_V5_PATH
