// Start-up of the standalone program: build stamp, banner, command line,
// report files of an earlier run, the list of the files of a run and the
// refusal of names that would make two of them one file.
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

// Runs the test body with the scratch directory as the current directory.
class InDirectory {
 public:
  explicit InDirectory(const fs::path& dir) : previous_(fs::current_path()) {
    fs::current_path(dir);
  }
  ~InDirectory() { fs::current_path(previous_); }

 private:
  fs::path previous_;
};

// "Mmm dd yyyy" with a blank-padded day, and "hh:mm:ss".
TEST(BuildStamp, FormsOfDateAndTime) {
  std::string date, time;
  GETCOMPILEDATETIME(date, time);
  ASSERT_EQ(date.size(), 11u) << date;
  const std::string months = "JanFebMarAprMayJunJulAugSepOctNovDec";
  const std::string month = date.substr(0, 3);
  EXPECT_TRUE(months.find(month) != std::string::npos && months.find(month) % 3 == 0) << date;
  EXPECT_EQ(date[3], ' ');
  EXPECT_TRUE(date[4] == ' ' || (date[4] >= '1' && date[4] <= '3')) << date;
  EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(date[5]))) << date;
  EXPECT_EQ(date[6], ' ');
  for (int i = 7; i < 11; ++i) EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(date[i]))) << date;
  ASSERT_EQ(time.size(), 8u) << time;
  for (int i : {0, 1, 3, 4, 6, 7}) {
    EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(time[i]))) << time;
  }
  EXPECT_EQ(time[2], ':');
  EXPECT_EQ(time[5], ':');
}

TEST(Banner, Lines) {
  std::string version = "VArn v5.50c (Mar 2022)";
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

TEST(CommandLine, WordsJoinedAndCut) {
  const char* argv[] = {"VARN4_v5", "in file.txt", "out.xyz"};
  EXPECT_EQ(command_line(3, argv), "VARN4_v5 in file.txt out.xyz");
  const std::string long_arg(300, 'x');
  const char* argv2[] = {"VARN4_v5", long_arg.c_str()};
  EXPECT_EQ(command_line(2, argv2).size(), static_cast<std::size_t>(FILENAME_LEN));
}

TEST(OutputNames, SuffixAfterTheWholeName) {
  EXPECT_EQ(output_names("dir.v2/out.xyz"),
            (std::vector<std::string>{"dir.v2/out.xyz", "dir.v2/out.xyz.FLA",
                                      "dir.v2/out.xyz.ARR", "dir.v2/out.xyz.CDI"}));
}

// --- The files of a run ----------------------------------------------------------

// The list as "<role>=<name>" words, in order.
std::vector<std::string> listed(const std::vector<RunFile>& files) {
  std::vector<std::string> words;
  for (const RunFile& f : files) words.push_back(std::string(role_text(f.role)) + "=" + f.name);
  return words;
}

TEST(RunFileList, TheFilesOfEachMode) {
  // Every run: the input, the four result files of the output name and the
  // report files.  The mode adds the source-mapping files (".SRC" and
  // ".2DC" replace the output file name's extension from its first '.',
  // the folders' dots stay), the dumps of IMODE -12, the sharpening trace,
  // the traces of the halfspace module's modes and the failure trace.
  const std::vector<std::string> every = {
      "input file=in.txt",
      "main output file=dir.v2/out.a.xyz",
      "flat file=dir.v2/out.a.xyz.FLA",
      "array-channel file=dir.v2/out.a.xyz.ARR",
      "column file=dir.v2/out.a.xyz.CDI",
      "error report file=VARN.ERR",
      "warning report file=VARN.INFO"};
  struct Case {
    const char* name;
    int IMODE, ISHARP;
    std::vector<std::string> added;
  };
  const Case cases[] = {
      {"z_mode", 2, 0, {"trace file=fort.922"}},
      {"gradient", 2, 1, {"trace file=fort.922"}},
      {"c_sharpening", 2, 2, {"trace file=fort.19", "trace file=fort.922"}},
      {"alternative", 22, 11, {"trace file=fort.19", "trace file=fort.922"}},
      {"total_field", 0, 0, {"trace file=fort.901", "trace file=fort.2", "trace file=fort.922"}},
      {"samson", 3, 2,
       {"trace file=fort.19", "trace file=fort.901", "trace file=fort.2", "trace file=fort.922"}},
      {"infinitem", 4, 0, {"trace file=fort.901", "trace file=fort.2", "trace file=fort.922"}},
      // Source mapping runs unsharpened: no sharpening trace.
      {"source_mapping", 12, 2,
       {"source file=dir.v2/out.SRC", "section file=dir.v2/out.2DC", "trace file=fort.922"}},
      {"source_mapping_dumps", -12, 0,
       {"source file=dir.v2/out.SRC", "section file=dir.v2/out.2DC",
        "dump file=DUMP_Hilbert_in.txt", "dump file=DUMP_Hilbert_out.txt",
        "trace file=fort.922"}},
  };
  EXPECT_EQ(listed(run_file_list("in.txt", "dir.v2/out.a.xyz")), every) << "names only";
  for (const Case& c : cases) {
    ControlParameters par;
    par.IMODE = c.IMODE;
    par.ISHARP = c.ISHARP;
    std::vector<std::string> expected = every;
    expected.insert(expected.end(), c.added.begin(), c.added.end());
    EXPECT_EQ(listed(run_file_list("in.txt", "dir.v2/out.a.xyz", par, plan_for(par))), expected)
        << c.name;
  }
}

// Two names of a run that are one file, by identity, whatever the spelling;
// and names that are not, though they look alike.
TEST(RunFileList, ClashesAreFoundByIdentity) {
  struct Case {
    const char* name;
    const char* input;   // created
    const char* output;
    int IMODE, ISHARP;   // IMODE 99: the input not read yet (no record)
    std::vector<std::pair<const char*, const char*>> links;  // {link, target}, made first
    const char* clash;   // "<role>|<role>", or "" for none
  };
  const Case cases[] = {
      {"output_is_input", "a.txt", "./a.txt", 99, 0, {}, "input file|main output file"},
      {"column_file_is_input", "r.xyz.CDI", "sub/../r.xyz", 99, 0, {}, "input file|column file"},
      {"input_is_a_report", "VARN.INFO", "o.xyz", 99, 0, {}, "input file|warning report file"},
      {"report_through_a_link", "a.txt", "o.xyz", 99, 0, {{"VARN.ERR", "a.txt"}},
       "input file|error report file"},
      {"output_is_a_report", "a.txt", "VARN.ERR", 99, 0, {}, "main output file|error report file"},
      // Names of the mode: known once the input is read.
      {"source_file_is_input", "b.SRC", "b.xyz", 12, 0, {}, "input file|source file"},
      {"source_file_no_mode", "b.SRC", "b.xyz", 99, 0, {}, ""},
      {"source_file_other_mode", "b.SRC", "b.xyz", 2, 0, {}, ""},
      {"sharpening_trace_is_input", "fort.19", "o.xyz", 2, 2, {}, "input file|trace file"},
      {"alternative_trace_is_input", "fort.19", "o.xyz", 2, 11, {}, "input file|trace file"},
      {"no_trace_unsharpened", "fort.19", "o.xyz", 2, 0, {}, ""},
      {"total_field_trace", "fort.901", "o.xyz", 0, 0, {}, "input file|trace file"},
      {"dump_is_input", "DUMP_Hilbert_out.txt", "o.xyz", -12, 0, {}, "input file|dump file"},
      {"dump_in_mode_12", "DUMP_Hilbert_in.txt", "o.xyz", 12, 0, {}, ""},
      {"output_is_a_trace", "a.txt", "fort.19", 2, 2, {}, "main output file|trace file"},
      {"main_file_is_the_source_file", "a.txt", "a.SRC", 12, 0, {}, "main output file|source file"},
      {"output_is_a_dump", "a.txt", "./DUMP_Hilbert_in.txt", -12, 0, {},
       "main output file|dump file"},
      // A device takes part in no clash: writing it damages no file.
      {"two_results_on_a_device", "a.txt", "o.xyz", 99, 0,
       {{"o.xyz.FLA", "/dev/null"}, {"o.xyz.ARR", "/dev/null"}}, ""},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    InDirectory in(dir.path());
    fs::create_directory("sub");
    write_file(c.input, "data\n");
    for (const auto& [link, target] : c.links) fs::create_symlink(target, link);
    ControlParameters par;
    par.IMODE = c.IMODE;
    par.ISHARP = c.ISHARP;
    const auto clash =
        find_clash(c.IMODE == 99 ? run_file_list(c.input, c.output)
                                 : run_file_list(c.input, c.output, par, plan_for(par)));
    const std::string found =
        clash ? std::string(role_text(clash->first.role)) + "|" + std::string(role_text(clash->second.role))
              : std::string();
    EXPECT_EQ(found, c.clash) << c.name;
  }
}

TEST(SameFile, ByFilesystemIdentity) {
  ScratchDir dir;
  const std::string a = dir / "a.txt";
  write_file(a, "data\n");
  write_file(dir / "b.txt", "data\n");
  fs::create_hard_link(a, dir / "hard.txt");
  fs::create_symlink(a, dir / "soft.txt");
  EXPECT_TRUE(same_file(a, a));
  EXPECT_TRUE(same_file(a, (dir.path() / "." / "a.txt").string()));
  EXPECT_TRUE(same_file(a, dir / "hard.txt"));
  EXPECT_TRUE(same_file(a, dir / "soft.txt"));
  EXPECT_FALSE(same_file(a, dir / "b.txt"));  // same content, other file
  EXPECT_FALSE(same_file(a, dir / "missing.txt"));
  EXPECT_FALSE(same_file(dir / "missing1", dir / "missing2"));
  // Where nothing is yet: the same path, also through a linked folder.
  fs::create_directory(dir.path() / "real");
  fs::create_directory_symlink(dir.path() / "real", dir.path() / "alias");
  EXPECT_TRUE(same_file(dir / "new.SRC", (dir.path() / "." / "new.SRC").string()));
  EXPECT_TRUE(same_file(dir / "real/new.SRC", dir / "alias/new.SRC"));
  EXPECT_FALSE(same_file(dir / "real/new.SRC", dir / "new.SRC"));
}

TEST(ReportFiles, EarlierReportsAreDeleted) {
  ScratchDir dir;
  InDirectory in(dir.path());
  write_file("VARN.ERR", "          18\nold\n");
  write_file("VARN.INFO", "          91\nold\n");
  delete_old_reports();
  EXPECT_FALSE(fs::exists("VARN.ERR"));
  EXPECT_FALSE(fs::exists("VARN.INFO"));
  delete_old_reports();  // nothing to delete: no error
}

TEST(Storage, InitialValues) {
  auto L = std::make_unique<LineData>();
  L->IERR = 5;
  L->NCSFAIL = 2;
  L->TIM_OUT(3, 3) = 1.0f;
  initialise_storage(*L);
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
  void SetUp() override { test_support::console_input_from_null(); }
  void TearDown() override {
    fortio::discard_staged_files();
    fortio::close_all_units();
  }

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

  ScratchDir dir;
  RunFiles files;
  std::ifstream input;
  std::string console;
};

TEST_F(RunFilesTest, TwoArgumentsOpenInputAndFourOutputs) {
  const std::string in = dir / "line.txt", out = dir / "res.xyz";
  write_file(in, "comment\n");
  write_file(out + ".CDI", "old results\n");  // replaced without a question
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
  EXPECT_EQ(open({"a", "b", "c"}), IERR_BAD_COMMAND_LINE);
  EXPECT_NE(console.find(" Command line needs ONLY input & output filenames.\n"), std::string::npos);
  EXPECT_NE(console.find(" #### Varn ABORTED: too many cmd line arguments ####\n"),
            std::string::npos);
}

TEST_F(RunFilesTest, MissingInputStopsBeforeAnyOutputExists) {
  const std::string out = dir / "res.xyz";
  try {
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
  InDirectory in(dir.path());
  ::testing::internal::CaptureStderr();
  EXPECT_THROW(open({}), RunStopped);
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
  for (const char* report : {"VARN.ERR", "VARN.INFO"}) {
    ScratchDir here;
    InDirectory in(here.path());
    write_file("VARN.ERR", "earlier error\n");
    write_file("VARN.INFO", "earlier warning\n");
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

void PrintTo(const SameFileCase& c, std::ostream* os) { *os << c.name; }

class OutputIsInput : public RunFilesTest,
                      public ::testing::WithParamInterface<SameFileCase> {};

TEST_P(OutputIsInput, IsRefusedAndTheInputSurvives) {
  const auto& c = GetParam();
  InDirectory in(dir.path());
  const std::string content = "comment line\nignored\nIMODE=2\n";
  write_file(c.input, content);
  if (c.link != nullptr) fs::create_hard_link(c.input, c.link);
  const auto before = std::vector<fs::path>(fs::directory_iterator("."), fs::directory_iterator());
  EXPECT_EQ(open({c.input, c.output}), IERR_BAD_COMMAND_LINE);
  EXPECT_EQ(read_file(c.input), content);
  const auto after = std::vector<fs::path>(fs::directory_iterator("."), fs::directory_iterator());
  EXPECT_EQ(after.size(), before.size()) << "no output file may be created";
  EXPECT_NE(console.find(" #### Varn ABORTED: output file is the input file ####\n"),
            std::string::npos);
}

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
