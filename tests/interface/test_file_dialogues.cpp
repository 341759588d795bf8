// The console file dialogues driven through a pseudo-terminal, as a user
// answers them: defaults, a missing input, an existing output offered for
// replacement or another name, invalid replies, the end of input, long
// names, and an input file that no answer can overwrite.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "fortio/numbered_output.hpp"
#include "fortio/staged_files.hpp"
#include "frontend/shared/file_dialogues.hpp"
#include "frontend/shared/outputdata.hpp"
#include "interface/interface_startup.hpp"
#include "interface/terminal_child.hpp"
#include "support/frontend_support.hpp"

namespace varn::frontend {
namespace {

namespace fs = std::filesystem;
using iface::test_support::ChildOutcome;
using iface::test_support::run_on_terminal;
using test_support::file_exists;
using test_support::pause_output;
using test_support::read_file;
using test_support::TempDir;

void write_text(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

const std::string kInputPromptLine = " Input  data file [VarnV4_in.TXT] :";
const std::string kOutputPromptLine = " Output data file  [Varn_out.xyz] :";
const std::string kExistsBlock =
    " >>>>>> File exists - you can ;\n"
    "        REPLACE it with a new version (R),\n"
    "     or enter another NEW filename    (N)\n"
    "             [answer R or N - default NEW] :";
const std::string kNewName = "                New Filename :";

// The input dialogue as the program asks it; the child reports the name and
// the first line of the file it got.
ChildOutcome ask_old(const TempDir& dir, const std::string& typed) {
  return run_on_terminal(dir.path(), typed, [] {
    std::ifstream input;
    std::string name;
    OPENOLDFILE(input, iface::kInteractiveInputName, iface::kInputPrompt, name);
    std::string first;
    std::getline(input, first);
    std::cout << "\n<" << name << "|" << first << ">" << std::flush;
  });
}

// The output dialogue as the program asks it, with the program's guard for
// the input file `input_name`; the child writes one line to the new file,
// which takes its name as a complete run's files do (committed), or not
// (discarded, as after a failed run).
ChildOutcome ask_new(const TempDir& dir, const std::string& typed,
                     const std::string& input_name = "line.txt", bool complete = true) {
  return run_on_terminal(dir.path(), typed, [input_name, complete] {
    std::string name;
    OPENNEWFILERECL(kUnitMain, iface::kInteractiveOutputName, iface::kOutputPrompt,
                    iface::RECL, name, [&](const std::string& n) {
                      return iface::output_name_refusal(input_name, n);
                    });
    fortio::write_line(kUnitMain, "NEW");
    if (complete) {
      fortio::commit_staged_files();
    } else {
      fortio::discard_staged_files();
    }
    std::cout << "<" << name << ">" << std::flush;
  });
}

// --- Input file ----------------------------------------------------------------

TEST(OpenOldFile, AnswersThatTakeTheDefault) {
  // Empty, blanks only, and ten blanks before a name: all count as empty.
  for (const std::string answer : {"", "   ", "          other.txt"}) {
    TempDir dir;
    write_text(dir.file("VarnV4_in.TXT"), "default file\n");
    write_text(dir.file("other.txt"), "other file\n");
    const ChildOutcome r = ask_old(dir, answer + "\n");
    EXPECT_EQ(r.exit_status, 0) << '"' << answer << '"';
    EXPECT_EQ(r.out, kInputPromptLine + "\n<VarnV4_in.TXT|default file>") << '"' << answer << '"';
  }
}

TEST(OpenOldFile, AsksAgainUntilAFileExists) {
  TempDir dir;
  write_text(dir.file("line.txt"), "the line\n");
  // Nine blanks before a name: not empty, the name is taken with them.
  const ChildOutcome r = ask_old(dir, "nothing.txt\n         x\nline.txt  \n");
  EXPECT_EQ(r.exit_status, 0);
  const std::string again = " >>>>>> File does not exist - please try again.\n";
  EXPECT_EQ(r.out, kInputPromptLine + again + kInputPromptLine + again + kInputPromptLine +
                       "\n<line.txt|the line>");
}

TEST(OpenOldFile, EndOfInputEndsTheRun) {
  // No default file and no answer left: asking again would never end.
  for (const std::string typed : {"\x04", "nothing.txt\n\x04"}) {
    TempDir dir;
    const ChildOutcome r = ask_old(dir, typed);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err, std::string(kEndOfInputLine) + "\n");
    EXPECT_EQ(r.out.substr(r.out.size() - kInputPromptLine.size() - 1), kInputPromptLine + "\n");
  }
}

TEST(OpenOldFile, ALongNameIsUsedWhole) {
  // A path of about 300 characters whose first 256 characters name another
  // existing file: cutting the name would read the wrong file.
  TempDir dir;
  std::string rel = std::string(120, 'a') + "/" + std::string(120, 'b');
  fs::create_directories(dir.file(rel));
  const std::size_t cut = 256;
  std::string long_name = rel + "/" + std::string(60, 'c') + ".txt";
  ASSERT_GT(long_name.size(), cut);
  const std::string short_name = long_name.substr(0, cut);
  write_text(dir.file(long_name), "whole name\n");
  write_text(dir.file(short_name), "cut name\n");
  const ChildOutcome r = ask_old(dir, long_name + "\n");
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_NE(r.out.find("<" + long_name + "|whole name>"), std::string::npos) << r.out;
}

TEST(OpenOldFile, ADirectoryCannotBeOpened) {
  TempDir dir;
  fs::create_directory(dir.file("folder"));
  const ChildOutcome r = ask_old(dir, "folder\n\n");
  EXPECT_EQ(r.exit_status, 1);
  char record[64];
  std::snprintf(record, sizeof record, " >>>>> IOSTAT error%12d opening file.\n", EISDIR);
  EXPECT_EQ(r.out, kInputPromptLine + record + pause_output());
}

// --- Output file ---------------------------------------------------------------

TEST(OpenNewFile, EmptyAnswerTakesTheDefault) {
  TempDir dir;
  const ChildOutcome r = ask_new(dir, "\n");
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.out, kOutputPromptLine + "<Varn_out.xyz>");
  EXPECT_EQ(read_file(dir.file("Varn_out.xyz")), "NEW\n");
}

TEST(OpenNewFile, EmptyReplyMeansAnotherName) {
  // The default exists; an empty reply leads to the new-name prompt, which
  // is asked again while its answer is empty; the new name is then tested.
  TempDir dir;
  write_text(dir.file("Varn_out.xyz"), "keep me\n");
  const ChildOutcome r = ask_new(dir, "\n\n\n          blank-led\nfresh.xyz\n");
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.out, kOutputPromptLine + "\n" + kExistsBlock + kNewName + kNewName + kNewName +
                       "<fresh.xyz>");
  EXPECT_EQ(read_file(dir.file("Varn_out.xyz")), "keep me\n");
  EXPECT_EQ(read_file(dir.file("fresh.xyz")), "NEW\n");
}

TEST(OpenNewFile, InvalidReplyThenReplace) {
  TempDir dir;
  write_text(dir.file("Varn_out.xyz"), "old results\n");
  const ChildOutcome r = ask_new(dir, "\nx\nr\n");
  EXPECT_EQ(r.exit_status, 0);
  const std::string deleted =
      " DELETED existing file : Varn_out.xyz" + std::string(256 - 12, ' ') + "\n";
  EXPECT_EQ(r.out, kOutputPromptLine + "\n" + kExistsBlock + "      try again - answer R or N\n" +
                       kExistsBlock + "\n" + deleted + "\n<Varn_out.xyz>");
  EXPECT_EQ(read_file(dir.file("Varn_out.xyz")), "NEW\n");
}

// "R" replaces the existing file when the new one takes its name; a run
// that fails before leaves it as it was.
TEST(OpenNewFile, ReplaceKeepsTheExistingFileUntilTheRunIsComplete) {
  TempDir dir;
  write_text(dir.file("Varn_out.xyz"), "old results\n");
  const ChildOutcome r = ask_new(dir, "\nR\n", "line.txt", /*complete=*/false);
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_NE(r.out.find(" DELETED existing file : Varn_out.xyz "), std::string::npos) << r.out;
  EXPECT_EQ(read_file(dir.file("Varn_out.xyz")), "old results\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1)
      << "no temporary file left";
}

TEST(OpenNewFile, ANewNameThatExistsIsOfferedAgain) {
  TempDir dir;
  write_text(dir.file("a.xyz"), "a\n");
  write_text(dir.file("b.xyz"), "b\n");
  const ChildOutcome r = ask_new(dir, "a.xyz\nN\nb.xyz\nn\nc.xyz\n");
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.out, kOutputPromptLine + "\n" + kExistsBlock + kNewName + "\n" + kExistsBlock +
                       kNewName + "<c.xyz>");
  EXPECT_EQ(read_file(dir.file("a.xyz")), "a\n");
  EXPECT_EQ(read_file(dir.file("b.xyz")), "b\n");
  EXPECT_EQ(read_file(dir.file("c.xyz")), "NEW\n");
}

TEST(OpenNewFile, TheInputFileIsNeverReplaced) {
  // Whatever is typed: the input's own name, the same file by another path
  // or a link, a name whose column file (".CDI") would be the input, or a
  // report file of the run.  A name whose results could never take their
  // names (the ".FLA" of a 255-byte name is too long) is refused the same
  // way, saying why.
  struct Case {
    const char* input;
    const char* link;   // another name of the input, or nullptr
    std::string typed;  // answers; the last name is accepted
    const char* chosen;
    std::string refusal = std::string(kRefusedOutputName);
  };
  const std::string longest(255, 'n');
  const Case cases[] = {
      {"line.txt", nullptr, "line.txt\nR\nout.xyz\n", "R"},
      {"line.txt", nullptr, "./line.txt\nline.txt\nout.xyz\n", "out.xyz"},
      {"line.txt", "alias.txt", "alias.txt\nout.xyz\n", "out.xyz"},
      {"res.xyz.CDI", nullptr, "res.xyz\nout.xyz\n", "out.xyz"},
      {"line.txt", nullptr, "VARN.INFO\nout.xyz\n", "out.xyz"},
      {"line.txt", nullptr, longest + "\nout.xyz\n", "out.xyz",
       ">>>>>> Cannot write \"" + longest + ".FLA\": File name too long - enter another name."},
  };
  for (const Case& c : cases) {
    TempDir dir;
    write_text(dir.file(c.input), "input data\n");
    if (c.link != nullptr) fs::create_symlink(c.input, dir.file(c.link));
    const ChildOutcome r = ask_new(dir, c.typed, c.input);
    EXPECT_EQ(r.exit_status, 0) << c.typed;
    EXPECT_EQ(read_file(dir.file(c.input)), "input data\n") << c.typed;
    EXPECT_NE(r.out.find(" " + c.refusal + "\n" + kNewName),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("DELETED"), std::string::npos) << c.typed;
    EXPECT_NE(r.out.find(std::string("<") + c.chosen + ">"), std::string::npos) << r.out;
    EXPECT_EQ(read_file(dir.file(c.chosen)), "NEW\n") << c.typed;
  }
}

TEST(OpenNewFile, EndOfInputEndsTheRunAndTouchesNothing) {
  for (const std::string typed : {"\x04", "\n\x04", "\nn\n\x04", "\nx\n\x04"}) {
    TempDir dir;
    write_text(dir.file("Varn_out.xyz"), "old results\n");
    const ChildOutcome r = ask_new(dir, typed);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exit_status, 1) << r.out;
    EXPECT_EQ(r.err, std::string(kEndOfInputLine) + "\n");
    EXPECT_EQ(read_file(dir.file("Varn_out.xyz")), "old results\n");
    EXPECT_EQ(r.out.back(), '\n') << "the open prompt line is ended";
  }
}

TEST(OpenNewFile, ANameThatCannotBeCreatedStopsAfterAPause) {
  TempDir dir;
  const ChildOutcome r = ask_new(dir, "no_such_folder/out.xyz\n\n");
  EXPECT_EQ(r.exit_status, 1);
  char record[64];
  std::snprintf(record, sizeof record, " >>>>> IOSTAT error%12d opening file.\n", ENOENT);
  EXPECT_EQ(r.out, kOutputPromptLine + record + pause_output());
}

}  // namespace
}  // namespace varn::frontend
