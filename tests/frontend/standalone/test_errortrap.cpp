// The standalone program's error report: report files, console lines, and
// the end of the run for errors.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/errorstringlist.hpp"
#include "frontend/shared/console.hpp"
#include "frontend/shared/errortrap.hpp"
#include "frontend/standalone/standalone_errortrap.hpp"
#include "support/frontend_support.hpp"

namespace varn::frontend {
namespace {

using test_support::ChildRun;
using test_support::TempDir;
using test_support::files_in;
using test_support::read_file;
using test_support::run_in_child;

// The files a test expects in its folder, sorted.  Every test compares the
// whole folder with them, so a report written to any other file (a default
// "fort.<n>" file of the report unit among them) is seen.
using Files = std::vector<std::string>;

// Expected report file: the code as a free-format integer (a blank, then 12
// columns), then the 70-character row as it is.
std::string report_text(int code) {
  char line[32];
  std::snprintf(line, sizeof line, " %12d\n", code);
  return std::string(line) + std::string(ERRORSTRINGLIST(code)) + "\n";
}

TEST(ErrorTrap, CodeZeroReportsNothingAndReturns) {
  TempDir dir;
  const ChildRun run = run_in_child(dir.path(), [] { ERRORTRAP(0, ERRORSTRINGLIST(0)); });
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(files_in(dir.path()), Files{});
}

TEST(ErrorTrap, BadCommandLineErrorWritesVarnErrAndStops) {
  TempDir dir;
  const ChildRun run = run_in_child(dir.path(), [&] {
    ERRORTRAP(18, ERRORSTRINGLIST(18));
    std::printf("RETURNED\n");
  });
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.out.find("RETURNED"), std::string::npos);
  // The console line, an empty line, then the pause.
  EXPECT_EQ(run.out, " Varn stopped on error.\n\n" + test_support::pause_output());
  const std::string expected =
      "           18\n"
      "BAD COMMAND LINE - Cannot understand command line filename arguments. \n";
  EXPECT_EQ(read_file(dir.file("VARN.ERR")), expected);
  EXPECT_EQ(read_file(dir.file("VARN.ERR")), report_text(18));
  EXPECT_EQ(files_in(dir.path()), Files{"VARN.ERR"});
}

TEST(ErrorTrap, WarningWritesVarnInfoAndReturns) {
  TempDir dir;
  const ChildRun run = run_in_child(dir.path(), [] {
    ERRORTRAP(91, ERRORSTRINGLIST(91));
    std::printf("AFTER 91\n");
    ERRORTRAP(92, ERRORSTRINGLIST(92));
    std::printf("AFTER 92\n");
  });
  EXPECT_EQ(run.exit_status, 0);
  const std::string warning =
      " Varn paused on warning : see VARN.INFO file.\n\n" + test_support::pause_output();
  EXPECT_EQ(run.out, warning + "AFTER 91\n" + warning + "AFTER 92\n");
  EXPECT_NE(run.out.find("AFTER 92"), std::string::npos);
  // Each report rewrites the file: only the last warning is left.
  EXPECT_EQ(read_file(dir.file("VARN.INFO")), report_text(92));
  EXPECT_EQ(files_in(dir.path()), Files{"VARN.INFO"});
}

TEST(ErrorTrap, ErrorAfterWarningLeavesBothFiles) {
  TempDir dir;
  const ChildRun run = run_in_child(dir.path(), [] {
    ERRORTRAP(93, ERRORSTRINGLIST(93));
    ERRORTRAP(88, ERRORSTRINGLIST(88));
  });
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(read_file(dir.file("VARN.INFO")), report_text(93));
  EXPECT_EQ(read_file(dir.file("VARN.ERR")), report_text(88));
  EXPECT_EQ(files_in(dir.path()), (Files{"VARN.ERR", "VARN.INFO"}));
}

struct KindCase {
  int code;
  bool error;
};

void PrintTo(const KindCase& c, std::ostream* os) { *os << "code " << c.code; }

class ErrorTrapKind : public ::testing::TestWithParam<KindCase> {};

// The kind follows from the code alone: 89 is the last error, 90 the first
// warning; a negative code takes the error path.
TEST_P(ErrorTrapKind, CodeDecidesPath) {
  const KindCase c = GetParam();
  TempDir dir;
  const ChildRun run = run_in_child(dir.path(), [&] { ERRORTRAP(c.code, ERRORSTRINGLIST(c.code)); });
  EXPECT_EQ(run.exit_status, c.error ? 1 : 0);
  EXPECT_EQ(files_in(dir.path()), Files{c.error ? "VARN.ERR" : "VARN.INFO"});
  EXPECT_EQ(read_file(dir.file(c.error ? "VARN.ERR" : "VARN.INFO")), report_text(c.code));
}

INSTANTIATE_TEST_SUITE_P(Codes, ErrorTrapKind,
                         ::testing::Values(KindCase{1, true}, KindCase{89, true},
                                           KindCase{90, false}, KindCase{99, false},
                                           KindCase{-3, true}));

TEST(ErrorTrap, MessageIsWrittenExactlyAsPassed) {
  TempDir dir;
  const std::string message = "SHORT MESSAGE   ";  // trailing blanks kept
  const ChildRun run = run_in_child(dir.path(), [&] { ERRORTRAP(5, message); });
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(read_file(dir.file("VARN.ERR")), "            5\n" + message + "\n");
  EXPECT_EQ(files_in(dir.path()), Files{"VARN.ERR"});
}

TEST(ErrorTrap, ReportDirectoryOfTheStandaloneBody) {
  TempDir dir;
  TempDir elsewhere;
  const ChildRun run = run_in_child(elsewhere.path(), [&] {
    StandaloneErrorReport report(dir.path());
    report.trap(93, ERRORSTRINGLIST(93));
  });
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(read_file(dir.file("VARN.INFO")), report_text(93));
  EXPECT_EQ(files_in(dir.path()), Files{"VARN.INFO"});
  EXPECT_EQ(files_in(elsewhere.path()), Files{}) << "nothing in the current folder";
}

// A report file that cannot be opened (its folder missing, a directory in
// its place) is said on standard error with the system's reason; the report
// goes on as it would: the console lines and the pause, then a warning
// returns and an error still ends the run.
TEST(ErrorTrap, ReportFileThatCannotBeOpenedIsSaidAndTheReportGoesOn) {
  struct Case {
    const char* name;
    int code;
    const char* folder;    // the report body's folder, below the test's
    const char* in_place;  // a directory made at the report's name, or nullptr
    const char* reason;
  };
  for (const Case& c :
       {Case{"warning_without_folder", 93, "no_such_directory", nullptr, "No such file or directory"},
        Case{"error_without_folder", 88, "no_such_directory", nullptr, "No such file or directory"},
        Case{"warning_on_a_directory", 93, ".", "VARN.INFO", "Is a directory"},
        Case{"error_on_a_directory", 88, ".", "VARN.ERR", "Is a directory"}}) {
    TempDir dir;
    if (c.in_place != nullptr) std::filesystem::create_directory(dir.file(c.in_place));
    const std::string folder = dir.file(c.folder);
    const std::string report_name = folder + "/" + (c.code < 90 ? "VARN.ERR" : "VARN.INFO");
    const ChildRun run = run_in_child(dir.path(), [&] {
      StandaloneErrorReport report(folder);
      report.trap(c.code, ERRORSTRINGLIST(c.code));
      std::printf("RETURNED\n");
    });
    const bool warning = c.code >= 90;
    EXPECT_EQ(run.exit_status, warning ? 0 : 1) << c.name;
    EXPECT_EQ(run.err, "input/output error: cannot open report file \"" + report_name +
                           "\" for writing: " + c.reason + "\n")
        << c.name;
    const std::string console = warning ? " Varn paused on warning : see VARN.INFO file.\n\n"
                                        : " Varn stopped on error.\n\n";
    EXPECT_EQ(run.out, console + test_support::pause_output() + (warning ? "RETURNED\n" : ""))
        << c.name;
    // The report is not written to another file instead.
    const Files left = c.in_place != nullptr ? Files{c.in_place} : Files{};
    EXPECT_EQ(files_in(dir.path()), left) << c.name;
  }
}

// A report file that opens but cannot be written (a link to /dev/full, where
// every write fails with ENOSPC) is said on standard error; the report goes
// on as it would: a warning returns, an error still ends the run.
TEST(ErrorTrap, ReportFileOnAFullDiskIsSaidAndTheReportGoesOn) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
  struct Case {
    int code;
    const char* file;
    int exit_status;
  };
  for (const Case& c : {Case{93, "VARN.INFO", 0}, Case{88, "VARN.ERR", 1}}) {
    TempDir dir;
    std::filesystem::create_symlink("/dev/full", dir.file(c.file));
    const ChildRun run = run_in_child(dir.path(), [&] {
      ERRORTRAP(c.code, ERRORSTRINGLIST(c.code));
      std::printf("RETURNED\n");
    });
    EXPECT_EQ(run.exit_status, c.exit_status) << c.file;
    EXPECT_EQ(run.err, "input/output error: cannot write report file \"" + std::string(c.file) +
                           "\": No space left on device\n")
        << c.file;
    EXPECT_NE(run.out.find(c.code < 90 ? " Varn stopped on error.\n" : " Varn paused on warning"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(run.out.find("RETURNED") != std::string::npos, c.code >= 90) << c.file;
    EXPECT_EQ(files_in(dir.path()), Files{c.file}) << c.file;
  }
}

// A report body that returns even for an error (a faulty body) cannot let
// the caller go on.
TEST(ErrorTrap, TrapErrorStopsEvenWhenTheBodyReturns) {
  struct Returning final : ErrorReport {
    void trap(int, std::string_view) override {}
  } body;
  try {
    trap_error(body, 16);
    FAIL() << "trap_error returned";
  } catch (const RunStopped& s) {
    EXPECT_EQ(s.exit_status, kExitError);
  }
}

}  // namespace
}  // namespace varn::frontend
