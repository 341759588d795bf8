// What the run reports of the processing call's results before the writer:
// the C-sharpening failures on the console and the largest channel count
// NCHMAX, each as the line's plan says; and how a run ends when its results
// cannot be written, or when a signal comes once they are in place.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "base/constants.hpp"
#include "fortio/fatal_signals.hpp"
#include "fortio/numbered_output.hpp"
#include "fortio/staged_files.hpp"
#include "frontend/shared/console.hpp"
#include "frontend/shared/line_data.hpp"
#include "frontend/shared/line_plan.hpp"
#include "frontend/shared/process_line.hpp"
#include "support/frontend_support.hpp"

namespace varn::frontend {
namespace {

std::unique_ptr<LineData> empty_line() { return std::make_unique<LineData>(); }

const std::string kUnsolvedOne =
    "\n >>>>> INFO:\n"
    "       Unable to find C-sharpened solution at           1 stations.\n"
    "       If NUM_SPLIT is small then you could try\n"
    "       re-processing with a larger NUM_SPLIT.\n"
    "       Currently NUM_SPLIT is           4\n\n";

std::string console_of_report(const LineData& L, const LinePlan& plan) {
  ::testing::internal::CaptureStdout();
  report_csharpening_failures(L, plan);
  return ::testing::internal::GetCapturedStdout();
}

TEST(AfterCall, CSharpeningFailuresAreReported) {
  auto L = empty_line();
  L->par.NUM_SPLIT = 4;
  const LinePlan c_sharpened{.c_sharpened = true};
  EXPECT_EQ(console_of_report(*L, c_sharpened), "");
  L->NCSFAIL = 3;
  EXPECT_EQ(console_of_report(*L, c_sharpened),
            "\n >>>>> INFO:\n"
            "       Unable to find C-sharpened solution at           3 stations.\n"
            "       If NUM_SPLIT is small then you could try\n"
            "       re-processing with a larger NUM_SPLIT.\n"
            "       Currently NUM_SPLIT is           4\n\n");
}

// Of the two failures, station 2 kept the length of its sounding and ends in
// a trailer of no passes: it was too long to sharpen.  Station 1 was
// sharpened in 3 passes, station 3 has no sounding.  Only C-sharpened
// results carry trailers: under another plan the row after a sounding says
// nothing, and every failure counts as a station without a solution.
TEST(AfterCall, StationsTooLongToSharpenGetTheirOwnBlock) {
  auto L = empty_line();
  L->par.NUM_SPLIT = 4;
  L->NSTN = 3;
  L->NCSFAIL = 2;
  L->NTOT_OUT(1) = 10;
  L->DEP_OUT(1, 11) = 3.0f;  // passes
  L->NTOT_OUT(2) = 10;
  L->DEP_OUT(2, 11) = 0.0f;  // no passes
  L->NTOT_OUT(3) = 0;

  EXPECT_EQ(console_of_report(*L, LinePlan{.c_sharpened = true}),
            kUnsolvedOne +
                "\n >>>>> INFO:\n"
                "       C-sharpening could not sharpen           1 stations:\n"
                "       their kept points do not fit beside the sublayers\n"
                "       in a sounding of 200 entries, and like stations\n"
                "       without a C-sharpened solution they show no result\n"
                "       in the output files. A smaller NUM_SPLIT leaves\n"
                "       room for more kept points.\n"
                "       Currently NUM_SPLIT is           4\n\n");
  EXPECT_EQ(console_of_report(*L, LinePlan{}),
            "\n >>>>> INFO:\n"
            "       Unable to find C-sharpened solution at           2 stations.\n"
            "       If NUM_SPLIT is small then you could try\n"
            "       re-processing with a larger NUM_SPLIT.\n"
            "       Currently NUM_SPLIT is           4\n\n");
}

TEST(AfterCall, LargestChannelCount) {
  auto L = empty_line();
  const LinePlan z_data{};
  const LinePlan c_sharpened{.c_sharpened = true};
  EXPECT_EQ(largest_channel_count(*L, z_data), 0);  // no stations
  L->NSTN = 3;
  L->NCHNLZ(1) = 12;
  L->NCHNLZ(2) = 30;
  L->NCHNLZ(3) = 7;
  L->NCHNLZ(4) = 99;  // beyond the line
  EXPECT_EQ(largest_channel_count(*L, z_data), 30);
  L->par.NUM_SPLIT = 8;
  EXPECT_EQ(largest_channel_count(*L, c_sharpened), 38);  // room for the split top layer
  // An in-line line's soundings were made from its X counts.
  L->NCHNLX(1) = 45;
  L->NCHNLX(4) = 99;  // beyond the line
  EXPECT_EQ(largest_channel_count(*L, LinePlan{.inline_data = true}), 45);
  L->NCHNLZ(2) = -4;
  L->NCHNLZ(1) = -1;
  L->NCHNLZ(3) = -2;
  EXPECT_EQ(largest_channel_count(*L, c_sharpened), 8);
}

// The report of results that cannot be written says "no result file
// changed" only when that is so; after a commit whose putting back failed
// too, it says what every result name holds and names the hidden files
// that keep the earlier ones.
TEST(UnwrittenOutput, TheReportSaysWhatEachNameHolds) {
  using fortio::ResultLeft;
  using Holds = ResultLeft::Holds;
  const std::string unchanged =
      "##### Varn ABORTED: output file not written, no result file changed #####\n";
  struct Case {
    const char* name;
    std::shared_ptr<const fortio::OutputError> failure;
    std::string expected;
  };
  const Case cases[] = {
      {"failed_write", std::make_shared<fortio::OutputError>("out.xyz.FLA", ENOSPC),
       "Cannot write output file \"out.xyz.FLA\": No space left on device\n" + unchanged},
      {"commit_put_everything_back",
       std::make_shared<fortio::CommitError>(
           "out.xyz.ARR", EISDIR,
           std::vector<ResultLeft>{{"out.xyz", Holds::AsBefore, ""}, {"out.xyz.ARR", Holds::AsBefore, ""}}),
       "Cannot write output file \"out.xyz.ARR\": Is a directory\n" + unchanged},
      {"rollback_failed",
       std::make_shared<fortio::CommitError>(
           "res/out.xyz.FLA", EROFS,
           std::vector<ResultLeft>{{"res/out.xyz", Holds::NewResult, "res/.out.xyz.77.old"},
                                   {"res/out.xyz.CDI", Holds::NewResult, ""},
                                   {"res/out.xyz.FLA", Holds::AsBefore, "res/.out.xyz.FLA.77.old"},
                                   {"res/out.xyz.ARR", Holds::Nothing, "res/.out.xyz.ARR.77.old"},
                                   {"res/out.SRC", Holds::AsBefore, ""}}),
       "Cannot write output file \"res/out.xyz.FLA\": Read-only file system\n"
       "Putting the earlier result files back failed too. The result names hold:\n"
       "  \"res/out.xyz\": the new result; its earlier file is kept as \"res/.out.xyz.77.old\"\n"
       "  \"res/out.xyz.CDI\": the new result (it had no file before the run)\n"
       "  \"res/out.xyz.FLA\": as before the run (a second link to its earlier file is left as "
       "\"res/.out.xyz.FLA.77.old\")\n"
       "  \"res/out.xyz.ARR\": no file; its earlier file is kept as \"res/.out.xyz.ARR.77.old\"\n"
       "  \"res/out.SRC\": as before the run\n"
       "##### Varn ABORTED: output file not written, result files left mixed #####\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(unwritten_output_report(*c.failure), c.expected) << c.name;
}

// A signal that comes while the results are put in place waits for the end
// of the commit; the results then stand complete, so the run ends as a
// complete run: its closing lines, a line that says when the signal came,
// and exit status 0.
TEST(SignalAfterTheCommit, TheRunEndsCompleteAndSaysSo) {
  test_support::TempDir dir;
  const test_support::ChildRun r = test_support::run_in_child(dir.path(), [] {
    std::signal(SIGINT, SIG_DFL);  // a shell may start a test in the background with it ignored
    const int status = run_console_program("VARN4_v5", [] {
      if (!fortio::open_staged_unit(kUnitMain, "out.xyz")) return 3;
      fortio::write_line(kUnitMain, "new main");
      fortio::set_commit_step_probe([](fortio::CommitStep step, const std::filesystem::path&,
                                       const std::filesystem::path&) {
        if (step == fortio::CommitStep::PutInPlace) ::raise(SIGINT);
        return 0;
      });
      fortio::commit_staged_files();
      fortio::set_commit_step_probe(nullptr);
      say("closing line");
      return kExitOk;
    });
    if (status != kExitOk) stop(status);
  });
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.out, " closing line\n");
  EXPECT_EQ(r.err, "SIGINT came after the result files were in place: the run is complete.\n");
  EXPECT_EQ(test_support::read_file(dir.file("out.xyz")), "new main\n");
}

// A signal that comes after the program's last look at the noted signal
// (here: once run_console_program has returned) waits for the exit and is
// never noted: a signal that was noted is always said, and one that was not
// said never shows in the run.
TEST(SignalAfterTheCommit, ASignalAfterTheClosingLineWaitsForTheExit) {
  test_support::TempDir dir;
  const test_support::ChildRun r = test_support::run_in_child(dir.path(), [] {
    std::signal(SIGINT, SIG_DFL);
    const int status = run_console_program("VARN4_v5", [] {
      if (!fortio::open_staged_unit(kUnitMain, "out.xyz")) return 3;
      fortio::write_line(kUnitMain, "new main");
      fortio::commit_staged_files();
      return kExitOk;
    });
    ::raise(SIGINT);
    if (fortio::signal_after_commit() != 0) std::cerr << "a signal noted and never said\n";
    if (status != kExitOk) stop(status);
  });
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(test_support::read_file(dir.file("out.xyz")), "new main\n");
}

}  // namespace
}  // namespace varn::frontend
