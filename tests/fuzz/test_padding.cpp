// Stale reads inside the fixed arrays: a call reads nothing outside the
// counts it is given.  AddressSanitizer cannot see such a read (the 1000 x
// 200 arrays are all valid memory), so each line below is processed twice,
// once with every element outside its counts 0 and once with every such
// element NaN (and every integer outside the counts the largest one), and
// the results within the counts must agree bit for bit.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>

#include "fuzz/request_checks.hpp"
#include "support/inline_line.hpp"
#include "support/synthetic_line.hpp"

namespace varn::fuzz {
namespace {

using test_support::HalfspaceLine;
using test_support::inline_value;

struct PaddingCase {
  const char* name;
  std::function<void(HalfspaceLine&)> line;  // the halfspace line
  std::function<void(RequestArrays&)> call;  // controls of the call
  bool moving = false;                       // moving loop (ISURV 2, 3, 5)
  int isurv = 1;
  bool soundings = true;                     // false: a mode without estimation
};

void PrintTo(const PaddingCase& c, std::ostream* os) { *os << c.name; }

std::unique_ptr<RequestArrays> line_of(const PaddingCase& c) {
  HalfspaceLine h;
  h.ngates = 24;
  h.rx_east = {0.0f, 60.0f, 150.0f, 260.0f, -120.0f};
  h.rx_north = {0.0f, 10.0f, 0.0f, -20.0f, 0.0f};
  c.line(h);
  auto a = test_support::make_request_arrays();
  if (c.moving) {
    test_support::fill_moving_loop_line(h, 5, 40.0f, c.isurv, *a);
  } else {
    test_support::fill_fixed_loop_line(h, *a);
  }
  a->CUTOFF = 1.0e-7f;
  a->ITMAX = 30;
  // Stations of different lengths, so that channels after a station's count
  // lie inside the line's channel range.
  a->NCHNLZ(2) = 17;
  a->NCHNLZ(4) = 9;
  c.call(*a);
  return a;
}

class PaddingOutsideCounts : public ::testing::TestWithParam<PaddingCase> {};

TEST_P(PaddingOutsideCounts, NaNGivesTheResultsOfZeros) {
  auto zeros = line_of(GetParam());
  ASSERT_TRUE(counts_within_extents(*zeros));
  pad_beyond_counts(*zeros, 0.0f, 0);
  auto nans = std::make_unique<RequestArrays>(*zeros);
  pad_beyond_counts(*nans, std::numeric_limits<float>::quiet_NaN(), INT_MAX);
  zeros->call_varn_dll();
  nans->call_varn_dll();
  ASSERT_EQ(zeros->IERR, 0);
  int points = 0;
  for (int i = 1; i <= zeros->NSTN; ++i) points += zeros->NTOT_OUT(i);
  EXPECT_EQ(points > 0, GetParam().soundings) << "soundings to compare";
  EXPECT_EQ(compare_within_counts(*zeros, *nans), "");
}

void none(RequestArrays&) {}
void dbdt(HalfspaceLine&) {}
void bfield(HalfspaceLine& h) { h.IDAT = -2; }

INSTANTIATE_TEST_SUITE_P(
    Lines, PaddingOutsideCounts,
    ::testing::Values(
        PaddingCase{"ZDbdtFixedLoop", dbdt, none},
        PaddingCase{"ZDbdtGateIntegrationAndPulses",
                    [](auto& h) {
                      h.INST = 1;
                      h.NOPULS = 3;
                      h.OFFTIM = 20.0f;
                      h.ramp_ms = 0.1f;
                    },
                    none},
        PaddingCase{"ZBFieldFixedLoop", bfield, none},
        PaddingCase{"ZBFieldInLoopMoving", bfield, none, true, 2},
        PaddingCase{"ZDbdtFixedOffsetMoving",
                    [](auto& h) {
                      h.rx_east = {120.0f};
                      h.rx_north = {0.0f};
                    },
                    none, true, 3},
        PaddingCase{"CentralLoop", dbdt, none, true, 5},
        PaddingCase{"CoincidentLoop", dbdt, [](auto& a) { a.ISURV = 4; }},
        PaddingCase{"QuasiB", dbdt, [](auto& a) {
                      a.IMODE = 20;
                      a.IDAT = -3;
                    }},
        PaddingCase{"DbdtAndQuasiB", dbdt, [](auto& a) { a.IMODE = 22; }},
        PaddingCase{"Utem", [](auto& h) { h.IDAT = 2; }, [](auto& a) { a.IMODE = 5; }},
        PaddingCase{"NoEstimation", dbdt, [](auto& a) { a.IMODE = -2; }, false, 1, false},
        PaddingCase{"GradientSharpening", dbdt, [](auto& a) { a.ISHARP = 1; }},
        PaddingCase{"CSharpening", dbdt, [](auto& a) {
                      a.ISHARP = 2;
                      a.NUM_SPLIT = 3;
                    }},
        PaddingCase{"AlternativeSharpening", dbdt, [](auto& a) { a.ISHARP = 11; }}),
    [](const auto& info) { return std::string(info.param.name); });

// The total-field culling reads the channels of the components it uses, up
// to the Z count: a used component declared with fewer channels than Z is
// refused (13) rather than read beyond its count.  The culling runs without
// estimation for IMODE 0 with ppm data (IDAT 1).
struct TotalFieldCase {
  const char* name;
  int NCX, NCY;
  int nx, ny;  // X and Y channels of station 2 (Z has 20)
  int IERR;
};

void PrintTo(const TotalFieldCase& c, std::ostream* os) { *os << c.name; }

class TotalFieldPadding : public ::testing::TestWithParam<TotalFieldCase> {};

TEST_P(TotalFieldPadding, NoComponentIsReadBeyondItsCount) {
  const TotalFieldCase& c = GetParam();
  auto zeros = test_support::make_request_arrays();
  HalfspaceLine h;
  h.ngates = 20;
  h.rx_east = {0.0f, 60.0f, 150.0f};
  h.rx_north = {0.0f, 0.0f, 0.0f};
  test_support::fill_fixed_loop_line(h, *zeros);
  zeros->IMODE = 0;
  zeros->IDAT = 1;
  zeros->NCX = c.NCX;
  zeros->NCY = c.NCY;
  zeros->CUTOFF = 1.0e-9f;
  for (int i = 1; i <= zeros->NSTN; ++i) {
    zeros->NCHNLX(i) = i == 2 ? c.nx : 20;
    zeros->NCHNLY(i) = i == 2 ? c.ny : 20;
    for (int k = 1; k <= zeros->NCHNLX(i); ++k) zeros->VX_DATA(i, k) = 0.5f * zeros->VZ_DATA(i, k);
    for (int k = 1; k <= zeros->NCHNLY(i); ++k) zeros->VY_DATA(i, k) = 0.25f * zeros->VZ_DATA(i, k);
  }
  pad_beyond_counts(*zeros, 0.0f, 0);
  auto nans = std::make_unique<RequestArrays>(*zeros);
  pad_beyond_counts(*nans, std::numeric_limits<float>::quiet_NaN(), INT_MAX);
  zeros->call_varn_dll();
  nans->call_varn_dll();
  EXPECT_EQ(zeros->IERR, c.IERR);
  EXPECT_EQ(compare_within_counts(*zeros, *nans), "");
}

INSTANTIATE_TEST_SUITE_P(
    Counts, TotalFieldPadding,
    ::testing::Values(
        // Y is used, and Z has as many channels as X (not used).
        TotalFieldCase{"YUsedWithFewerChannelsThanZ", 0, 1, 20, 14, 13},
        TotalFieldCase{"YUsedWithoutChannels", 0, 1, 20, 0, 13},
        TotalFieldCase{"XWithoutZWithFewerChannels", -1, 0, 11, 20, 13},
        TotalFieldCase{"BothWithoutZOneShort", -1, -1, 20, 19, 13},
        // Accepted: the components used hold at least Z's channels.
        TotalFieldCase{"XUsedYShorterNotUsed", 1, 0, 20, 3, 0},
        TotalFieldCase{"XUsedWithMoreChannelsThanZ", 1, 0, 24, 20, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The in-line modes: IMODE 1 and 12 take the in-line data in the Z slot,
// IMODE 21 in the X slot beside the Z data.
class InLinePadding : public ::testing::TestWithParam<int> {};

TEST_P(InLinePadding, NaNGivesTheResultsOfZeros) {
  const int imode = GetParam();
  HalfspaceLine h;
  h.ngates = 24;
  h.rx_east = {0.0f, 60.0f, 150.0f, 260.0f};
  h.rx_north = {0.0f, 10.0f, 0.0f, -20.0f};
  auto zeros = test_support::make_request_arrays();
  test_support::fill_fixed_loop_line(h, *zeros);
  zeros->IMODE = imode;
  zeros->NCX = 1;
  zeros->SIG_ST = 0.05f;
  zeros->ITMAX = 30;
  zeros->CUTOFF = 1.0e-9f;
  const float xc = h.side / 2.0f, yc = h.side / 2.0f;
  for (int i = 1; i <= zeros->NSTN; ++i) {
    zeros->NCHNLZ(i) = zeros->NCHNLX(i) = i == 3 ? 15 : h.ngates;
    for (int k = 1; k <= zeros->NCHNLZ(i); ++k) {
      const float x = inline_value(h, xc, yc, xc + h.rx_east[static_cast<std::size_t>(i - 1)],
                                   yc + h.rx_north[static_cast<std::size_t>(i - 1)],
                                   zeros->TIMES_INVARN(k));
      (imode == 21 ? zeros->VX_DATA : zeros->VZ_DATA)(i, k) = x;
    }
  }
  pad_beyond_counts(*zeros, 0.0f, 0);
  auto nans = std::make_unique<RequestArrays>(*zeros);
  pad_beyond_counts(*nans, std::numeric_limits<float>::quiet_NaN(), INT_MAX);
  zeros->call_varn_dll();
  nans->call_varn_dll();
  ASSERT_EQ(zeros->IERR, 0);
  EXPECT_EQ(compare_within_counts(*zeros, *nans), "");
}

INSTANTIATE_TEST_SUITE_P(Modes, InLinePadding, ::testing::Values(1, 12, 21),
                         [](const auto& info) { return "Imode" + std::to_string(info.param); });

}  // namespace
}  // namespace varn::fuzz
