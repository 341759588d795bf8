// What the run reports of the processing call's results before the writer:
// the C-sharpening failures on the console and the largest channel count
// NCHMAX, each as the line's plan says.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/constants.hpp"
#include "frontend/shared/line_data.hpp"
#include "frontend/shared/line_plan.hpp"
#include "frontend/shared/process_line.hpp"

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

}  // namespace
}  // namespace varn::frontend
