// The interface program Varn_interface_INTEL run as a process: its command
// line, its interactive run on a terminal, whole runs compared with
// VARN4_v5 (UTEM lines with a missing reading among them, source-mapping
// lines read either way), and its binding to the shared library.
#include <gtest/gtest.h>

#if defined(VARN_INTERFACE_PATH) && defined(VARN4_V5_PATH)

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "interface/terminal_child.hpp"
#include "support/file_safety.hpp"
#include "support/frontend_support.hpp"
#include "support/program_run.hpp"
#include "support/synthetic_line.hpp"
#include "support/total_field_file.hpp"
#include "support/writer_test_util.hpp"

namespace varn::iface {
namespace {

namespace fs = std::filesystem;
using test_support::ChildOutcome;
using test_support::run_program;
using test_support::run_program_on_terminal;
using varn::test_support::lines_of;
using varn::test_support::read_file;
using varn::test_support::ScratchDir;
using varn::test_support::words_of;
using varn::test_support::write_file;

const std::string kInterface = VARN_INTERFACE_PATH;
const std::string kStandalone = VARN4_V5_PATH;

std::string example_line() {
  return read_file(std::string(VARN_SOURCE_DIR) + "/examples/example_line.txt");
}

// Files in `dir`, sorted.
std::vector<std::string> files_in(const ScratchDir& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::size_t count_of(const std::string& text, const std::string& piece) {
  std::size_t n = 0;
  for (auto at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

const std::string& pause_prompt() { return frontend::test_support::pause_output(); }

// --- Start-up and command line ---------------------------------------------------

TEST(VarnInterface, BannerShowsTheLibraryVersionAndItsBuildStamp) {
  ScratchDir dir;
  write_file(dir / "VARN.ERR", "old\n");
  write_file(dir / "VARN.INFO", "old\n");
  const ChildOutcome r = run_program(dir.path(), kInterface, {"missing.txt", "out.xyz"});
  EXPECT_EQ(r.exit_status, 1);
  const auto lines = lines_of(r.out);
  ASSERT_GT(lines.size(), 16u) << r.out;
  for (int i = 0; i < 7; ++i) EXPECT_EQ(lines[i], "") << i;
  EXPECT_EQ(lines[7], " ====================== start =======================");
  EXPECT_EQ(lines[8], "               VArn v5.50c (Mar 2022)");
  EXPECT_EQ(lines[9], "            Tindemar Geophysics Pty. Ltd.");
  EXPECT_EQ(lines[11], "                      ref: 500");
  EXPECT_EQ(lines[12], "               build date Mar 14 2022");
  EXPECT_EQ(lines[13], "               build time 12:58:31");
  EXPECT_EQ(lines[14], "");
  EXPECT_EQ(lines[15], "");
  EXPECT_EQ(lines[16], " Command line arguments detected.");
  EXPECT_NE(r.out.find(" >>>>>ERROR\n Input file does not exist.\n\n"
                       " ##### Varn ABORTED: input file not found #####\n" + pause_prompt()),
            std::string::npos);
  // Reports of an earlier run are gone; nothing else is created.
  EXPECT_TRUE(files_in(dir).empty());
}

TEST(VarnInterface, AnExistingOutputFileIsNeverTouched) {
  ScratchDir dir;
  // The input would not even read: the run stops before reading it.
  write_file(dir / "line.txt", "not an input file\n");
  write_file(dir / "out.xyz", "earlier results\n");
  const ChildOutcome r = run_program(dir.path(), kInterface, {"line.txt", "out.xyz"});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_NE(r.out.find(" output file : out.xyz\n\n >>>>>ERROR\n Output file already exists.\n\n"
                       " ##### Varn ABORTED: output file already exists #####\n" + pause_prompt()),
            std::string::npos)
      << r.out;
  EXPECT_EQ(read_file(dir / "out.xyz"), "earlier results\n");
  EXPECT_EQ(files_in(dir), (std::vector<std::string>{"line.txt", "out.xyz"}));
  EXPECT_EQ(r.err, "");
}

TEST(VarnInterface, AnOutputNamedAfterTheInputIsRefused) {
  // The column file of "out.xyz" would be the input "out.xyz.CDI".
  ScratchDir dir;
  write_file(dir / "out.xyz.CDI", example_line());
  const ChildOutcome r = run_program(dir.path(), kInterface, {"out.xyz.CDI", "out.xyz"});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(read_file(dir / "out.xyz.CDI"), example_line());
  EXPECT_EQ(files_in(dir), (std::vector<std::string>{"out.xyz.CDI"}));
}

// Names that make two files of the run one file are refused before anything
// is created or removed, naming both, on the console only (this program
// writes no report file).  A main output name that exists is refused first,
// as an existing output.
TEST(VarnInterface, NamesThatMakeTwoFilesOfTheRunOneAreRefused) {
  for (const auto& c : varn::test_support::name_clash_cases()) {
    ScratchDir dir;
    const std::string content = varn::test_support::example_line_with(c.changes);
    write_file(dir / c.input, content);
    if (c.hard_link != nullptr) fs::create_hard_link(dir / c.input, dir / c.hard_link);
    const bool output_exists = fs::exists(dir / c.output);
    const auto before = varn::test_support::folder_state(dir.path());
    const auto before_names = files_in(dir);
    const ChildOutcome r = run_program(dir.path(), kInterface, {c.input, c.output});
    EXPECT_EQ(r.exit_status, 1) << c.name;
    const std::string block =
        output_exists ? std::string(" Output file already exists.\n")
                      : "\n >>>>> ERROR\n Two files of the run would be one file:\n " +
                            std::string(c.first) + "\n " + c.second + "\n";
    EXPECT_NE(r.out.find(block), std::string::npos) << c.name << "\n" << r.out;
    EXPECT_EQ(r.out.find("...processing..."), std::string::npos) << c.name;
    EXPECT_EQ(read_file(dir / c.input), content) << c.name;
    EXPECT_EQ(varn::test_support::folder_state(dir.path()), before) << c.name;
    EXPECT_EQ(files_in(dir), before_names) << c.name << ": no report file";
  }
}

// A name is checked only against the files the mode writes.
TEST(VarnInterface, AnInputNamedLikeAFileOfAnotherModeIsRead) {
  ScratchDir dir;
  write_file(dir / "b.SRC", example_line());  // IMODE 2
  const ChildOutcome r = run_program(dir.path(), kInterface, {"b.SRC", "b.xyz"});
  ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
  EXPECT_EQ(read_file(dir / "b.SRC"), example_line());
  EXPECT_EQ(files_in(dir), (std::vector<std::string>{"b.SRC", "b.xyz", "b.xyz.ARR", "b.xyz.CDI",
                                                     "b.xyz.FLA"}));
}

TEST(VarnInterface, AMissingOutputFolderIsNamedWithTheReason) {
  ScratchDir dir;
  write_file(dir / "line.txt", example_line());
  const ChildOutcome r = run_program(dir.path(), kInterface, {"line.txt", "nodir/x.xyz"});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.err, "Cannot create output file \"nodir/x.xyz\": No such file or directory\n");
  EXPECT_EQ(files_in(dir), (std::vector<std::string>{"line.txt"}));
}

TEST(VarnInterface, WrongNumberOfArgumentsGivesTwoBlocksAndTwoPauses) {
  struct Case {
    std::vector<std::string> args;
    const char* problem;
    const char* abort_line;
  };
  const Case cases[] = {
      {{"line.txt"},
       " Command line needs BOTH input & output filenames.\n",
       " #### Varn ABORTED: incomplete cmd line filename(s) ####\n"},
      {{"a", "b", "c"},
       " Command line needs ONLY input & output filenames.\n",
       " #### Varn ABORTED: too many cmd line arguments ####\n"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    write_file(dir / "line.txt", example_line());
    const ChildOutcome r = run_program(dir.path(), kInterface, c.args);
    std::string command = kInterface;
    for (const auto& a : c.args) command += " " + a;
    const std::string expected =
        "\n >>>>> ERROR\n" + std::string(c.problem) +
        " Existing command line contains the following;\n \"" + command + "\"\n" + c.abort_line +
        pause_prompt() +
        "\n >>>>> ERROR\n Cannot understand command line arguments.\n"
        " Existing command line contains the following;\n <" + command + ">\n"
        " #### Varn ABORTED: command line not understood ####\n" + pause_prompt();
    EXPECT_EQ(r.exit_status, 1);
    ASSERT_GE(r.out.size(), expected.size()) << r.out;
    EXPECT_EQ(r.out.substr(r.out.size() - expected.size()), expected) << r.out;
    EXPECT_EQ(files_in(dir), (std::vector<std::string>{"line.txt"})) << "no report, no output";
  }
}

// --- Whole runs, compared with the standalone program ------------------------------

struct Outputs {
  ChildOutcome run;
  std::string main_file, column_file;
  std::vector<std::string> files;
};

// Runs `program` on `input` in a fresh directory with the names line.txt and
// out.xyz.
Outputs run_line(const std::string& program, const std::string& input) {
  frontend::test_support::TempDir dir;
  write_file(dir.file("line.txt"), input);
  Outputs o;
  o.run = run_program(dir.path(), program, {"line.txt", "out.xyz"});
  o.main_file = read_file(dir.file("out.xyz"));
  o.column_file = read_file(dir.file("out.xyz.CDI"));
  for (const auto& e : fs::directory_iterator(dir.path())) {
    o.files.push_back(e.path().filename().string());
  }
  std::sort(o.files.begin(), o.files.end());
  return o;
}

// The main file's general header: the run and build stamps differ between
// the programs; every line after it is the same.
constexpr std::size_t kMainHeaderLines = 32;

void expect_same_soundings(const std::string& name, const std::string& input) {
  const Outputs s = run_line(kStandalone, input);
  const Outputs i = run_line(kInterface, input);
  ASSERT_EQ(s.run.exit_status, 0) << name << "\n" << s.run.out << s.run.err;
  ASSERT_EQ(i.run.exit_status, 0) << name << "\n" << i.run.out << i.run.err;
  EXPECT_GT(lines_of(i.column_file).size(), 1u) << name;
  EXPECT_EQ(i.column_file, s.column_file) << name;
  EXPECT_EQ(i.files, s.files) << name;
  const auto main_s = lines_of(s.main_file), main_i = lines_of(i.main_file);
  ASSERT_EQ(main_i.size(), main_s.size()) << name;
  for (std::size_t k = kMainHeaderLines; k < main_s.size(); ++k) {
    EXPECT_EQ(main_i[k], main_s[k]) << name << " main file line " << k + 1;
  }
  // The console from "...processing..." to the end lines is the same too.
  const auto from = [](const std::string& out) { return out.substr(out.find(" ...processing...")); };
  const auto upto_cpu = [](const std::string& out) { return out.substr(0, out.rfind(" ======================= end")); };
  EXPECT_EQ(upto_cpu(from(i.run.out)), upto_cpu(from(s.run.out))) << name;
}

TEST(VarnInterface, ExampleLineGivesTheSoundingsOfTheStandaloneProgram) {
  expect_same_soundings("example line", example_line());
}

// The example line selects every output file.  The array-channel file is the
// standalone program's; the main file's header names no route through
// Maxwell and carries this program's build stamp; the flat file has a header
// line and ends each point with the midpoint.  On a fixed loop without
// sharpening no point is skipped, so the points are the standalone's.
TEST(VarnInterface, ExampleLineInTheInterfaceProgramsOwnFiles) {
  frontend::test_support::TempDir si, ii;
  for (const auto* d : {&si, &ii}) write_file(d->file("line.txt"), example_line());
  const ChildOutcome s = run_program(si.path(), kStandalone, {"line.txt", "out.xyz"});
  const ChildOutcome i = run_program(ii.path(), kInterface, {"line.txt", "out.xyz"});
  ASSERT_EQ(s.exit_status, 0);
  ASSERT_EQ(i.exit_status, 0);
  EXPECT_EQ(read_file(ii.file("out.xyz.ARR")), read_file(si.file("out.xyz.ARR")));
  EXPECT_FALSE(read_file(ii.file("out.xyz.ARR")).empty());

  const auto main_s = lines_of(read_file(si.file("out.xyz")));
  const auto main_i = lines_of(read_file(ii.file("out.xyz")));
  ASSERT_GT(main_i.size(), kMainHeaderLines);
  EXPECT_EQ(main_i[0], "/ VArn v5.50c (Mar 2022)");
  EXPECT_EQ(main_s[0], "/ VArn v5.50c (Mar 2022)(via Maxwell)");
  EXPECT_EQ(main_i[1], "/ Build date and time : Mar 14 2022, 12:58:31");
  for (std::size_t k = 3; k < kMainHeaderLines; ++k) EXPECT_EQ(main_i[k], main_s[k]) << k + 1;

  const auto flat_s = lines_of(read_file(si.file("out.xyz.FLA")));
  const auto flat_i = lines_of(read_file(ii.file("out.xyz.FLA")));
  ASSERT_EQ(flat_i.size(), flat_s.size() + 1);
  EXPECT_EQ(flat_i[0],
            "/ East           North          Depth       Conductivity        Time"
            "        midpoint_E    midpoint_N");
  for (std::size_t k = 1; k < flat_i.size(); ++k) {
    auto w_i = words_of(flat_i[k]);
    const auto w_s = words_of(flat_s[k - 1]);
    ASSERT_EQ(w_i.size(), 7u) << flat_i[k];
    w_i.resize(5);
    EXPECT_EQ(w_i, w_s) << "point " << k;
  }
}

// A synthetic line over a 0.01 S/m halfspace made with the processing's own
// forward model, as the program hands the line to the processing: gate times
// shifted by half the ramp, dB/dt scaled by the receiver area and both turn
// counts, B per transmitter turn times the turns.
struct SyntheticLine {
  const char* name;
  int ISURV;          // 1 fixed loop (receivers inside it), 3 central loop moved along the line
  int IDAT;           // -1 dB/dt uV/A, -2 B pT/A
  int INST;
  float ramp_ms;
  int txturns, rxturns;
  // Receivers (east, north of their loop's centre, m); none: the fixed
  // loop's four inside it, the moving loop's at its centre.  A moving loop
  // has four stations, each receiver at the first offset.
  std::vector<std::pair<float, float>> receivers = {};
};

std::string synthetic_input(const SyntheticLine& c) {
  varn::test_support::HalfspaceLine h;
  h.sigma = 0.01;
  h.ngates = 24;
  h.PCERR = 0.1f;
  h.side = 200.0f;
  h.IDAT = c.IDAT;
  h.INST = c.INST;
  h.ramp_ms = c.ramp_ms;
  const float rxarea = 100.0f;
  h.RXAREA = rxarea * static_cast<float>(c.rxturns) * static_cast<float>(c.txturns);
  const varn::test_support::Gates gates = varn::test_support::line_gates(h);
  const std::vector<float>& t = gates.t;
  const std::vector<float>& w = gates.w;
  std::string text;
  const auto put = [&text](const char* fmt, auto v) { varn::test_support::append_formatted(text, fmt, v); };
  text.append("Synthetic halfspace line\nsecond line\n");
  put("NTIMMAX=%d", h.ngates);
  put(" ISURV=%d", c.ISURV);
  put(" RXAREA=%g", rxarea);
  text.append(" PCERR=0.1 PERT=0.5 TOL=0.00001 CUTOFF=0.000001 ITMAX=50 SIG_ST=0.05");
  text.append(" MINDELTA=0.1 NOPULS=1 OFFTIM=0 SHARPEN=0 IMODE=2 IEDIT=1 RON=0");
  put(" INST=%d", c.INST);
  put(" IDAT=%d", c.IDAT);
  put(" ROFF=%g", c.ramp_ms);
  put(" TXTURNS=%d", c.txturns);
  put(" RXTURNS=%d", c.rxturns);
  text.append(" NCX=0 NCY=0 OUTPUTFMT=1\nTIMES(ms)=");
  for (float v : t) put(" %.9g", v);
  text.append("\nWIDTHS(ms)=");
  for (float v : w) put(" %.9g", v);
  text.append("\nLV1X,LV2X,LV3X,LV4X,LV1Y,LV2Y,LV3Y,LV4Y,LV1Z,LV2Z,LV3Z,LV4Z,");
  text.append("RXX,RXY,RXZ,CMP,NCH,CH1\n");
  // Fixed loop: receivers at the centre, off centre and 10 m inside a side.
  // Moving loop: the receiver at the centre of its own loop, 50 m steps.
  std::vector<std::pair<float, float>> rx = c.receivers;
  if (rx.empty() && c.ISURV == 1) rx = {{0.0f, 0.0f}, {30.0f, 20.0f}, {-60.0f, 45.0f}, {90.0f, -10.0f}};
  if (rx.empty()) rx = {{0.0f, 0.0f}};
  const std::size_t stations = c.ISURV == 1 ? rx.size() : 4;
  for (std::size_t i = 0; i < stations; ++i) {
    const float shift = c.ISURV == 1 ? 0.0f : 50.0f * static_cast<float>(i);
    const auto [east, north] = rx[c.ISURV == 1 ? i : 0];
    const float xr = 100.0f + east;
    const float yr = 100.0f + north;
    put("%.2f", 1000.0f + shift);
    put(" %.2f", 1200.0f + shift);
    put(" %.2f", 1200.0f + shift);
    put(" %.2f", 1000.0f + shift);
    text.append(" 2000 2000 2200 2200 0 0 0 0");
    put(" %.2f", 1000.0f + shift + xr);
    put(" %.2f 0 Z", 2000.0f + yr);
    put(" %d", h.ngates);
    for (int k = 0; k < h.ngates; ++k) {
      float v = varn::test_support::model_value(h, 100.0f, 100.0f, xr, yr,
                                          t[static_cast<std::size_t>(k)] + 0.5f * h.ramp_ms,
                                          w[static_cast<std::size_t>(k)]);
      if (c.IDAT == -2) v *= static_cast<float>(c.txturns);
      put(" %.9g", v);
    }
    text.append("\n");
  }
  return text;
}

// The rows of the interface program's column file for `input`, each split
// into its fields; a row without its 11 fields fails the test and is left
// out.
std::vector<std::vector<std::string>> column_rows(const std::string& input) {
  const Outputs i = run_line(kInterface, input);
  const auto cdi = lines_of(i.column_file);
  std::vector<std::vector<std::string>> rows;
  for (std::size_t k = 1; k < cdi.size(); ++k) {
    auto f = words_of(cdi[k]);
    EXPECT_EQ(f.size(), 11u) << cdi[k];
    if (f.size() == 11u) rows.push_back(std::move(f));
  }
  return rows;
}

TEST(VarnInterface, SyntheticLinesGiveTheSoundingsOfTheStandaloneProgram) {
  const SyntheticLine lines[] = {
      {"fixed loop dB/dt with ramp", 1, -1, 1, 0.1f, 1, 1},
      {"fixed loop B field with turns", 1, -2, 1, 0.05f, 2, 5},
      {"central loop moved along the line", 3, -1, 0, 0.0f, 1, 1},
  };
  for (const SyntheticLine& c : lines) {
    const std::string input = synthetic_input(c);
    expect_same_soundings(c.name, input);
    // And the soundings are the halfspace's: 10 mS/m within the 0.1 % data
    // error (0.1 mS/m).
    std::map<std::string, int> rows_per_station;
    for (const auto& f : column_rows(input)) {
      EXPECT_NEAR(std::stod(f[5]), 10.0, 0.1) << c.name << ": station at " << f[1];
      ++rows_per_station[f[1]];
    }
    EXPECT_EQ(rows_per_station.size(), 4u) << c.name << ": every station has a sounding";
  }
}

// Lines whose editing turns on the roots of the data: a moving loop whose
// receiver sits 1 m inside its own loop's side, with the MINDELTA of 0.1
// (dB/dt; every station keeps its sounding, whose earliest gates may come
// back at another root of their data from this SIG_ST), and B-field
// receivers outside a fixed loop, 1 m beyond a side and 1.5 half-sides from
// the centre, whose earliest gates also have a far root (the first point is
// the halfspace's).
TEST(VarnInterface, LinesWithTwoRootedDataGiveTheSoundingsOfTheStandaloneProgram) {
  const SyntheticLine lines[] = {
      {"moving loop, receiver 1 m inside its side", 3, -1, 0, 0.0f, 1, 1, {{99.0f, 0.0f}}},
      {"fixed loop B field outside", 1, -2, 0, 0.0f, 1, 1, {{101.0f, 0.0f}, {150.0f, 0.0f}}},
  };
  for (const SyntheticLine& c : lines) {
    const std::string input = synthetic_input(c);
    expect_same_soundings(c.name, input);
    std::map<std::string, int> rows_per_station;
    for (const auto& f : column_rows(input)) {
      // Each B station's first point: the halfspace's 10 mS/m within 3 %.
      if (rows_per_station[f[1]]++ == 0 && c.IDAT == -2) {
        EXPECT_NEAR(std::stod(f[5]), 10.0, 0.3) << c.name << ": station at " << f[1];
      }
    }
    const std::size_t stations = c.ISURV == 1 ? c.receivers.size() : 4u;
    EXPECT_EQ(rows_per_station.size(), stations) << c.name << ": every station has a sounding";
    for (const auto& [station, rows] : rows_per_station) {
      EXPECT_GE(rows, 20) << c.name << ": station at " << station;
    }
  }
}

// A negative start conductivity reaches the library through this program's
// reader as through the standalone program's: on the moving-loop line whose
// earliest gates have two roots, every gate of every station comes back, as
// the standalone program gives it (tests/frontend/standalone checks its
// values).
TEST(VarnInterface, NegativeStartGivesTheSoundingsOfTheStandaloneProgram) {
  const varn::test_support::TotalFieldLine h = varn::test_support::early_two_root_line(3);
  auto a = varn::test_support::make_request_arrays();
  varn::test_support::fill_total_field_line(h, *a);
  const std::string input = varn::test_support::total_field_file(
      h, *a, {{"SIG_ST", "-0.03"}, {"DEC", "0"}, {"OUTPUTFMT", "1"}});
  expect_same_soundings("moving loops, SIG_ST -0.03", input);
  const Outputs i = run_line(kInterface, input);
  EXPECT_EQ(lines_of(i.column_file).size(), 1 + h.rx.size() * h.ngates);
}

// --- Missing readings in UTEM data ---------------------------------------------
// Through both programs: a missing channel value costs its station the point
// of that gate, and nothing else.

// The line: one fixed 200 m loop over a 0.01 S/m halfspace, five receivers
// inside it (where the B field keeps one sign at every gate), 16 gates from
// 0.05 to 20 ms.  UTEM files list the latest gate first (CH1, which the
// reader drops) and hold the later channels divided by 5 x HTOTAL, which the
// reader multiplies back: each file value is the halfspace's response
// divided so.
constexpr int kGates = 16;
// Receivers, m east and north of the loop centre.
const std::vector<std::pair<float, float>> kReceivers = {
    {0.0f, 0.0f}, {30.0f, 20.0f}, {-50.0f, 40.0f}, {60.0f, -30.0f}, {-20.0f, -60.0f}};

// One reading of the line replaced by a missing-value mark.
struct MissingReading {
  int station = 0;       // 1-based; 0: none
  int file_channel = 0;  // 1 is CH1, the latest gate
  const char* mark = "";
};

std::string utem_line(double HTOTAL, const MissingReading& missing = {}) {
  varn::test_support::HalfspaceLine h;
  h.sigma = 0.01;
  h.ngates = kGates;
  h.side = 200.0f;
  h.IDAT = 2;
  h.IMODE = 5;
  h.RXAREA = 100.0f;
  const varn::test_support::Gates g = varn::test_support::line_gates(h);
  std::string text;
  const auto put = [&text](const char* fmt, auto v) {
    varn::test_support::append_formatted(text, fmt, v);
  };
  text.append("Synthetic UTEM line\nsecond line\n");
  put("NTIMMAX=%d", kGates);
  text.append(" ISURV=1 RXAREA=100 PCERR=0.1 PERT=0.5 TOL=0.00001 CUTOFF=0.000001 ITMAX=50");
  text.append(" SIG_ST=0.05 MINDELTA=0.1 INST=0 NOPULS=1 OFFTIM=0 SHARPEN=0 IDAT=2 IMODE=5");
  text.append(" IEDIT=1 RON=0 ROFF=0 TXTURNS=1 RXTURNS=1 NCX=0 NCY=0 OUTPUTFMT=1\nTIMES(ms)=");
  for (int k = kGates - 1; k >= 0; --k) put(" %.9g", g.t[static_cast<std::size_t>(k)]);
  text.append("\nWIDTHS(ms)=");
  for (int k = kGates - 1; k >= 0; --k) put(" %.9g", g.w[static_cast<std::size_t>(k)]);
  text.append("\nLV1X LV2X LV3X LV4X LV1Y LV2Y LV3Y LV4Y LV1Z LV2Z LV3Z LV4Z");
  text.append(" RXX RXY RXZ CMP NCH HTOTAL HSENSOR CH1\n");
  for (std::size_t i = 0; i < kReceivers.size(); ++i) {
    const float xr = 100.0f + kReceivers[i].first, yr = 100.0f + kReceivers[i].second;
    text.append("1000 1200 1200 1000 2000 2000 2200 2200 0 0 0 0");
    put(" %.2f", 1000.0f + xr);
    put(" %.2f 0 Z", 2000.0f + yr);
    put(" %d", kGates);
    put(" %.9g 7", HTOTAL);
    for (int m = 1; m <= kGates; ++m) {
      if (static_cast<int>(i) + 1 == missing.station && m == missing.file_channel) {
        text.append(" ").append(missing.mark);
        continue;
      }
      const std::size_t k = static_cast<std::size_t>(kGates - m);  // the gate of file channel m
      const float B = varn::test_support::model_value(h, 100.0f, 100.0f, xr, yr, g.t[k], g.w[k]);
      put(" %.9g", m == 1 ? static_cast<double>(B) : B / (5.0 * HTOTAL));
    }
    text.append("\n");
  }
  return text;
}

using Stations = std::vector<std::pair<std::string, std::vector<std::string>>>;

// The rows of a column file, station by station in file order (a station is
// named by its receiver's X and Y columns).
Stations stations_of(const std::string& column_file) {
  Stations stations;
  const auto rows = lines_of(column_file);
  for (std::size_t k = 1; k < rows.size(); ++k) {
    const auto f = words_of(rows[k]);
    if (f.size() != 11u) {
      ADD_FAILURE() << "a column-file row of " << f.size() << " fields: " << rows[k];
      continue;
    }
    const std::string station = f[1] + " " + f[2];
    if (stations.empty() || stations.back().first != station) stations.push_back({station, {}});
    stations.back().second.push_back(rows[k]);
  }
  return stations;
}

double conductivity(const std::string& row) { return std::stod(words_of(row)[5]); }

// Whether `rows` are the station's `clean` rows with the row of gate `gap`
// (0-based; -1 none) gone and nothing else changed, except that one
// neighbour of the gap may be gone too or stand with other values: the
// editors may merge it with what the gap left.
bool only_the_gap_and_a_merged_neighbour_differ(const std::vector<std::string>& clean, int gap,
                                                const std::vector<std::string>& rows) {
  std::vector<std::string> expected = clean;
  if (gap >= 0) expected.erase(expected.begin() + gap);
  if (rows == expected) return true;
  if (gap < 0) return false;
  // The neighbours' places in `expected`: the row before the gap, and the
  // row after it, which moved into the gap's place.
  for (const int n : {gap - 1, gap}) {
    if (n < 0 || n >= static_cast<int>(expected.size())) continue;
    std::vector<std::string> without = expected;
    without.erase(without.begin() + n);
    if (rows == without) return true;
    if (rows.size() != expected.size()) continue;
    bool same_elsewhere = true;
    for (int k = 0; k < static_cast<int>(rows.size()); ++k) {
      if (k != n && rows[static_cast<std::size_t>(k)] != expected[static_cast<std::size_t>(k)]) {
        same_elsewhere = false;
      }
    }
    if (same_elsewhere) return true;
  }
  return false;
}

std::string joined(const std::vector<std::string>& rows) {
  std::string text;
  for (const std::string& row : rows) text += row + "\n";
  return text;
}

// Each case replaces one reading of the line and runs both programs on it and
// on the line without it.  In every case the station keeps all its points
// but the one of the missing gate, the other stations keep theirs, and
// every point left is the halfspace's.
TEST(UtemMissingReading, CostsItsStationOnlyThePointOfItsGate) {
  struct Case {
    const char* name;
    double HTOTAL;
    MissingReading missing;
    int lost_gate;  // in time order, 1 the earliest; 0 none
  };
  // File channel m holds gate kGates + 1 - m; CH1 (gate 16) is dropped by
  // the reader, so a station keeps 15 points.
  const Case cases[] = {
      // Scaled by 5, -9999999 would be a B reading of -49999995.
      {"-9999999 with HTOTAL 1", 1.0, {4, 5, "-9999999"}, 12},
      // Scaled by 0.05, -1.0e30 would rise to -5e28, above the mark -1.0e29.
      {"-1.0e30 with HTOTAL 0.01", 0.01, {4, 5, "-1.0e30"}, 12},
      // CH1 is never scaled and is dropped: nothing is lost.
      {"-9999999 in CH1, which is dropped", 1.0, {2, 1, "-9999999"}, 0},
  };
  std::map<std::pair<std::string, double>, Outputs> clean_runs;
  for (const Case& c : cases) {
    std::map<std::string, std::string> column_files;
    for (const std::string& program : {kStandalone, kInterface}) {
      const std::string what = std::string(c.name) + ", " + program;
      const auto key = std::make_pair(program, c.HTOTAL);
      if (clean_runs.count(key) == 0) clean_runs[key] = run_line(program, utem_line(c.HTOTAL));
      const Outputs& clean = clean_runs[key];
      const Outputs r = run_line(program, utem_line(c.HTOTAL, c.missing));
      column_files[program] = r.column_file;
      ASSERT_EQ(clean.run.exit_status, 0) << what << "\n" << clean.run.err;
      ASSERT_EQ(r.run.exit_status, 0) << what << "\n" << r.run.err;
      const Stations clean_stations = stations_of(clean.column_file);
      const Stations stations = stations_of(r.column_file);
      ASSERT_EQ(clean_stations.size(), kReceivers.size()) << what << "\n" << clean.column_file;
      ASSERT_EQ(stations.size(), kReceivers.size()) << what << "\n" << r.column_file;
      for (std::size_t s = 0; s < kReceivers.size(); ++s) {
        const auto& [name, clean_rows] = clean_stations[s];
        const auto& rows = stations[s].second;
        const std::string where = what + ", station " + std::to_string(s + 1);
        ASSERT_EQ(clean_rows.size(), static_cast<std::size_t>(kGates - 1)) << where;
        EXPECT_EQ(stations[s].first, name) << where;
        if (static_cast<int>(s) + 1 == c.missing.station) {
          EXPECT_TRUE(only_the_gap_and_a_merged_neighbour_differ(clean_rows, c.lost_gate - 1, rows))
              << where << "\nclean:\n" << joined(clean_rows) << "with the missing reading:\n"
              << joined(rows);
        } else {
          EXPECT_EQ(rows, clean_rows) << where;
        }
        // Exact data of the halfspace: 10 mS/m within the 0.1 % data error.
        for (const std::string& row : rows) {
          EXPECT_NEAR(conductivity(row), 10.0, 0.1) << where << ": " << row;
        }
      }
    }
    EXPECT_EQ(column_files[kInterface], column_files[kStandalone]) << c.name;
  }
}

// --- Source mapping ------------------------------------------------------------
// Both programs prepare and write source mapping through the same code.

// The example line as a source-mapping line (IMODE 12, NCX 1), its records
// listed westwards (reversed) or as shipped, with the reading of gate
// `missing_gate` of the `missing_station`-th station from the west end
// replaced by -9999999 (0: none).
std::string source_mapping_example(bool westwards, int missing_station = 0, int missing_gate = 0) {
  const auto lines =
      lines_of(varn::test_support::example_line_with({{"IMODE", "12"}, {"NCX", "1"}}));
  constexpr std::size_t kHeaderLines = 6;
  std::vector<std::string> records(lines.begin() + kHeaderLines, lines.end());
  if (missing_station > 0) {
    auto w = words_of(records.at(static_cast<std::size_t>(missing_station - 1)));
    w.at(16 + static_cast<std::size_t>(missing_gate)) = "-9999999";  // after NCH
    std::string record;
    for (const auto& word : w) record += word + " ";
    records[static_cast<std::size_t>(missing_station - 1)] = record;
  }
  if (westwards) std::reverse(records.begin(), records.end());
  std::string text;
  for (std::size_t i = 0; i < kHeaderLines; ++i) text += lines[i] + "\n";
  for (const auto& r : records) text += r + "\n";
  return text;
}

struct SourceFiles {
  std::string sources, section, column_file;
};

SourceFiles run_source_mapping(const std::string& program, const std::string& input) {
  frontend::test_support::TempDir dir;
  write_file(dir.file("line.txt"), input);
  const ChildOutcome r = run_program(dir.path(), program, {"line.txt", "out.xyz"});
  EXPECT_EQ(r.exit_status, 0) << program << "\n" << r.out << r.err;
  return {read_file(dir.file("out.SRC")), read_file(dir.file("out.2DC")),
          read_file(dir.file("out.xyz.CDI"))};
}

// The example line read westwards gets the eastward line's section (its 12
// cells at the same places with the same counts), and a missing reading is
// bridged alike: the interface program writes the standalone program's
// files byte for byte.
TEST(VarnInterface, SourceMappingOfALineReadEitherWayIsTheStandaloneProgramsMapping) {
  const SourceFiles east = run_source_mapping(kStandalone, source_mapping_example(false));
  const auto east_cells = lines_of(east.section);
  ASSERT_EQ(east_cells.size(), 1u + 12u) << east.section;
  struct Case {
    const char* name;
    bool westwards;
    int missing_station, missing_gate;
  };
  const Case cases[] = {
      {"read westwards", true, 0, 0},
      {"a missing reading", false, 4, 10},
      {"read westwards with a missing reading", true, 4, 10},
  };
  for (const Case& c : cases) {
    const std::string input =
        source_mapping_example(c.westwards, c.missing_station, c.missing_gate);
    const SourceFiles s = run_source_mapping(kStandalone, input);
    const SourceFiles i = run_source_mapping(kInterface, input);
    EXPECT_EQ(i.sources, s.sources) << c.name;
    EXPECT_EQ(i.section, s.section) << c.name;
    EXPECT_EQ(i.column_file, s.column_file) << c.name;
    const auto cells = lines_of(i.section);
    ASSERT_EQ(cells.size(), east_cells.size()) << c.name << "\n" << i.section;
    if (c.missing_station != 0) continue;
    for (std::size_t k = 1; k < cells.size(); ++k) {
      const auto w = words_of(cells[k]), e = words_of(east_cells[k]);
      ASSERT_EQ(w.size(), 6u) << cells[k];
      for (std::size_t f : {0u, 1u, 2u, 4u}) EXPECT_EQ(w[f], e[f]) << c.name << ", cell " << k;
      // Conductivity sums and mean times up to single-precision rounding.
      for (std::size_t f : {3u, 5u}) {
        EXPECT_NEAR(std::stod(w[f]), std::stod(e[f]), 1e-5 * std::fabs(std::stod(e[f])))
            << c.name << ", cell " << k;
      }
    }
  }
}

TEST(VarnInterface, NoSolutionsEndsInItsOwnReport) {
  // Every value far below CUTOFF: no channel survives, no sounding.
  const std::string quiet = varn::test_support::quiet_example_line();
  const Outputs i = run_line(kInterface, quiet);
  EXPECT_EQ(i.run.exit_status, 1);
  EXPECT_NE(i.run.out.find(" >>>>> AN ERROR HAS OCCURRED !\n number :           88\n"),
            std::string::npos)
      << i.run.out;
  EXPECT_EQ(count_of(i.run.out, pause_prompt()), 1u);
  EXPECT_EQ(std::count(i.files.begin(), i.files.end(), "VARN.ERR"), 0);
  // A failed run: none of its files takes a name.
  EXPECT_EQ(i.files, (std::vector<std::string>{"line.txt"}));
}

TEST(VarnInterface, AnInputThatDoesNotReadLeavesNoEmptyOutputs) {
  ScratchDir dir;
  write_file(dir / "line.txt", "comment\nsecond\nNTIMMAX=x\n");
  const ChildOutcome r = run_program(dir.path(), kInterface, {"line.txt", "out.xyz"});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_FALSE(r.err.empty());
  EXPECT_EQ(files_in(dir), (std::vector<std::string>{"line.txt"}));
}

// A file of the run that cannot be written (a link to /dev/full: every write
// fails with ENOSPC, as on a full disk) stops this program as it stops the
// standalone program: the file and the reason on standard error, exit 1, no
// end lines, and no file of the run takes a name (the link, which stands for
// a device, stays).  The main file is the program's own new file; the files
// named after it may exist already.
TEST(VarnInterface, OutputThatCannotBeWrittenStopsAndLeavesNoResults) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
  struct Case {
    std::string output;
    const char* file;    // a link at this name, or nullptr
    const char* target;  // where the link leads
    std::string message;
  };
  const std::string long_name(252, 'o');
  std::vector<Case> cases;
  for (const char* file : {"out.xyz.CDI", "out.xyz.FLA", "out.xyz.ARR"}) {
    cases.push_back({"out.xyz", file, "/dev/full",
                     "Cannot write output file \"" + std::string(file) +
                         "\": No space left on device\n"});
  }
  // Refused before the input is read: a link into /proc (to the run's own
  // standard output), a name too long for the folder.
  cases.push_back({"out.xyz", "out.xyz.ARR", "/proc/self/fd/1",
                   "Cannot open output file \"out.xyz.ARR\" for writing: it is a link that leads "
                   "into /proc, and a run never replaces such a link with a result\n"});
  cases.push_back({long_name, nullptr, nullptr,
                   "Cannot open output file \"" + long_name +
                       ".FLA\" for writing: File name too long\n"});
  for (const Case& c : cases) {
    ScratchDir dir;
    write_file(dir / "line.txt", example_line());
    std::vector<std::string> files = {"line.txt"};
    if (c.file != nullptr) {
      fs::create_symlink(c.target, dir / c.file);
      files.push_back(c.file);
    }
    varn::test_support::ProgramCall call;
    call.program = kInterface;
    call.dir = dir.path();
    call.args = {"line.txt", c.output};
    const varn::test_support::ProgramRun r = varn::test_support::run_program(call);
    EXPECT_EQ(r.exit_status, 1) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.message << "\n" << r.err;
    EXPECT_EQ(r.out.find("======================= end"), std::string::npos) << c.message;
    if (c.target == nullptr || std::string(c.target) != "/dev/full") {
      EXPECT_EQ(r.out.find(" Comment "), std::string::npos) << c.message;
    }
    EXPECT_EQ(files_in(dir), files) << c.message;
  }
}

// A run that fails leaves every file as it was before it (the causes and the
// files around the run as for the standalone program; the main output file
// does not exist yet, as this program requires).
TEST(VarnInterface, AFailedRunLeavesEveryFileAsItWas) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
  struct Case {
    const char* name;
    std::string input;
    int file_size_limit_blocks;
    const char* message;
  };
  const Case cases[] = {
      {"read_error", varn::test_support::example_line_with({{"IMODE", "77"}}), 0, ""},
      {"no_solutions", varn::test_support::quiet_example_line(), 0, ""},
      {"device_fails", example_line(), 0,
       "Cannot write output file \"out.xyz.ARR\": No space left on device\n"},
      {"file_size_limit", example_line(), 30, ": File too large\n"},
      {"after_the_dumps", varn::test_support::example_line_with({{"IMODE", "-12"}, {"NCX", "1"}}), 0,
       "Cannot write output file \"out.xyz.ARR\": No space left on device\n"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    write_file(dir / "line.txt", c.input);
    fs::create_directory(dir.path() / "keep");
    write_file(dir / "keep/kept.CDI", "earlier column file\n");
    fs::create_symlink("keep/kept.CDI", dir / "out.xyz.CDI");
    write_file(dir / "out.xyz.FLA", "earlier flat file\n");
    if (std::string(c.message).find("No space") != std::string::npos) {
      fs::create_symlink("/dev/full", dir / "out.xyz.ARR");
    }
    write_file(dir / "DUMP_Hilbert_in.txt", "earlier dump\n");
    const auto before = varn::test_support::folder_state(dir.path());
    varn::test_support::ProgramCall call;
    call.program = kInterface;
    call.dir = dir.path();
    call.args = {"line.txt", "out.xyz"};
    call.file_size_limit_blocks = c.file_size_limit_blocks;
    const varn::test_support::ProgramRun r = varn::test_support::run_program(call);
    EXPECT_EQ(r.exit_status, 1) << c.name << "\n" << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << "\n" << r.err;
    EXPECT_EQ(varn::test_support::folder_state(dir.path()), before) << c.name;
  }
}

// A complete run replaces a link at a result name with the result, never
// writing through it, and writes a name that stands for a device directly.
TEST(VarnInterface, AGoodRunReplacesALinkAndWritesADevice) {
  ScratchDir dir;
  write_file(dir / "line.txt", example_line());
  fs::create_directory(dir.path() / "keep");
  write_file(dir / "keep/kept.CDI", "earlier column file\n");
  fs::create_symlink("keep/kept.CDI", dir / "out.xyz.CDI");
  fs::create_symlink("/dev/null", dir / "out.xyz.FLA");
  const ChildOutcome r = run_program(dir.path(), kInterface, {"line.txt", "out.xyz"});
  ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
  const Outputs s = run_line(kStandalone, example_line());
  EXPECT_FALSE(fs::is_symlink(dir / "out.xyz.CDI"));
  EXPECT_EQ(read_file(dir / "out.xyz.CDI"), s.column_file);
  EXPECT_EQ(read_file(dir / "keep/kept.CDI"), "earlier column file\n");
  EXPECT_EQ(fs::read_symlink(dir / "out.xyz.FLA"), "/dev/null");
  EXPECT_EQ(files_in(dir), (std::vector<std::string>{"keep", "line.txt", "out.xyz", "out.xyz.ARR",
                                                     "out.xyz.CDI", "out.xyz.FLA"}))
      << "no temporary file";
}

// --- The interactive run on a terminal --------------------------------------------

TEST(VarnInterface, InteractiveRunWithTheDefaultNames) {
  ScratchDir dir;
  write_file(dir / "VarnV4_in.TXT", example_line());
  // Two empty answers take the defaults; one more line ends the last pause;
  // then the end of input, so that any further pause would end at once.
  const ChildOutcome r = run_program_on_terminal(dir.path().string(), kInterface, {}, "\n\n\n\x04");
  ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
  // Without echo the typed answers do not show: the two prompts share a line,
  // which the empty line after the dialogues ends.
  EXPECT_NE(r.out.find("\n\n Input  data file [VarnV4_in.TXT] : Output data file  [Varn_out.xyz] :\n"
                       " Comment    Example line"),
            std::string::npos)
      << r.out.substr(0, 2000);
  EXPECT_EQ(count_of(r.out, pause_prompt()), 1u);
  const std::string tail = "seconds CPU time used.\n\n\n" + pause_prompt();
  ASSERT_GE(r.out.size(), tail.size());
  EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail) << r.out;
  // The same soundings as the standalone program's.
  const Outputs s = run_line(kStandalone, example_line());
  EXPECT_EQ(read_file(dir / "Varn_out.xyz.CDI"), s.column_file);
  EXPECT_EQ(read_file(dir / "VarnV4_in.TXT"), example_line());
}

TEST(VarnInterface, InteractiveRunReplacesAnExistingOutput) {
  ScratchDir dir;
  write_file(dir / "line.txt", example_line());
  write_file(dir / "Varn_out.xyz", "earlier results\n");
  const ChildOutcome r =
      run_program_on_terminal(dir.path().string(), kInterface, {}, "line.txt\n\nR\n\n\x04");
  ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find(" DELETED existing file : Varn_out.xyz "), std::string::npos);
  EXPECT_NE(read_file(dir / "Varn_out.xyz"), "earlier results\n");
  EXPECT_EQ(read_file(dir / "line.txt"), example_line());
  EXPECT_TRUE(fs::exists(dir / "Varn_out.xyz.CDI"));
}

// The dialogue's input that is a report file (which the run deletes at
// start-up) is refused, and kept; "R" replaces an existing output only when
// the run is complete, so a run that fails leaves it.
TEST(VarnInterface, InteractiveRunKeepsTheFilesOfARunThatFails) {
  struct Case {
    const char* name;
    const char* input;  // the example line, or a file that does not read
    const char* typed;
    const char* console;  // expected on the console
  };
  const Case cases[] = {
      {"input_is_a_report", "VARN.ERR", "VARN.ERR\nout.xyz\n\n\x04",
       " input file : \"VARN.ERR\"\n error report file : \"VARN.ERR\"\n"},
      {"replaced_output_of_a_failed_run", "bad.txt", "bad.txt\n\nR\n\n\x04",
       " DELETED existing file : Varn_out.xyz "},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    const std::string content = std::string(c.input) == "bad.txt" ? "comment\nsecond\nNTIMMAX=x\n"
                                                                  : example_line();
    write_file(dir / c.input, content);
    write_file(dir / "Varn_out.xyz", "earlier results\n");
    const auto before = varn::test_support::folder_state(dir.path());
    const ChildOutcome r = run_program_on_terminal(dir.path().string(), kInterface, {}, c.typed);
    EXPECT_EQ(r.exit_status, 1) << c.name << "\n" << r.out << r.err;
    EXPECT_NE(r.out.find(c.console), std::string::npos) << c.name << "\n" << r.out;
    EXPECT_EQ(read_file(dir / c.input), content) << c.name;
    EXPECT_EQ(varn::test_support::folder_state(dir.path()), before) << c.name;
  }
}

TEST(VarnInterface, InteractiveRunEndsAtTheEndOfInput) {
  ScratchDir dir;
  write_file(dir / "line.txt", example_line());
  // The input is answered, then the terminal ends at the output question.
  const ChildOutcome r = run_program_on_terminal(dir.path().string(), kInterface, {}, "line.txt\n\x04");
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_NE(r.err.find("end of input"), std::string::npos) << r.err;
  EXPECT_EQ(files_in(dir), (std::vector<std::string>{"line.txt"}));
}

// --- Binding to the shared library --------------------------------------------------

// Standard output of a shell command (empty when it cannot be run).
std::string command_output(const std::string& command) {
  std::string text;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return text;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) text.append(buf, n);
  pclose(pipe);
  return text;
}

// Demangled names of the functions and data of this system defined in a
// program or library (an archive: in any of its members).  Weak definitions
// (inline functions and templates of the shared headers, built into every
// user) are left out.
std::set<std::string> defined_symbols(const std::string& file) {
  std::set<std::string> names;
  for (const auto& line :
       lines_of(command_output("nm -C --defined-only '" + file + "' 2>/dev/null"))) {
    // "<address> <type> <name>"; archives add member headers and empty lines.
    const auto first = line.find(' ');
    if (first == std::string::npos || first + 3 > line.size() || line[first + 2] != ' ') continue;
    if (std::string("TtDdBbRr").find(line[first + 1]) == std::string::npos) continue;
    const std::string name = line.substr(first + 3);
    if (name.rfind("varn::", 0) == 0) names.insert(name);
  }
  return names;
}

bool tool_available(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

TEST(VarnInterface, WithoutTheLibraryTheLoaderRefusesToStart) {
  ScratchDir dir;
  const std::string copy = dir / "Varn_interface_INTEL";
  fs::copy_file(kInterface, copy);
  fs::permissions(copy, fs::perms::owner_exec, fs::perm_options::add);
  write_file(dir / "line.txt", example_line());
  const ChildOutcome r = run_program(dir.path(), copy, {"line.txt", "out.xyz"});
  EXPECT_NE(r.exit_status, 0);
  EXPECT_NE(r.err.find("libVarn_dll_INTEL.so"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "") << "the program itself never ran";
  EXPECT_FALSE(fs::exists(dir / "out.xyz"));
}

TEST(VarnInterface, WithoutTheEntryPointTheLoaderRefusesToStart) {
  ScratchDir dir;
  const std::string copy = dir / "Varn_interface_INTEL";
  fs::copy_file(kInterface, copy);
  fs::permissions(copy, fs::perms::owner_exec, fs::perm_options::add);
  fs::copy_file(VARN_STUB_LIBRARY_PATH, dir / "libVarn_dll_INTEL.so");
  write_file(dir / "line.txt", example_line());
  const ChildOutcome r = run_program(dir.path(), copy, {"line.txt", "out.xyz"});
  EXPECT_NE(r.exit_status, 0);
  EXPECT_NE(r.err.find("VARN_DLL"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "") << "the program itself never ran";
}

TEST(VarnInterface, ImportsTheProcessingAndContainsNoneOfIt) {
  if (!tool_available("readelf") || !tool_available("nm")) GTEST_SKIP() << "binutils not found";
  const std::string dynamic = command_output("readelf -d '" + kInterface + "'");
  EXPECT_NE(dynamic.find("(NEEDED)             Shared library: [libVarn_dll_INTEL.so]"),
            std::string::npos)
      << dynamic;
  EXPECT_NE(dynamic.find("[$ORIGIN]"), std::string::npos) << dynamic;
  const std::string undefined = command_output("nm -D --undefined-only '" + kInterface + "'");
  for (const char* entry : {"VARN_DLL", "VARN_VERSION"}) {
    EXPECT_NE(undefined.find(std::string(" U ") + entry + "\n"), std::string::npos) << entry;
  }
  const std::string defined = command_output("nm -C --defined-only '" + kInterface + "'");
  ASSERT_NE(defined.find("varn::frontend::"), std::string::npos) << "nm read the program";
  for (const char* inner : {"varn::emrec::", "varn::simplex::", " VARN_DLL", " VARN_VERSION"}) {
    EXPECT_EQ(defined.find(inner), std::string::npos) << inner;
  }
  // No routine of the processing library is built into the program; of the
  // core's namespace it holds only what the base library gives every front
  // end (the spline pair and its helpers).
  const std::set<std::string> processing = defined_symbols(VARN_PROCESSING_LIB_PATH);
  const std::set<std::string> program = defined_symbols(kInterface);
  ASSERT_GT(processing.size(), 20u) << "nm read the processing library";
  ASSERT_GT(program.size(), 100u) << "nm read the program";
  for (const std::string& symbol : program) {
    EXPECT_EQ(processing.count(symbol), 0u) << symbol;
  }
  const std::set<std::string> base = defined_symbols(VARN_BASE_LIB_PATH);
  for (const std::string& symbol : program) {
    if (symbol.find("varn::core::") == std::string::npos) continue;
    EXPECT_EQ(base.count(symbol), 1u) << symbol;
  }
  if (tool_available("ldd")) {
    const std::string libs = command_output("ldd '" + kInterface + "'");
    EXPECT_NE(libs.find("libVarn_dll_INTEL.so => " +
                        fs::path(kInterface).parent_path().string() + "/libVarn_dll_INTEL.so"),
              std::string::npos)
        << libs;
  }
}

}  // namespace
}  // namespace varn::iface

#endif
