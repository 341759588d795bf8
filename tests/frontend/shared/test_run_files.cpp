// The files of a run: the names formed from the output name, identity by
// the filesystem, the list of a run's files by mode, the clashes among them,
// and the earlier report files.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "frontend/shared/line_data.hpp"
#include "frontend/shared/line_plan.hpp"
#include "frontend/shared/run_files.hpp"
#include "support/writer_test_util.hpp"

namespace varn::frontend {
namespace {

namespace fs = std::filesystem;
using test_support::InDirectory;
using test_support::ScratchDir;
using test_support::write_file;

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

}  // namespace
}  // namespace varn::frontend
