// Pause and stop, with standard input and output redirected to strings.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>

#include "frontend/shared/console.hpp"

namespace varn::frontend {
namespace {

// Points std::cin, std::cout and std::cerr at strings for one test.
class ConsoleRedirect {
 public:
  // Each standard stream is pointed at a member buffer, and its old buffer is kept for the
  // destructor. Clearing std::cin drops any end-of-file or fail state an earlier test left, which
  // would otherwise make the first read fail at once.
  explicit ConsoleRedirect(const std::string& input) : in_(input) {
    old_in_ = std::cin.rdbuf(in_.rdbuf());
    old_out_ = std::cout.rdbuf(out_.rdbuf());
    old_err_ = std::cerr.rdbuf(err_.rdbuf());
    std::cin.clear();
  }
  // The body runs before the members are destroyed, so the global streams are back on their old
  // buffers before in_, out_ and err_ go away. The second clear keeps this test's end of input
  // from reaching later code.
  ~ConsoleRedirect() {
    std::cin.rdbuf(old_in_);
    std::cout.rdbuf(old_out_);
    std::cerr.rdbuf(old_err_);
    std::cin.clear();
  }
  std::string out() const { return out_.str(); }
  std::string err() const { return err_.str(); }
  // Reads through std::cin, not in_, so it returns exactly what the code under test left unread.
  // With '\0' as delimiter it takes everything to the end, and on an empty remainder getline fails
  // and leaves rest empty.
  std::string rest_of_input() {
    std::string rest;
    std::getline(std::cin, rest, '\0');
    return rest;
  }

 private:
  std::istringstream in_;
  std::ostringstream out_, err_;
  std::streambuf* old_in_;
  std::streambuf* old_out_;
  std::streambuf* old_err_;
};

TEST(Pause, WritesItsPromptOnItsOwnLineAndReadsOneLine) {
  ConsoleRedirect console("typed text\nnext line\n");
  pause();
  EXPECT_EQ(console.out(), " Press Enter to continue.\n");
  EXPECT_EQ(console.rest_of_input(), "next line\n");
}

TEST(Pause, ReturnsAtEndOfInputAndAgainAfterIt) {
  ConsoleRedirect console("");
  pause();
  pause();  // input already at its end: must not wait
  EXPECT_EQ(console.out(), " Press Enter to continue.\n Press Enter to continue.\n");
}

TEST(Pause, LastLineWithoutNewlineEndsThePause) {
  ConsoleRedirect console("no newline");
  pause();
  EXPECT_EQ(console.rest_of_input(), "");
}

TEST(Pause, ConsumesAVeryLongLineWhole) {
  ConsoleRedirect console(std::string(100000, 'x') + "\nafter\n");
  pause();
  EXPECT_EQ(console.rest_of_input(), "after\n");
}

TEST(Pause, NeverRunsTheLineItReads) {
  // A line that a command processor would run creates a file; the pause only
  // discards it.
  const std::filesystem::path previous = std::filesystem::current_path();
  std::string dir = (std::filesystem::temp_directory_path() / "varn_pause_XXXXXX").string();
  // mkdtemp fills in the six X characters in place, so it needs the writable buffer of dir; it
  // returns nullptr when the directory cannot be made.
  ASSERT_NE(mkdtemp(dir.data()), nullptr);
  std::filesystem::current_path(dir);
  {
    // The inner block ends the redirect before the file check, so std::cin is restored while the
    // directory still exists.
    ConsoleRedirect console("touch pause_ran_a_command\n");
    pause();
  }
  EXPECT_FALSE(std::filesystem::exists("pause_ran_a_command"));
  std::filesystem::current_path(previous);
  std::filesystem::remove_all(dir);
}

TEST(Stop, WithTextWritesOneLineToStandardErrorAndThrowsTheStatus) {
  ConsoleRedirect console("");
  try {
    stop("Stopped on error - missing keyword", kExitError);
    FAIL() << "stop returned";
  } catch (const RunStopped& s) {
    EXPECT_EQ(s.exit_status, kExitError);
  }
  EXPECT_EQ(console.err(), "Stopped on error - missing keyword\n");
  EXPECT_EQ(console.out(), "");
}

TEST(Stop, WithoutTextWritesNothing) {
  ConsoleRedirect console("");
  try {
    stop(kExitOk);
    FAIL() << "stop returned";
  } catch (const RunStopped& s) {
    EXPECT_EQ(s.exit_status, kExitOk);
  }
  try {
    stop();
  } catch (const RunStopped& s) {
    EXPECT_EQ(s.exit_status, kExitError);  // the default
  }
  EXPECT_EQ(console.err(), "");
  EXPECT_EQ(console.out(), "");
}

}  // namespace
}  // namespace varn::frontend
