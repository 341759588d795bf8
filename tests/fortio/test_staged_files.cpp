// Staged result files and their commit: temporary files beside the
// results, put in place whole or not at all, and what fatal signals, failed
// renames and other processes' commits leave.  Each test runs in a fresh
// temporary directory; the tests that raise signals or commit from two
// processes do so in a child process.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "fortio/fatal_signals.hpp"
#include "fortio/numbered_output.hpp"
#include "fortio/staged_files.hpp"
#include "fortio/unit_scratch.hpp"
#include "support/frontend_support.hpp"

namespace varn::fortio {
namespace {

using namespace test;
namespace test_support = frontend::test_support;

class StagedFiles : public NumberedOutput {
 protected:
  void TearDown() override {
    set_commit_step_probe(nullptr);
    NumberedOutput::TearDown();
  }
};

// Steps of the commit seen so far, for the probes that count them.
int g_steps = 0;
int g_fail_from = 0;

// The hidden name a result's earlier file is kept under during a commit of
// this process.
std::string hidden_old(const std::string& name) {
  return "." + name + "." + std::to_string(::getpid()) + ".old";
}

TEST_F(StagedFiles, StagedFilesTakeTheirNamesOnlyWhenCommitted) {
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

TEST_F(StagedFiles, DiscardedStagedFilesLeaveEveryNameAsItWas) {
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

TEST_F(StagedFiles, ALinkAtAResultNameIsReplacedAndWhatItLeadsToIsKept) {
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

TEST_F(StagedFiles, ADeviceAtAResultNameIsWrittenDirectlyAndNeverRemoved) {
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
TEST_F(StagedFiles, AResultClosedForDeletionRemovesWhatIsAtItsName) {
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

TEST_F(StagedFiles, ANewResultNeverReplacesAFileMadeMeanwhile) {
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

TEST_F(StagedFiles, AReplacedFileKeepsItsPermissions) {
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

TEST_F(StagedFiles, AStagedFileThatCannotBeOpenedGivesTheSystemsReason) {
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
TEST_F(StagedFiles, AWriteBeyondTheFileSizeLimitFailsNamingTheResult) {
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

// A result whose write or close failed is cut short: a commit after that
// failure (however the caller came to it) refuses it, names it with the
// failure's reason, and leaves every name as it was; discarding the staged
// files leaves nothing of the run.  The write fails at the file-size limit
// of the process (its signal ignored, as the programs do), either at a
// write that reaches the file or at the close that flushes the buffered
// text.  In a child: the limit is the process's.
TEST_F(StagedFiles, AResultThatFailedIsNeverPutInPlace) {
  struct Case {
    const char* name;
    int lines;                // records written to the main file
    bool fails_at_the_close;  // else at a write
  };
  for (const Case& c : {Case{"failed_write", kManyLines, false}, Case{"failed_close", 1, true}}) {
    fs::create_directory(c.name);
    write_file(fs::path(c.name) / "out.xyz", "earlier main\n");
    const test_support::ChildRun r = test_support::run_in_child(
        (dir_ / c.name).string(), [&c] {
          std::signal(SIGXFSZ, SIG_IGN);
          if (!open_staged_unit(20, "out.xyz.CDI") || !open_staged_unit(21, "out.xyz")) ::_exit(3);
          write_line(20, "new column");
          close_unit(20);
          const rlimit limit{50, 50};  // below one record: only the column file fits
          ::setrlimit(RLIMIT_FSIZE, &limit);
          bool closing = false;
          try {
            for (int i = 0; i < c.lines; ++i) write_line(21, kRecord);
            closing = true;
            close_unit(21);
            ::_exit(4);  // the file-size limit did not stop the file
          } catch (const OutputError& e) {
            if (e.error_number() != EFBIG || closing != c.fails_at_the_close) ::_exit(5);
          }
          try {
            commit_staged_files();
            ::_exit(6);  // the short file took its name
          } catch (const OutputError& e) {
            if (e.file() != "out.xyz" || e.error_number() != EFBIG) ::_exit(7);
          }
          discard_staged_files();
        });
    EXPECT_EQ(r.exit_status, 0) << c.name << ": " << r.err;
    EXPECT_EQ(test_support::files_in((dir_ / c.name).string()),
              std::vector<std::string>{"out.xyz"})
        << c.name;
    EXPECT_EQ(read_file(fs::path(c.name) / "out.xyz"), "earlier main\n") << c.name;
  }
}

// A folder whose lock cannot be had does not stop the commit: the commit
// names the folder once on standard error, with the reason, and goes on.
// A folder the user may write and search but not read cannot be opened for
// its lock (run as an unprivileged user: root reads every folder); a
// filesystem that takes no advisory locks refuses the lock itself.
TEST_F(StagedFiles, AFolderThatCannotBeLockedIsNamedAndTheCommitGoesOn) {
  struct Case {
    const char* folder;
    fs::perms mode;
    int lock_refused;  // errno of a filesystem that refuses the lock, or 0
    const char* reason;
  };
  const Case cases[] = {
      {"write_and_search_only", fs::perms::owner_write | fs::perms::owner_exec |
                                    fs::perms::others_write | fs::perms::others_exec,
       0, "Permission denied"},
      {"no_locks_taken", fs::perms::all, ENOLCK, "No locks available"},
  };
  // The unprivileged user must reach the folders (the folders above the
  // scratch folder may keep it out: then the test cannot run).
  constexpr int kUnreachable = 42;
  fs::permissions(dir_, fs::perms::owner_all | fs::perms::others_exec);
  for (const Case& c : cases) {
    fs::create_directory(c.folder);
    write_file(fs::path(c.folder) / "out.xyz", "earlier main\n");
    fs::permissions(fs::path(c.folder) / "out.xyz", fs::perms::all & ~fs::perms::owner_exec &
                                                        ~fs::perms::group_exec & ~fs::perms::others_exec);
    fs::permissions(c.folder, c.mode);
    const test_support::ChildRun r = test_support::run_in_child(dir_.string(), [&c] {
      if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
      // By its whole path, as the commit names it.
      if (::access((fs::current_path() / c.folder).c_str(), W_OK | X_OK) != 0) ::_exit(kUnreachable);
      static int refused;
      refused = c.lock_refused;
      set_commit_step_probe([](CommitStep step, const fs::path&, const fs::path&) {
        return step == CommitStep::LockFolder ? refused : 0;
      });
      const std::string folder = c.folder;
      for (const auto& [unit, leaf] : {std::pair{21, "out.xyz"}, std::pair{22, "out.xyz.FLA"}}) {
        if (!open_staged_unit(unit, folder + "/" + leaf)) ::_exit(4);
        write_line(unit, std::string("new ") + leaf);
      }
      commit_staged_files();
    });
    fs::permissions(c.folder, fs::perms::owner_all);
    if (r.exit_status == kUnreachable) {
      GTEST_SKIP() << "the unprivileged user cannot reach " << (dir_ / c.folder);
    }
    EXPECT_EQ(r.exit_status, 0) << c.folder << ": " << r.err;
    EXPECT_EQ(r.err, "Cannot lock the folder \"" + std::string(c.folder) +
                         "\" of the result files (" + c.reason +
                         "): runs into it at the same time are not kept apart.\n");
    EXPECT_EQ(test_support::files_in(c.folder), (std::vector<std::string>{"out.xyz", "out.xyz.FLA"}))
        << c.folder;
    EXPECT_EQ(read_file(fs::path(c.folder) / "out.xyz"), "new out.xyz\n") << c.folder;
  }
}

// The earlier results in a fresh folder `name`, made the current one: a
// main file, a column file's name that is a link to a file in another
// folder, a flat file, and, when asked, an array file.
void enter_folder_of_earlier_results(const std::string& name, bool array_file) {
  fs::create_directory(name);
  fs::current_path(name);
  fs::create_directory("elsewhere");
  write_file("elsewhere/kept.CDI", "kept\n");
  write_file("out.xyz", "earlier main\n");
  fs::create_symlink("elsewhere/kept.CDI", "out.xyz.CDI");
  write_file("out.xyz.FLA", "earlier flat\n");
  if (array_file) write_file("out.xyz.ARR", "earlier array\n");
}

// A signal that ends the process removes the temporary files first,
// whatever the signal, as long as its default action ends the process (the
// terminal's, a limit's, a timer's, the user's, a real-time one); one the
// process ignores stays ignored.
TEST_F(StagedFiles, AFatalSignalRemovesTheTemporaryFiles) {
  write_file("out.xyz", "earlier main\n");
  for (const int sig : {SIGTERM, SIGUSR1, SIGUSR2, SIGXCPU, SIGALRM, SIGVTALRM, SIGPROF,
                        SIGRTMIN + 1}) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      std::signal(SIGHUP, SIG_IGN);
      std::signal(sig, SIG_DFL);
      discard_staged_files_on_fatal_signals();
      if (!open_staged_unit(21, "out.xyz") || !open_staged_unit(20, "out.xyz.CDI")) ::_exit(3);
      write_line(21, "new main");
      ::raise(SIGHUP);  // ignored: the run goes on
      ::raise(sig);
      ::_exit(4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << strsignal(sig) << ": exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), sig);
    EXPECT_EQ(entries(), (std::set<std::string>{"out.xyz"})) << strsignal(sig);
    EXPECT_EQ(read_file("out.xyz"), "earlier main\n") << strsignal(sig);
  }
}

// A commit that cannot put one file in place leaves every name as it was
// before the commit: the results already in place are taken back, the file
// each replaced (a link among them) is back at its name, and what a result
// closed for deletion had removed is back too.  The files stay staged, and
// discarding them leaves nothing of the run.  What stops the commit at the
// last file: a directory made at its name meanwhile, a file made at a name
// that was to be new, or a rename that fails after the earlier file of that
// name had been moved aside (it goes back).
TEST_F(StagedFiles, ACommitThatFailsPartWayPutsEveryNameBack) {
  enum class Obstacle { Directory, File, FailedRename };
  struct Case {
    const char* name;
    Placement last_placement;
    Obstacle obstacle;  // what stops the commit at the last name
    int error;
  };
  // The failed rename: no second link of the earlier ".ARR" can be made, so
  // it is moved away from its name; then the result cannot take the name.
  set_commit_step_probe([](CommitStep step, const fs::path& from, const fs::path& to) {
    if (std::string(fs::current_path().filename()) != "earlier_file_set_aside") return 0;
    if (step == CommitStep::SetAside && from.filename() == "out.xyz.ARR") {
      return ++g_steps == 1 ? EPERM : 0;  // the link fails, the move goes through
    }
    return step == CommitStep::PutInPlace && to.filename() == "out.xyz.ARR" ? EIO : 0;
  });
  for (const Case& c : {Case{"directory_made_meanwhile", Placement::Overwrite, Obstacle::Directory, EISDIR},
                        Case{"new_name_taken_meanwhile", Placement::Create, Obstacle::File, EEXIST},
                        Case{"earlier_file_set_aside", Placement::Overwrite, Obstacle::FailedRename, EIO}}) {
    enter_folder_of_earlier_results(c.name, c.obstacle == Obstacle::FailedRename);
    const std::set<std::string> before = entries();

    ASSERT_TRUE(open_staged_unit(21, "out.xyz"));
    ASSERT_TRUE(open_staged_unit(20, "out.xyz.CDI"));
    ASSERT_TRUE(open_staged_unit(22, "out.xyz.FLA"));
    ASSERT_TRUE(open_staged_unit(24, "new.txt"));
    ASSERT_TRUE(open_staged_unit(23, "out.xyz.ARR", c.last_placement));
    for (const int unit : {21, 20, 24, 23}) write_line(unit, "new " + std::to_string(unit));
    close_unit(22, /*delete_file=*/true);  // a file the run does not select
    if (c.obstacle == Obstacle::Directory) fs::create_directory("out.xyz.ARR");
    if (c.obstacle == Obstacle::File) write_file("out.xyz.ARR", "made meanwhile\n");
    g_steps = 0;
    try {
      commit_staged_files();
      ADD_FAILURE() << c.name << ": the commit went through";
    } catch (const CommitError& e) {
      EXPECT_EQ(e.file(), "out.xyz.ARR") << c.name;
      EXPECT_EQ(e.error_number(), c.error) << c.name;
      EXPECT_TRUE(e.nothing_changed()) << c.name;
    }
    EXPECT_EQ(read_file("out.xyz"), "earlier main\n") << c.name;
    EXPECT_EQ(fs::read_symlink("out.xyz.CDI"), "elsewhere/kept.CDI") << c.name;
    EXPECT_EQ(read_file("elsewhere/kept.CDI"), "kept\n") << c.name;
    EXPECT_EQ(read_file("out.xyz.FLA"), "earlier flat\n") << c.name;
    EXPECT_FALSE(fs::exists("new.txt")) << c.name;
    if (c.obstacle == Obstacle::FailedRename) {
      EXPECT_EQ(read_file("out.xyz.ARR"), "earlier array\n") << c.name;
    }
    discard_staged_files();
    std::set<std::string> after = entries();
    if (c.obstacle != Obstacle::FailedRename) after.erase("out.xyz.ARR");  // made meanwhile: stays
    EXPECT_EQ(after, before) << c.name << ": nothing of the run is left";
    fs::current_path(dir_);
  }
}


// A filesystem that turns read-only part way (after an input/output error):
// every step that changes a name from g_fail_from on fails, the putting back
// included.
int read_only_from_step(CommitStep step, const fs::path&, const fs::path&) {
  if (step == CommitStep::LockFolder) return 0;
  return ++g_steps >= g_fail_from ? EROFS : 0;
}

// A commit whose putting back fails too says what each name holds: the new
// result, or the earlier file, and the hidden file that keeps an earlier
// file it could not put back (or the second link to one it could not
// remove).  Those hidden files hold the earlier files whole.  The steps, in
// order: for each of out.xyz, out.xyz.CDI (a link), out.xyz.FLA, out.xyz.ARR
// the earlier file set aside by a second link, then the result renamed to
// its name; a failed link is tried again as a move.
TEST_F(StagedFiles, ARollbackThatFailsSaysWhatEachNameHolds) {
  using Holds = ResultLeft::Holds;
  struct Case {
    const char* name;
    int fail_from;
    const char* failing;  // the result the commit stopped at
    std::vector<ResultLeft> expected;
  };
  const Case cases[] = {
      // The ".FLA" cannot be set aside (link, then move: steps 5 and 6);
      // the ".CDI" and the main file cannot be put back (7, 8).
      {"set_aside_fails",
       5,
       "out.xyz.FLA",
       {{"out.xyz", Holds::NewResult, hidden_old("out.xyz")},
        {"out.xyz.CDI", Holds::NewResult, hidden_old("out.xyz.CDI")},
        {"out.xyz.FLA", Holds::AsBefore, ""},
        {"out.xyz.ARR", Holds::AsBefore, ""}}},
      // The ".FLA" is set aside by a second link (5) and cannot take its
      // result (6): its name still holds the earlier file, but the second
      // link cannot be removed (7); then as above (8, 9).
      {"put_in_place_fails",
       6,
       "out.xyz.FLA",
       {{"out.xyz", Holds::NewResult, hidden_old("out.xyz")},
        {"out.xyz.CDI", Holds::NewResult, hidden_old("out.xyz.CDI")},
        {"out.xyz.FLA", Holds::AsBefore, hidden_old("out.xyz.FLA")},
        {"out.xyz.ARR", Holds::AsBefore, ""}}},
  };
  set_commit_step_probe(read_only_from_step);
  for (const Case& c : cases) {
    enter_folder_of_earlier_results(c.name, /*array_file=*/true);
    for (const auto& [unit, name] : {std::pair{21, "out.xyz"}, std::pair{20, "out.xyz.CDI"},
                                     std::pair{22, "out.xyz.FLA"}, std::pair{23, "out.xyz.ARR"}}) {
      ASSERT_TRUE(open_staged_unit(unit, name)) << c.name;
      write_line(unit, std::string("new ") + name);
    }
    g_steps = 0;
    g_fail_from = c.fail_from;
    try {
      commit_staged_files();
      ADD_FAILURE() << c.name << ": the commit went through";
    } catch (const CommitError& e) {
      EXPECT_EQ(e.file(), c.failing) << c.name;
      EXPECT_EQ(e.error_number(), EROFS) << c.name;
      EXPECT_FALSE(e.nothing_changed()) << c.name;
      ASSERT_EQ(e.results().size(), c.expected.size()) << c.name;
      for (std::size_t i = 0; i < c.expected.size(); ++i) {
        EXPECT_EQ(e.results()[i].name, c.expected[i].name) << c.name;
        EXPECT_EQ(e.results()[i].holds, c.expected[i].holds) << c.name << " " << c.expected[i].name;
        EXPECT_EQ(e.results()[i].earlier_kept_as, c.expected[i].earlier_kept_as)
            << c.name << " " << c.expected[i].name;
      }
    }
    // What the names and the hidden files hold is what the error says.
    EXPECT_EQ(read_file("out.xyz"), "new out.xyz\n") << c.name;
    EXPECT_EQ(read_file(hidden_old("out.xyz")), "earlier main\n") << c.name;
    EXPECT_FALSE(fs::is_symlink("out.xyz.CDI")) << c.name;
    EXPECT_EQ(fs::read_symlink(hidden_old("out.xyz.CDI")), "elsewhere/kept.CDI") << c.name;
    EXPECT_EQ(read_file("out.xyz.FLA"), "earlier flat\n") << c.name;
    EXPECT_EQ(read_file("out.xyz.ARR"), "earlier array\n") << c.name;
    discard_staged_files();
    fs::current_path(dir_);
  }
}

// A commit that has put every result in place but cannot remove the hidden
// copy of an earlier file afterwards is complete; it names the copy left,
// which holds the earlier file whole.
TEST_F(StagedFiles, AnEarlierFileThatCannotBeRemovedAfterTheCommitIsNamed) {
  write_file("out.xyz", "earlier main\n");
  write_file("out.xyz.CDI", "earlier column\n");
  ASSERT_TRUE(open_staged_unit(21, "out.xyz"));
  ASSERT_TRUE(open_staged_unit(20, "out.xyz.CDI"));
  write_line(21, "new main");
  write_line(20, "new column");
  set_commit_step_probe([](CommitStep step, const fs::path& from, const fs::path&) {
    return step == CommitStep::RemoveEarlier && from.filename() == hidden_old("out.xyz") ? EROFS : 0;
  });
  const CommitReport report = commit_staged_files();
  ASSERT_EQ(report.earlier_files_left.size(), 1u);
  EXPECT_EQ(report.earlier_files_left[0].name, "out.xyz");
  EXPECT_EQ(report.earlier_files_left[0].earlier_kept_as, hidden_old("out.xyz"));
  EXPECT_EQ(read_file("out.xyz"), "new main\n");
  EXPECT_EQ(read_file("out.xyz.CDI"), "new column\n");
  EXPECT_EQ(read_file(hidden_old("out.xyz")), "earlier main\n");
  EXPECT_EQ(entries(), (std::set<std::string>{"out.xyz", "out.xyz.CDI", hidden_old("out.xyz")}));
}

// A fatal signal that comes during the commit waits for its end.  A commit
// that puts every result in place completes the run: the signal no longer
// ends the process, it is noted (and the programs say it came after the
// results were in place).  A commit that fails puts the earlier files back
// first, then the signal ends the process: the names hold what they held.
TEST_F(StagedFiles, ASignalDuringTheCommitLeavesFilesThatAgreeWithTheStatus) {
  struct Case {
    const char* name;
    bool commit_fails;
  };
  for (const Case& c : {Case{"commit_completes", false}, Case{"commit_fails", true}}) {
    fs::create_directory(c.name);
    fs::current_path(c.name);
    write_file("out.xyz", "earlier main\n");
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      std::signal(SIGINT, SIG_DFL);  // a shell may start a test in the background with it ignored
      discard_staged_files_on_fatal_signals();
      if (!open_staged_unit(21, "out.xyz") || !open_staged_unit(20, "out.xyz.CDI")) ::_exit(3);
      write_line(21, "new main");
      write_line(20, "new column");
      // The signal comes as the main file takes its name; in the failing
      // commit the ".CDI" then cannot take its own.
      g_fail_from = c.commit_fails ? 1 : 0;
      set_commit_step_probe([](CommitStep step, const fs::path&, const fs::path& to) {
        if (step != CommitStep::PutInPlace) return 0;
        if (to.filename() == "out.xyz") ::raise(SIGINT);
        return g_fail_from != 0 && to.filename() == "out.xyz.CDI" ? EIO : 0;
      });
      try {
        commit_staged_files();
      } catch (const CommitError&) {
        ::_exit(5);  // never reached: the signal ends the process first
      }
      ::_exit(signal_after_commit() == SIGINT ? 0 : 4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    if (c.commit_fails) {
      ASSERT_TRUE(WIFSIGNALED(status)) << c.name << ": exit status " << WEXITSTATUS(status);
      EXPECT_EQ(WTERMSIG(status), SIGINT) << c.name;
      EXPECT_EQ(entries(), (std::set<std::string>{"out.xyz"})) << c.name;
      EXPECT_EQ(read_file("out.xyz"), "earlier main\n") << c.name;
    } else {
      ASSERT_TRUE(WIFEXITED(status)) << c.name << ": killed by signal " << WTERMSIG(status);
      EXPECT_EQ(WEXITSTATUS(status), 0) << c.name;
      EXPECT_EQ(entries(), (std::set<std::string>{"out.xyz", "out.xyz.CDI"})) << c.name;
      EXPECT_EQ(read_file("out.xyz"), "new main\n") << c.name;
    }
    fs::current_path(dir_);
  }
}

// The pipe on which a slowed commit says it has begun.
int g_commit_began = -1;

// Two processes commit results of the same names into one folder, the first
// one's steps slowed (100 ms each), the second starting once the first has
// begun to put its results in place: the second waits for the first to
// finish, so that each name ends with the second's result, and nothing
// else is left in the folder.
TEST_F(StagedFiles, CommitsIntoOneFolderTakeTurns) {
  const char* const names[] = {"out.xyz", "out.xyz.FLA", "out.xyz.ARR", "out.xyz.CDI"};
  for (const char* name : names) write_file(name, "earlier\n");
  int began[2];
  ASSERT_EQ(::pipe(began), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::close(began[0]);
    g_commit_began = began[1];
    int unit = 20;
    for (const char* name : names) {
      if (!open_staged_unit(unit, name)) ::_exit(3);
      write_line(unit++, "first");
    }
    set_commit_step_probe([](CommitStep step, const fs::path&, const fs::path&) {
      if (step == CommitStep::LockFolder) return 0;  // the lock itself is not slowed
      if (g_commit_began >= 0) {
        const char byte = 1;
        if (::write(g_commit_began, &byte, 1) != 1) ::_exit(6);
        ::close(g_commit_began);
        g_commit_began = -1;
      }
      ::usleep(100000);
      return 0;
    });
    commit_staged_files();
    ::_exit(0);
  }
  ::close(began[1]);
  char byte = 0;
  ASSERT_EQ(::read(began[0], &byte, 1), 1) << "the first commit never began";
  ::close(began[0]);
  int unit = 20;
  for (const char* name : names) {
    ASSERT_TRUE(open_staged_unit(unit, name));
    write_line(unit++, "second");
  }
  commit_staged_files();
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "first commit: status " << status;
  for (const char* name : names) EXPECT_EQ(read_file(name), "second\n") << name;
  EXPECT_EQ(entries(), (std::set<std::string>(std::begin(names), std::end(names))));
}

// Names a result is never staged under, refused before anything is made,
// and the names that stay writable.  The checks only read: nothing is
// created in /dev or /proc.
TEST_F(StagedFiles, NamesThatCanNeverTakeAResultAreRefusedBeforeAnythingIsMade) {
  write_file("data.txt", "the file behind a descriptor\n");
  const int fd = ::open("data.txt", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  fs::create_symlink("/proc/self/fd/" + std::to_string(fd), "fd_link");
  fs::create_symlink("/dev", "system");
  fs::create_symlink("/dev/null", "null_link");
  fs::create_directory("real");
  fs::create_symlink("real", "folder_link");
  const std::string longest(255, 'n');
  struct Case {
    std::string name;
    int error;  // 0: may be staged
    const char* reason_part;
  };
  const Case cases[] = {
      {"out.xyz", 0, ""},
      {longest, 0, ""},
      {"folder_link/out.xyz", 0, ""},  // a link among the folders to an ordinary folder
      {"null_link", 0, ""},            // a device: written directly, never replaced
      {longest + "x", ENAMETOOLONG, "File name too long"},
      {"fd_link", EPERM, "a link that leads into /proc"},
      {"system/none.FLA", EPERM, "its folder is in /dev"},
  };
  for (const Case& c : cases) {
    const std::optional<NameRefusal> refusal = result_name_refusal(c.name);
    if (c.error == 0) {
      EXPECT_FALSE(refusal.has_value()) << c.name << ": " << refusal->reason;
      continue;
    }
    ASSERT_TRUE(refusal.has_value()) << c.name;
    EXPECT_EQ(refusal->error_number, c.error) << c.name;
    EXPECT_NE(refusal->reason.find(c.reason_part), std::string::npos) << refusal->reason;
  }
  // The refused names in this folder: nothing made, the link kept.
  const std::set<std::string> before = entries();
  for (const std::string& name : {longest + "x", std::string("fd_link")}) {
    errno = 0;
    EXPECT_FALSE(open_staged_unit(21, name)) << name;
    EXPECT_NE(errno, 0) << name;
  }
  EXPECT_EQ(entries(), before);
  ::close(fd);
}

}  // namespace
}  // namespace varn::fortio
