// Numbered outputs: default files, opened files, standard output and error.
// Each test runs in a fresh temporary directory.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>

#include "fortio/fatal_signals.hpp"
#include "fortio/numbered_output.hpp"
#include "fortio/staged_files.hpp"

namespace varn::fortio {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_file(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

class NumberedOutput : public ::testing::Test {
 protected:
  void SetUp() override {
    // Other tests of the same process may have left units open (the
    // processing writes its trace to numbered outputs).
    abandon_all_units();
    previous_ = fs::current_path();
    std::string pattern = (fs::temp_directory_path() / "varn_units_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    fs::current_path(dir_);
  }
  void TearDown() override {
    abandon_all_units();
    fs::current_path(previous_);
    fs::remove_all(dir_);
  }

  fs::path previous_;
  fs::path dir_;
};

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
constexpr int kManyLines = 20000;
const std::string kRecord(100, 'x');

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

// --- Staged result files -------------------------------------------------------

// Entries of the current directory: "name" for a file, "name -> target" for
// a link.
std::set<std::string> entries() {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(".")) {
    std::string name = e.path().filename().string();
    if (fs::is_symlink(e.symlink_status())) name += " -> " + fs::read_symlink(e.path()).string();
    names.insert(name);
  }
  return names;
}

TEST_F(NumberedOutput, StagedFilesTakeTheirNamesOnlyWhenCommitted) {
  write_file("out.xyz", "earlier main\n");
  ASSERT_TRUE(open_staged_unit(21, "out.xyz"));
  ASSERT_TRUE(open_staged_unit(20, "out.xyz.CDI"));
  write_line(21, "new main");
  write_line(20, "new column");
  close_unit(21);
  // Until the commit the names are as they were; the text waits beside them
  // in hidden files whose names say they are temporary.
  EXPECT_EQ(read_file("out.xyz"), "earlier main\n");
  EXPECT_FALSE(fs::exists("out.xyz.CDI"));
  const std::set<std::string> before = entries();
  ASSERT_EQ(before.size(), 3u);
  for (const std::string& name : before) {
    if (name == "out.xyz") continue;
    EXPECT_EQ(name.front(), '.') << name;
    EXPECT_EQ(name.substr(name.size() - 4), ".tmp") << name;
  }
  commit_staged_files();  // closes unit 20 first
  EXPECT_EQ(read_file("out.xyz"), "new main\n");
  EXPECT_EQ(read_file("out.xyz.CDI"), "new column\n");
  EXPECT_EQ(entries(), (std::set<std::string>{"out.xyz", "out.xyz.CDI"}));
  EXPECT_NO_THROW(commit_staged_files()) << "nothing left to commit";
}

TEST_F(NumberedOutput, DiscardedStagedFilesLeaveEveryNameAsItWas) {
  write_file("out.xyz", "earlier main\n");
  ASSERT_TRUE(open_staged_unit(21, "out.xyz"));
  ASSERT_TRUE(open_staged_unit(22, "out.xyz.FLA"));
  write_line(21, "new main");
  close_unit(22, /*delete_file=*/true);
  discard_staged_files();
  EXPECT_EQ(entries(), (std::set<std::string>{"out.xyz"}));
  EXPECT_EQ(read_file("out.xyz"), "earlier main\n");
  commit_staged_files();  // nothing staged any more
  EXPECT_EQ(entries(), (std::set<std::string>{"out.xyz"}));
}

TEST_F(NumberedOutput, ALinkAtAResultNameIsReplacedAndWhatItLeadsToIsKept) {
  fs::create_directory("elsewhere");
  write_file("elsewhere/kept.CDI", "kept\n");
  fs::create_symlink("elsewhere/kept.CDI", "out.CDI");
  fs::create_symlink("elsewhere/none.FLA", "out.FLA");  // leads to nothing
  ASSERT_TRUE(open_staged_unit(20, "out.CDI"));
  ASSERT_TRUE(open_staged_unit(22, "out.FLA"));
  write_line(20, "new column");
  write_line(22, "new flat");
  commit_staged_files();
  EXPECT_EQ(entries(), (std::set<std::string>{"elsewhere", "out.CDI", "out.FLA"}));
  EXPECT_EQ(read_file("out.CDI"), "new column\n");
  EXPECT_EQ(read_file("out.FLA"), "new flat\n");
  EXPECT_EQ(read_file("elsewhere/kept.CDI"), "kept\n");
  EXPECT_FALSE(fs::exists("elsewhere/none.FLA"));
}

TEST_F(NumberedOutput, ADeviceAtAResultNameIsWrittenDirectlyAndNeverRemoved) {
  fs::create_symlink("/dev/null", "out.FLA");
  fs::create_symlink("/dev/null", "out.ARR");
  ASSERT_TRUE(open_staged_unit(22, "out.FLA"));
  ASSERT_TRUE(open_staged_unit(23, "out.ARR"));
  EXPECT_EQ(entries(), (std::set<std::string>{"out.ARR -> /dev/null", "out.FLA -> /dev/null"}))
      << "no temporary file for a device";
  write_line(22, "to the device");
  close_unit(23, /*delete_file=*/true);
  commit_staged_files();
  EXPECT_EQ(entries(), (std::set<std::string>{"out.ARR -> /dev/null", "out.FLA -> /dev/null"}));
  ASSERT_TRUE(open_staged_unit(22, "out.FLA"));
  discard_staged_files();
  EXPECT_EQ(entries(), (std::set<std::string>{"out.ARR -> /dev/null", "out.FLA -> /dev/null"}));
}

// A result closed for deletion (a file the run does not select) leaves no
// file of that name once committed, unless its name was to be created new:
// then whatever is there was made meanwhile, and is someone else's.
TEST_F(NumberedOutput, AResultClosedForDeletionRemovesWhatIsAtItsName) {
  struct Case {
    const char* name;
    Placement placement;
    bool kept;
  };
  for (const Case& c : {Case{"overwrite", Placement::Overwrite, false},
                        Case{"replace", Placement::Replace, false},
                        Case{"create", Placement::Create, true}}) {
    const auto make_files = [] {
      write_file("out.ARR", "earlier\n");
      fs::create_symlink("out.ARR", "link.ARR");
    };
    if (!c.kept) make_files();
    ASSERT_TRUE(open_staged_unit(23, "out.ARR", c.placement));
    ASSERT_TRUE(open_staged_unit(24, "link.ARR", c.placement));
    close_unit(23, /*delete_file=*/true);
    close_unit(24, /*delete_file=*/true);
    if (c.kept) make_files();
    EXPECT_EQ(read_file("out.ARR"), "earlier\n") << c.name << ": nothing before the commit";
    commit_staged_files();
    const std::set<std::string> kept = {"link.ARR -> out.ARR", "out.ARR"};
    EXPECT_EQ(entries(), c.kept ? kept : std::set<std::string>{}) << c.name;
    for (const char* name : {"out.ARR", "link.ARR"}) fs::remove(name);
  }
}

TEST_F(NumberedOutput, ANewResultNeverReplacesAFileMadeMeanwhile) {
  ASSERT_TRUE(open_staged_unit(21, "new.xyz", Placement::Create));
  write_line(21, "results");
  write_file("new.xyz", "made meanwhile\n");
  try {
    commit_staged_files();
    ADD_FAILURE() << "the commit replaced a file";
  } catch (const OutputError& e) {
    EXPECT_EQ(e.file(), "new.xyz");
    EXPECT_EQ(e.error_number(), EEXIST);
  }
  discard_staged_files();
  EXPECT_EQ(entries(), (std::set<std::string>{"new.xyz"}));
  EXPECT_EQ(read_file("new.xyz"), "made meanwhile\n");
  // A name taken before the open, if only by a link to nothing, is refused
  // at once.
  fs::create_symlink("nowhere", "dangling.xyz");
  for (const char* name : {"new.xyz", "dangling.xyz"}) {
    errno = 0;
    EXPECT_FALSE(open_staged_unit(21, name, Placement::Create)) << name;
    EXPECT_EQ(errno, EEXIST) << name;
  }
  EXPECT_EQ(entries(), (std::set<std::string>{"dangling.xyz -> nowhere", "new.xyz"}));
}

TEST_F(NumberedOutput, AReplacedFileKeepsItsPermissions) {
  write_file("private.xyz", "earlier\n");
  fs::permissions("private.xyz", fs::perms::owner_read | fs::perms::owner_write);
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ASSERT_TRUE(open_staged_unit(21, "private.xyz"));
  ASSERT_TRUE(open_staged_unit(20, "fresh.xyz"));
  commit_staged_files();
  EXPECT_EQ(fs::status("private.xyz").permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(static_cast<mode_t>(fs::status("fresh.xyz").permissions()), 0666 & ~mask);
}

TEST_F(NumberedOutput, AStagedFileThatCannotBeOpenedGivesTheSystemsReason) {
  fs::create_directory("folder");
  write_file("plain", "a file, not a folder\n");
  struct Case {
    const char* name;
    int error;
  };
  for (const Case& c : {Case{"no_such_folder/out.xyz", ENOENT}, Case{"folder", EISDIR},
                        Case{"plain/out.xyz", ENOTDIR}}) {
    errno = 0;
    EXPECT_FALSE(open_staged_unit(21, c.name)) << c.name;
    EXPECT_EQ(errno, c.error) << c.name;
  }
  EXPECT_EQ(entries(), (std::set<std::string>{"folder", "plain"}));
}

// A write beyond the process's file-size limit fails (the signal of the
// limit ignored, as the programs do) and names the result, not its
// temporary file.  In a child: the limit is the process's.
TEST_F(NumberedOutput, AWriteBeyondTheFileSizeLimitFailsNamingTheResult) {
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    int status = 1;
    if (open_staged_unit(21, "big.xyz")) {
      try {
        for (int i = 0; i < kManyLines; ++i) write_line(21, kRecord);
        close_unit(21);
      } catch (const OutputError& e) {
        status = e.file() == "big.xyz" && e.error_number() == EFBIG ? 0 : 2;
      }
    }
    discard_staged_files();
    ::_exit(status);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(entries().empty());
}

// A signal that ends the process removes the temporary files first; one the
// process ignores stays ignored.
TEST_F(NumberedOutput, AFatalSignalRemovesTheTemporaryFiles) {
  write_file("out.xyz", "earlier main\n");
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    std::signal(SIGHUP, SIG_IGN);
    discard_staged_files_on_fatal_signals();
    if (!open_staged_unit(21, "out.xyz") || !open_staged_unit(20, "out.xyz.CDI")) ::_exit(3);
    write_line(21, "new main");
    ::raise(SIGHUP);  // ignored: the run goes on
    ::raise(SIGTERM);
    ::_exit(4);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_EQ(entries(), (std::set<std::string>{"out.xyz"}));
  EXPECT_EQ(read_file("out.xyz"), "earlier main\n");
}

// A commit that cannot put one file in place leaves every name as it was
// before the commit: the results already in place are taken back, the file
// each replaced (a link among them) is back at its name, and what a result
// closed for deletion had removed is back too.  The files stay staged, and
// discarding them leaves nothing of the run.  What stops the commit at the
// last file: a directory made at its name meanwhile, or a file made at a
// name that was to be new.
TEST_F(NumberedOutput, ACommitThatFailsPartWayPutsEveryNameBack) {
  struct Case {
    const char* name;
    Placement last_placement;
    bool directory;  // a directory made at the last name, else a file
    int error;
  };
  for (const Case& c : {Case{"directory_made_meanwhile", Placement::Overwrite, true, EISDIR},
                        Case{"new_name_taken_meanwhile", Placement::Create, false, EEXIST}}) {
    fs::create_directory(c.name);
    fs::current_path(c.name);
    fs::create_directory("elsewhere");
    write_file("elsewhere/kept.CDI", "kept\n");
    write_file("out.xyz", "earlier main\n");
    fs::create_symlink("elsewhere/kept.CDI", "out.xyz.CDI");
    write_file("out.xyz.FLA", "earlier flat\n");
    const std::set<std::string> before = entries();

    ASSERT_TRUE(open_staged_unit(21, "out.xyz"));
    ASSERT_TRUE(open_staged_unit(20, "out.xyz.CDI"));
    ASSERT_TRUE(open_staged_unit(22, "out.xyz.FLA"));
    ASSERT_TRUE(open_staged_unit(24, "new.txt"));
    ASSERT_TRUE(open_staged_unit(23, "out.xyz.ARR", c.last_placement));
    for (const int unit : {21, 20, 24, 23}) write_line(unit, "new " + std::to_string(unit));
    close_unit(22, /*delete_file=*/true);  // a file the run does not select
    if (c.directory) {
      fs::create_directory("out.xyz.ARR");
    } else {
      write_file("out.xyz.ARR", "made meanwhile\n");
    }
    try {
      commit_staged_files();
      ADD_FAILURE() << c.name << ": the commit went through";
    } catch (const OutputError& e) {
      EXPECT_EQ(e.file(), "out.xyz.ARR") << c.name;
      EXPECT_EQ(e.error_number(), c.error) << c.name;
    }
    EXPECT_EQ(read_file("out.xyz"), "earlier main\n") << c.name;
    EXPECT_EQ(fs::read_symlink("out.xyz.CDI"), "elsewhere/kept.CDI") << c.name;
    EXPECT_EQ(read_file("elsewhere/kept.CDI"), "kept\n") << c.name;
    EXPECT_EQ(read_file("out.xyz.FLA"), "earlier flat\n") << c.name;
    EXPECT_FALSE(fs::exists("new.txt")) << c.name;
    discard_staged_files();
    std::set<std::string> after = entries();
    after.erase("out.xyz.ARR");  // what was made meanwhile stays
    EXPECT_EQ(after, before) << c.name << ": nothing of the run is left";
    fs::current_path(dir_);
  }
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
