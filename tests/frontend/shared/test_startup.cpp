// Start-up of the standalone program: build stamp, banner, command line,
// storage, and the files of the run as the command line names them.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/constants.hpp"
#include "fortio/numbered_output.hpp"
#include "fortio/staged_files.hpp"
#include "frontend/shared/console.hpp"
#include "frontend/shared/line_data.hpp"
#include "frontend/shared/outputdata.hpp"
#include "frontend/shared/run_files.hpp"
#include "frontend/shared/startup.hpp"
#include "support/writer_test_util.hpp"

namespace varn::frontend {
namespace {

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::ScratchDir;
using test_support::write_file;

using test_support::InDirectory;

// "Mmm dd yyyy" with a blank-padded day, and "hh:mm:ss".
TEST(BuildStamp, FormsOfDateAndTime) {
  std::string date, time;
  // GETCOMPILEDATETIME fills both strings by reference; the checks below pin the exact layout
  // character by character, so any change in its formatting shows up here.
  GETCOMPILEDATETIME(date, time);
  ASSERT_EQ(date.size(), 11u) << date;
  const std::string months = "JanFebMarAprMayJunJulAugSepOctNovDec";
  const std::string month = date.substr(0, 3);
  // The month must be found at an offset divisible by three, so a run that straddles two names is
  // refused: "anF" is found at offset 1, and 1 % 3 is 1.
  EXPECT_TRUE(months.find(month) != std::string::npos && months.find(month) % 3 == 0) << date;
  EXPECT_EQ(date[3], ' ');
  // The tens digit of the day is a blank for days 1 to 9, otherwise 1, 2 or 3.
  EXPECT_TRUE(date[4] == ' ' || (date[4] >= '1' && date[4] <= '3')) << date;
  EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(date[5]))) << date;
  EXPECT_EQ(date[6], ' ');
  for (int i = 7; i < 11; ++i) EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(date[i]))) << date;
  ASSERT_EQ(time.size(), 8u) << time;
  // Positions 2 and 5 are the colons checked below; the other six positions must be digits.
  for (int i : {0, 1, 3, 4, 6, 7}) {
    EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(time[i]))) << time;
  }
  EXPECT_EQ(time[2], ':');
  EXPECT_EQ(time[5], ':');
}

TEST(Banner, Lines) {
  std::string version = "VArn v5.50c (Mar 2022)";
  // The version is padded with blanks to VERSIONCHAR_LEN, but the expected banner line has no
  // trailing blanks, so write_banner must print it without the padding.
  version.resize(VERSIONCHAR_LEN, ' ');
  ::testing::internal::CaptureStdout();
  write_banner(version, 500, "Mar  4 2022", "16:25:36");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "\n\n\n\n\n\n\n"
            " ====================== start =======================\n"
            "               VArn v5.50c (Mar 2022)\n"
            "            Tindemar Geophysics Pty. Ltd.\n"
            "\n"
            "                      ref: 500\n"  // formatted (A, I4): no leading blank
            "               build date Mar  4 2022\n"
            "               build time 16:25:36\n"
            "\n\n");
}

// An argument that contains a blank is joined as it stands, without quotes, so the joined line
// cannot be split back into the same arguments.
TEST(CommandLine, WordsJoinedAndCut) {
  const char* argv[] = {"VARN4_v5", "in file.txt", "out.xyz"};
  EXPECT_EQ(command_line(3, argv), "VARN4_v5 in file.txt out.xyz");
  const std::string long_arg(300, 'x');
  const char* argv2[] = {"VARN4_v5", long_arg.c_str()};
  // A 300-character argument makes the joined line longer than the limit, and the result is cut to
  // exactly FILENAME_LEN characters.
  EXPECT_EQ(command_line(2, argv2).size(), static_cast<std::size_t>(FILENAME_LEN));
}

TEST(Storage, InitialValues) {
  auto L = std::make_unique<LineData>();
  // Non-zero values are set first so that the test shows initialise_storage resets them, rather
  // than relying on fresh storage.
  L->IERR = 5;
  L->NCSFAIL = 2;
  L->TIM_OUT(3, 3) = 1.0f;
  initialise_storage(*L);
  // Index pairs from different parts of each array are sampled, so a fill that stopped early would
  // leave NULL_REAL missing at the larger indices.
  EXPECT_EQ(L->VZ_DATA(1, 1), NULL_REAL);
  EXPECT_EQ(L->VX_DATA(1000, 200), NULL_REAL);
  EXPECT_EQ(L->VY_DATA(500, 100), NULL_REAL);
  EXPECT_EQ(L->TIM_OUT(3, 3), 0.0f);
  EXPECT_EQ(L->IERR, 0);
  EXPECT_EQ(L->NCSFAIL, 0);
}

// --- Files of the run ------------------------------------------------------------

class RunFilesTest : public ::testing::Test {
 protected:
  // Console reads come from an empty source, so any pause or question ends at once instead of
  // waiting on the terminal.
  void SetUp() override { test_support::console_input_from_null(); }
  // Staged files are discarded and every unit is closed, so a test that stopped before its commit
  // leaves no output behind, and the next test starts with no unit open.
  void TearDown() override {
    fortio::discard_staged_files();
    fortio::close_all_units();
  }

  // The command line is built as the program would see it, with the program name first; it is only
  // used for messages.
  int open(const std::vector<std::string>& args) {
    std::string cmd = "VARN4_v5";
    for (const auto& a : args) cmd += " " + a;
    ::testing::internal::CaptureStdout();
    int code = -1;
    try {
      code = open_run_files(args, cmd, files, input);
    } catch (...) {
      console = ::testing::internal::GetCapturedStdout();
      throw;
    }
    console = ::testing::internal::GetCapturedStdout();
    return code;
  }

  // Each test gets its own folder, and some tests require it to be empty after a refusal.
  ScratchDir dir;
  RunFiles files;
  std::ifstream input;
  std::string console;
};

TEST_F(RunFilesTest, TwoArgumentsOpenInputAndFourOutputs) {
  const std::string in = dir / "line.txt", out = dir / "res.xyz";
  write_file(in, "comment\n");
  write_file(out + ".CDI", "old results\n");  // replaced without a question
  // Two arguments are taken as the input name and the output base name; the three other results
  // take the base name with .FLA, .ARR and .CDI.
  EXPECT_EQ(open({in, out}), 0);
  EXPECT_TRUE(input.is_open());
  EXPECT_EQ(files.USERFILENAME, in);
  EXPECT_EQ(files.USERFILENAMEOUT, out);
  EXPECT_EQ(files.NARGS, 2);
  // Staged: the result names are as they were until the files are complete.
  EXPECT_FALSE(fs::exists(out));
  EXPECT_EQ(read_file(out + ".CDI"), "old results\n");
  for (const int unit : {kUnitMain, kUnitFlat, kUnitArray, kUnitColumn}) {
    fortio::write_line(unit, "unit " + std::to_string(unit));
  }
  fortio::commit_staged_files();
  // The expected contents pin which unit goes to which file: unit 21 to the base name, 22 to .FLA,
  // 23 to .ARR and 20 to .CDI.
  EXPECT_EQ(read_file(out), "unit 21\n");
  EXPECT_EQ(read_file(out + ".FLA"), "unit 22\n");
  EXPECT_EQ(read_file(out + ".ARR"), "unit 23\n");
  EXPECT_EQ(read_file(out + ".CDI"), "unit 20\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 5)
      << "the input and the four results, no temporary file";
  EXPECT_NE(console.find(" Command line arguments detected.\n input  file : " + in +
                         "\n output file : " + out + "\n\n"),
            std::string::npos);
}

// The full paths run past 300 characters (a 200-character folder plus a 105-character file name),
// so the names must be kept whole rather than cut like the joined command line.
TEST_F(RunFilesTest, LongNamesAreKeptWhole) {
  const std::string sub = dir / std::string(200, 'd');
  fs::create_directories(sub);
  const std::string in = sub + "/" + std::string(100, 'i') + ".txt";
  const std::string out = sub + "/" + std::string(100, 'o') + ".xyz";
  write_file(in, "comment\n");
  EXPECT_EQ(open({in, out}), 0);
  EXPECT_EQ(files.USERFILENAME, in);
  fortio::commit_staged_files();
  EXPECT_TRUE(fs::exists(out + ".CDI"));
}

TEST_F(RunFilesTest, OneArgumentIsRefused) {
  // A wrong argument count is returned as a code and does not throw, unlike a missing input.
  EXPECT_EQ(open({dir / "line.txt"}), IERR_BAD_COMMAND_LINE);
  EXPECT_NE(console.find("\n >>>>> ERROR\n Command line needs BOTH input & output filenames.\n"
                         " Existing command line contains the following;\n \"VARN4_v5 " +
                         (dir / "line.txt") +
                         "\"\n #### Varn ABORTED: incomplete cmd line filename(s) ####\n"),
            std::string::npos)
      << console;
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST_F(RunFilesTest, ThreeArgumentsAreRefused) {
  // Three arguments are refused with a different message from one argument.
  EXPECT_EQ(open({"a", "b", "c"}), IERR_BAD_COMMAND_LINE);
  EXPECT_NE(console.find(" Command line needs ONLY input & output filenames.\n"), std::string::npos);
  EXPECT_NE(console.find(" #### Varn ABORTED: too many cmd line arguments ####\n"),
            std::string::npos);
}

TEST_F(RunFilesTest, MissingInputStopsBeforeAnyOutputExists) {
  const std::string out = dir / "res.xyz";
  try {
    // A missing input throws RunStopped instead of returning, and this happens before any output
    // is staged.
    open({dir / "nothing.txt", out});
    ADD_FAILURE() << "expected a stop";
  } catch (const RunStopped& s) {
    EXPECT_EQ(s.exit_status, kExitError);
  }
  EXPECT_NE(console.find(" >>>>>ERROR\n Input file does not exist.\n\n"
                         " ##### Varn ABORTED: input file not found #####\n"),
            std::string::npos);
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST_F(RunFilesTest, NoArgumentsWithoutDefaultInputStops) {
  // The current folder is switched to the scratch folder for this scope, so the default name is
  // looked up there.
  InDirectory in(dir.path());
  ::testing::internal::CaptureStderr();
  EXPECT_THROW(open({}), RunStopped);
  // With no arguments, the abort line goes to standard error while the error text goes to standard
  // output.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "##### Varn ABORTED: file \"VARN4in.txt\" not found #####\n");
  EXPECT_EQ(console, " >>>>>ERROR\n Input file \"VARN4in.txt\" does not exist.\n\n");
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST_F(RunFilesTest, NoArgumentsUseTheDefaultNames) {
  InDirectory in(dir.path());
  write_file("VARN4in.txt", "comment\n");
  EXPECT_EQ(open({}), 0);
  fortio::commit_staged_files();
  for (const char* name : {"VARN4out.txt", "VARN4out.txt.FLA", "VARN4out.txt.ARR",
                           "VARN4out.txt.CDI"}) {
    EXPECT_TRUE(fs::exists(name)) << name;
  }
}

// An input that is a report file of the run: refused before anything is
// created or removed, with no report of the refusal (it would be written
// over the input), and the other report of an earlier run left as well.
TEST_F(RunFilesTest, AnInputThatIsAReportFileStopsAndTouchesNothing) {
  // Each pass uses a new folder, so files left by the pass before cannot change the count checked
  // below.
  for (const char* report : {"VARN.ERR", "VARN.INFO"}) {
    ScratchDir here;
    InDirectory in(here.path());
    write_file("VARN.ERR", "earlier error\n");
    write_file("VARN.INFO", "earlier warning\n");
    // The chosen report file is overwritten with text shaped like an input, and the other report
    // keeps its earlier content.
    write_file(report, "comment line\nignored\nIMODE=2\n");
    try {
      open({report, "out.xyz"});
      ADD_FAILURE() << report << ": expected a stop";
    } catch (const RunStopped& s) {
      EXPECT_EQ(s.exit_status, kExitError) << report;
    }
    const bool err = std::string(report) == "VARN.ERR";
    EXPECT_EQ(read_file("VARN.ERR"), err ? "comment line\nignored\nIMODE=2\n" : "earlier error\n");
    EXPECT_EQ(read_file("VARN.INFO"), err ? "earlier warning\n" : "comment line\nignored\nIMODE=2\n");
    // Exactly two entries means nothing was staged for out.xyz.
    EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 2) << report;
    EXPECT_NE(console.find(std::string(" input file : \"") + report + "\"\n " +
                           (err ? "error" : "warning") + " report file : \"" + report + "\"\n" +
                           " #### Varn ABORTED: the input file is another file of the run ####\n"),
              std::string::npos)
        << console;
  }
}

// An output name that leads to the input file must be refused before any
// output is opened: opening it would truncate the input.
struct SameFileCase {
  const char* name;
  const char* input;   // created with known content
  const char* output;  // as given on the command line
  const char* link;    // when set: a hard link to the input with this name
};

// gtest prints the case name instead of the raw bytes of the struct.
void PrintTo(const SameFileCase& c, std::ostream* os) { *os << c.name; }

class OutputIsInput : public RunFilesTest,
                      public ::testing::WithParamInterface<SameFileCase> {};

TEST_P(OutputIsInput, IsRefusedAndTheInputSurvives) {
  const auto& c = GetParam();
  InDirectory in(dir.path());
  const std::string content = "comment line\nignored\nIMODE=2\n";
  write_file(c.input, content);
  // A hard link gives the input a second name, so a plain comparison of the two names cannot catch
  // it; the check must compare the files themselves.
  if (c.link != nullptr) fs::create_hard_link(c.input, c.link);
  // The folder is listed before the run, so a file created under any name changes the count after
  // it.
  const auto before = std::vector<fs::path>(fs::directory_iterator("."), fs::directory_iterator());
  EXPECT_EQ(open({c.input, c.output}), IERR_BAD_COMMAND_LINE);
  EXPECT_EQ(read_file(c.input), content);
  const auto after = std::vector<fs::path>(fs::directory_iterator("."), fs::directory_iterator());
  EXPECT_EQ(after.size(), before.size()) << "no output file may be created";
  EXPECT_NE(console.find(" #### Varn ABORTED: output file is the input file ####\n"),
            std::string::npos);
}

// The derived cases cover a base name whose suffixed results (.CDI, .FLA, or .ARR through a hard
// link) lead to the input even though the name given never does; each instance is named after its
// case.
INSTANTIATE_TEST_SUITE_P(
    Names, OutputIsInput,
    ::testing::Values(SameFileCase{"same_name", "line.txt", "line.txt", nullptr},
                      SameFileCase{"dot_slash", "line.txt", "./line.txt", nullptr},
                      SameFileCase{"hard_link", "line.txt", "copy.txt", "copy.txt"},
                      SameFileCase{"derived_cdi", "res.xyz.CDI", "res.xyz", nullptr},
                      SameFileCase{"derived_fla", "res.xyz.FLA", "./res.xyz", nullptr},
                      SameFileCase{"derived_arr_link", "line.txt", "r", "r.ARR"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace varn::frontend
