// The interface program's error report: console blocks only, a pause where
// the user must see the report, and the end of the run for errors.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/errorstringlist.hpp"
#include "interface/interface_errortrap.hpp"
#include "support/frontend_support.hpp"

namespace varn::iface {
namespace {

using frontend::test_support::ChildRun;
using frontend::test_support::file_exists;
using frontend::test_support::pause_output;
using frontend::test_support::run_in_child;
using frontend::test_support::TempDir;

const std::string kDots = " ................................................\n";

// The row of the table as the report writes it: after the label, all 70
// characters, trailing blanks included.
std::string row(int code) { return std::string(ERRORSTRINGLIST(code)); }

// The number record: the label, then the code right-aligned in 12 columns.
std::string number_line(int code) {
  char line[40];
  std::snprintf(line, sizeof line, " number : %12d\n", code);
  return line;
}

struct Case {
  const char* name;
  int code;
  int exit_status;      // 1: the run ended in the report
  std::string console;  // everything written, pauses included
};

std::vector<Case> cases() {
  const std::string p = pause_output();
  return {
      {"success", 0, 0, ""},
      {"negative code", -3, 0, ""},
      {"no solutions ends the run", 88, 1,
       "\n" + kDots + " >>>>> AN ERROR HAS OCCURRED !\n" + number_line(88) + " error  : " + row(88) +
           "\n ....................aborting....................\n\n\n" + p},
      {"last error code", 89, 1,
       "\n" + kDots + " >>>>> AN ERROR HAS OCCURRED !\n" + number_line(89) + " error  : " + row(89) +
           "\n ....................aborting....................\n\n\n" + p},
      {"line direction pauses", 91, 0,
       "\n" + kDots + " Warning !\n" + number_line(91) + " error  : " + row(91) +
           "\n THIS MAY LOCK UP THE PROGRAM - \n      IF SO YOU WILL NEED TO <ctrl-c>.\n" + kDots +
           "\n" + p},
      {"Infinitem offsets goes on at once", 92, 0,
       "\n" + kDots + " Warning !\n" + number_line(92) + " message: " + row(92) + "\n" + kDots + "\n"},
      {"first warning code", 90, 0,
       "\n" + kDots + " Warning !\n" + number_line(90) + " message: " + row(90) + "\n" + kDots + "\n"},
  };
}

TEST(InterfaceErrorReport, BlocksPausesAndEnd) {
  for (const Case& c : cases()) {
    TempDir dir;
    const ChildRun run = run_in_child(dir.path(), [&c] {
      ERRORTRAP(c.code, ERRORSTRINGLIST(c.code < 0 ? 0 : c.code));
      std::printf("RETURNED\n");
    });
    EXPECT_EQ(run.signal, 0) << c.name;
    EXPECT_EQ(run.exit_status, c.exit_status) << c.name;
    const std::string after = c.exit_status == 0 ? "RETURNED\n" : "";
    EXPECT_EQ(run.out, c.console + after) << c.name;
    EXPECT_EQ(run.err, "") << c.name;
    EXPECT_FALSE(file_exists(dir.file("VARN.ERR"))) << c.name;
    EXPECT_FALSE(file_exists(dir.file("VARN.INFO"))) << c.name;
  }
}

// The report writes the message it is given, whatever its source: the
// processing returns its own text.
TEST(InterfaceErrorReport, WritesTheMessageAsPassed) {
  TempDir dir;
  const std::string message = "A message of the processing, 70 characters with its blanks.";
  const std::string padded = message + std::string(70 - message.size(), ' ');
  const ChildRun run = run_in_child(dir.path(), [&] { InterfaceErrorReport().trap(95, padded); });
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_NE(run.out.find(" message: " + padded + "\n"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace varn::iface
