// Numbered outputs: default files, opened files, standard output and error,
// and the end of all units.  Each test runs in a fresh temporary directory.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <iostream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>

#include "fortio/numbered_output.hpp"
#include "fortio/staged_files.hpp"
#include "fortio/unit_scratch.hpp"

namespace varn::fortio {
namespace {

using namespace test;

TEST_F(NumberedOutput, UnopenedUnitWritesToItsDefaultFileAndAppendsAfterAClose) {
  write_line(19, "first");
  write_line(19, "");
  write_line(901, "other unit");
  close_unit(19);
  EXPECT_EQ(read_file("fort.19"), "first\n\n");
  write_line(19, "after the close");
  close_all_units();
  EXPECT_EQ(read_file("fort.19"), "first\n\nafter the close\n");
  EXPECT_EQ(read_file("fort.901"), "other unit\n");
}

TEST_F(NumberedOutput, DefaultFileLeftFromAnEarlierRunIsStartedAgain) {
  write_file("fort.2", "stale line of an earlier run\n");
  write_line(2, "new");
  close_all_units();
  EXPECT_EQ(read_file("fort.2"), "new\n");
}

TEST_F(NumberedOutput, OpenedFileIsTruncatedAndCanBeDeletedOnClose) {
  write_file("result.txt", "old content\n");
  ASSERT_TRUE(open_unit(11, "result.txt"));
  write_line(11, "line 1");
  close_unit(11);
  EXPECT_EQ(read_file("result.txt"), "line 1\n");
  EXPECT_FALSE(fs::exists("fort.11"));

  ASSERT_TRUE(open_unit(91, "dump.txt"));
  write_line(91, "dump");
  close_unit(91, /*delete_file=*/true);
  EXPECT_FALSE(fs::exists("dump.txt"));
}

TEST_F(NumberedOutput, OpeningAnOpenUnitClosesTheFirstFile) {
  ASSERT_TRUE(open_unit(12, "a.txt"));
  write_line(12, "to a");
  ASSERT_TRUE(open_unit(12, "b.txt"));
  write_line(12, "to b");
  close_all_units();
  EXPECT_EQ(read_file("a.txt"), "to a\n");
  EXPECT_EQ(read_file("b.txt"), "to b\n");
}

TEST_F(NumberedOutput, DeleteOnCloseFindsTheFileAfterTheDirectoryChanged) {
  ASSERT_TRUE(open_unit(92, "dump2.txt"));
  write_line(92, "x");
  fs::create_directory("elsewhere");
  fs::current_path("elsewhere");
  close_unit(92, true);
  fs::current_path(dir_);
  EXPECT_FALSE(fs::exists("dump2.txt"));
}

TEST_F(NumberedOutput, FailedOpenReturnsFalseAndUnwritableDefaultFileLosesOnlyItsText) {
  errno = 0;
  EXPECT_FALSE(open_unit(13, "no_such_directory/file.txt"));
  EXPECT_EQ(errno, ENOENT);  // the caller reports why
  // A directory in the way of the default file: the text is lost, nothing throws.
  fs::create_directory("fort.77");
  EXPECT_NO_THROW(write_line(77, "lost"));
  EXPECT_NO_THROW(close_unit(77, true));
  EXPECT_TRUE(fs::is_directory("fort.77"));
}

// --- Files that cannot be written ---------------------------------------------
//
// /dev/full accepts every open and fails every write with ENOSPC, as a full
// disk does.  The tests write through a link to it in their own directory,
// so that a file removed on close is the link, never the device.

class FullDisk : public NumberedOutput {
 protected:
  void SetUp() override {
    NumberedOutput::SetUp();
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
    fs::create_symlink("/dev/full", "out.xyz.FLA");
  }
};

// Lines of text enough to overflow any stream buffer.
void expect_names_the_full_disk(const OutputError& e, const std::string& file) {
  EXPECT_EQ(e.file(), file);
  EXPECT_EQ(e.error_number(), ENOSPC);
  EXPECT_EQ(e.reason(), "No space left on device");
  EXPECT_EQ(std::string(e.what()), "cannot write \"" + file + "\": No space left on device");
}

TEST_F(FullDisk, CheckedFileFailsAtTheCloseWhenItsTextWasStillBuffered) {
  ASSERT_TRUE(open_unit(22, "out.xyz.FLA"));
  EXPECT_NO_THROW(write_line(22, "one short record"));  // buffered, not yet on disk
  try {
    close_unit(22);
    ADD_FAILURE() << "the close reported success";
  } catch (const OutputError& e) {
    expect_names_the_full_disk(e, "out.xyz.FLA");
  }
  EXPECT_NO_THROW(close_unit(22)) << "the unit is closed all the same";
  EXPECT_TRUE(fs::is_symlink("out.xyz.FLA")) << "a failed close removes nothing";
}

TEST_F(FullDisk, CheckedFileFailsAtTheWriteThatReachesTheDisk) {
  ASSERT_TRUE(open_unit(22, "out.xyz.FLA"));
  int written = 0;
  try {
    for (; written < kManyLines; ++written) write_line(22, kRecord);
    ADD_FAILURE() << kManyLines << " records reported as written";
  } catch (const OutputError& e) {
    expect_names_the_full_disk(e, "out.xyz.FLA");
  }
  EXPECT_LT(written, kManyLines);
  // The failed unit is closed: nothing is left to fail again.
  EXPECT_NO_THROW(close_unit(22));
  EXPECT_NO_THROW(close_all_units());
}

TEST_F(FullDisk, TraceFileLosesItsTextQuietly) {
  ASSERT_TRUE(open_unit(19, "out.xyz.FLA", UnitKind::Trace));
  for (int i = 0; i < kManyLines; ++i) ASSERT_NO_THROW(write_line(19, kRecord));
  EXPECT_NO_THROW(close_unit(19));
}

TEST_F(FullDisk, FileClosedForDeletionNeverThrows) {
  ASSERT_TRUE(open_unit(22, "out.xyz.FLA"));
  write_line(22, "record");
  EXPECT_NO_THROW(close_unit(22, /*delete_file=*/true));
  // A name that stands for a device is never removed, nor its link.
  EXPECT_TRUE(fs::is_symlink("out.xyz.FLA"));
  EXPECT_TRUE(fs::exists("/dev/full"));
}

// The end of all units never loses a checked file's failure: a file left
// open to the end is closed and its failure thrown, after every other unit
// is closed.  Only a run that has stopped already abandons its units
// without a word.
TEST_F(FullDisk, TheEndOfAllUnitsReportsACheckedFileThatFailsThere) {
  ASSERT_TRUE(open_unit(22, "out.xyz.FLA"));
  write_line(22, "record");  // buffered: the failure shows at the close
  write_line(19, "trace text");
  try {
    close_all_units();
    ADD_FAILURE() << "the end of all units lost the failure";
  } catch (const OutputError& e) {
    expect_names_the_full_disk(e, "out.xyz.FLA");
  }
  EXPECT_EQ(read_file("fort.19"), "trace text\n") << "the other units are closed first";
  EXPECT_NO_THROW(close_all_units()) << "nothing is left open";

  ASSERT_TRUE(open_unit(22, "out.xyz.FLA"));
  write_line(22, "record");
  EXPECT_NO_THROW(abandon_all_units());
  EXPECT_NO_THROW(close_all_units());
}

// The end of a complete run closes every unit, and refuses a result file
// that was never closed (its close would go unchecked) or never put in
// place: it closes and discards it all the same, then names it.  Results
// committed or discarded, trace files and default files end quietly.
TEST_F(NumberedOutput, TheEndOfAllUnitsRefusesAResultLeftOpenOrStaged) {
  struct Case {
    const char* name;
    void (*run)();
    const char* refusal;  // the text of the std::logic_error, or nullptr
  };
  const Case cases[] = {
      {"staged_result_left_open",
       [] {
         open_staged_unit(21, "out.xyz");
         write_line(21, "new main");
       },
       "result file \"out.xyz\" still open at the end of the run: its close would go unchecked"},
      {"staged_result_left_staged",
       [] {
         open_staged_unit(21, "out.xyz");
         write_line(21, "new main");
         close_unit(21);
       },
       "result file \"out.xyz\" neither put in place nor discarded at the end of the run"},
      {"device_result_left_open",
       [] {
         fs::create_symlink("/dev/null", "out.xyz.FLA");
         open_staged_unit(22, "out.xyz.FLA");
         write_line(22, "to the device");
       },
       "result file \"out.xyz.FLA\" still open at the end of the run: its close would go unchecked"},
      {"results_committed",
       [] {
         open_staged_unit(21, "out.xyz");
         fs::create_symlink("/dev/null", "out.xyz.FLA");
         open_staged_unit(22, "out.xyz.FLA");
         write_line(21, "new main");
         commit_staged_files();
       },
       nullptr},
      {"results_discarded",
       [] {
         open_staged_unit(21, "out.xyz");
         write_line(21, "new main");
         discard_staged_files();
       },
       nullptr},
      {"trace_and_other_checked_files",
       [] {
         open_unit(19, "trace.txt", UnitKind::Trace);
         write_line(19, "trace");
         write_line(901, "default file");
         open_unit(9, "report.txt");
         write_line(9, "report");
       },
       nullptr},
  };
  for (const Case& c : cases) {
    fs::create_directory(c.name);
    fs::current_path(c.name);
    write_file("out.xyz", "earlier main\n");
    c.run();
    const bool committed = std::string(c.name) == "results_committed";
    try {
      close_all_units();
      EXPECT_EQ(c.refusal, nullptr) << c.name << ": not refused";
    } catch (const std::logic_error& e) {
      EXPECT_EQ(std::string(e.what()), c.refusal != nullptr ? c.refusal : "not refused") << c.name;
    }
    // Whatever the end, every unit is closed, nothing is staged, and a result
    // name holds a result only after a commit.
    EXPECT_NO_THROW(close_all_units()) << c.name;
    EXPECT_EQ(read_file("out.xyz"), committed ? "new main\n" : "earlier main\n") << c.name;
    for (const std::string& name : entries()) {
      EXPECT_NE(name.substr(name.size() - 4), ".tmp") << c.name;
    }
    fs::current_path(dir_);
  }
  EXPECT_EQ(read_file("trace_and_other_checked_files/report.txt"), "report\n");
  EXPECT_EQ(read_file("trace_and_other_checked_files/fort.901"), "default file\n");
}

TEST_F(NumberedOutput, ClosingAUnitWithNothingOpenDoesNothing) {
  EXPECT_NO_THROW(close_unit(55));
  EXPECT_NO_THROW(close_unit(55, true));
  EXPECT_FALSE(fs::exists("fort.55"));
}

TEST_F(NumberedOutput, UnitsSixAndZeroAreStandardOutputAndError) {
  std::ostringstream out, err;
  std::streambuf* const old_out = std::cout.rdbuf(out.rdbuf());
  std::streambuf* const old_err = std::cerr.rdbuf(err.rdbuf());
  write_line(6, " to standard output");
  write_line(0, "to standard error");
  close_unit(6);
  write_line(6, "still standard output");
  std::cout.rdbuf(old_out);
  std::cerr.rdbuf(old_err);
  EXPECT_EQ(out.str(), " to standard output\nstill standard output\n");
  EXPECT_EQ(err.str(), "to standard error\n");
  EXPECT_FALSE(fs::exists("fort.6"));
  EXPECT_FALSE(fs::exists("fort.0"));
}

}  // namespace
}  // namespace varn::fortio
