// Preparation of the line and the processing call: line direction, invalid
// values, Infinitem checks, fixed-loop test, time shift, and the scaling
// round trip through a stand-in for VARN_DLL.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "base/constants.hpp"
#include "base/errorstringlist.hpp"
#include "frontend/shared/console.hpp"
#include "frontend/shared/line_data.hpp"
#include "frontend/shared/prepare_line.hpp"
#include "support/writer_test_util.hpp"

namespace varn::frontend {
namespace {

// NaN fails every comparison and infinity lies past any finite threshold, so the cases below use
// them to test those edges.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Each test gets a fresh default-constructed LineData, and several tests rely on untouched entries
// comparing equal to one another.
std::unique_ptr<LineData> empty_line() { return std::make_unique<LineData>(); }

// --- Line direction ----------------------------------------------------------------

struct DirectionCase {
  const char* name;
  std::vector<float> rxx, rxy;  // receivers 1..n
  int NSTN;
  int LINEDIR;
  // 7.0 matches the value the test puts in DIRCOS before the call, so "left as passed" can be
  // checked with the same EXPECT_NEAR.
  float DIRCOS;  // expected; 7.0 = left as passed
  int IERR;
  // Explanation of the expected numbers, printed with any failing expectation.
  const char* source;
};

// Makes gtest print a case by its name instead of dumping the struct's bytes.
void PrintTo(const DirectionCase& c, std::ostream* os) { *os << c.name; }

class LineDirection : public ::testing::TestWithParam<DirectionCase> {};

TEST_P(LineDirection, FromFirstAndLastReceiver) {
  const auto& c = GetParam();
  auto L = empty_line();
  for (std::size_t i = 0; i < c.rxx.size(); ++i) {
    // Receivers are numbered from 1, hence the i + 1.
    L->RXX(static_cast<int>(i) + 1) = c.rxx[i];
    L->RXY(static_cast<int>(i) + 1) = c.rxy[i];
  }
  // -5 is none of the expected codes, so an output the call fails to set shows up as a mismatch.
  int LINEDIR = -5, IERR = -5;
  float DIRCOS = 7.0f;
  GETLINEDIRECTION(L->RXX, L->RXY, c.NSTN, LINEDIR, DIRCOS, IERR);
  EXPECT_EQ(LINEDIR, c.LINEDIR) << c.source;
  EXPECT_EQ(IERR, c.IERR) << c.source;
  EXPECT_NEAR(DIRCOS, c.DIRCOS, 1.0e-6f) << c.source;
}

// The first and last receiver decide the direction: with DX = 100 and DY = 10 east wins because
// |DX| > |DY|, and DIRCOS = 100 / sqrt(10100) = 0.99503719. A tie goes east. NaN gives LINEDIR 0
// and IERR 91. The lambda turns each case name into the test name.
INSTANTIATE_TEST_SUITE_P(
    Lines, LineDirection,
    ::testing::Values(
        DirectionCase{"east", {0, 40, 100}, {0, 500, 10}, 3, 1, 0.99503719f, 0,
                      "100/sqrt(100^2+10^2); the middle receiver plays no part"},
        DirectionCase{"north", {0, 10}, {0, -100}, 2, 2, 0.99503719f, 0,
                      "|sin(atan2(-100, 10))| = 100/sqrt(10100)"},
        DirectionCase{"diagonal_tie", {0, 50}, {0, 50}, 2, 1, 0.70710677f, 0,
                      "|DX| = |DY| goes east; cos 45 degrees"},
        DirectionCase{"single_station", {5, 99}, {6, 99}, 1, 1, 1.0f, 0,
                      "first and last receiver coincide: cos(atan2(0, 0)) = 1"},
        DirectionCase{"not_a_number", {0, kNaN}, {0, 100}, 2, 0, 7.0f, 91,
                      "magnitudes that do not compare: warning 91, DIRCOS unchanged"},
        DirectionCase{"no_stations", {}, {}, 0, 1, 1.0f, 0,
                      "no receiver to compare: treated like a single station"}),
    [](const auto& info) { return std::string(info.param.name); });

// A one-station line whose coordinate is NaN comes back with code 0 and LINEDIR 0, but with two
// stations the same NaN gives IERR_LINE_DIRECTION.
TEST(FindLineDirection, SingleStationWithoutNumbersIsNotReported) {
  auto L = empty_line();
  L->RXX(1) = kNaN;
  L->NSTN = 1;
  EXPECT_EQ(find_line_direction(*L), 0);
  EXPECT_EQ(L->LINEDIR, 0);
  L->NSTN = 2;
  EXPECT_EQ(find_line_direction(*L), IERR_LINE_DIRECTION);
}

// --- Invalid values ------------------------------------------------------------------

TEST(InvalidValues, BelowMinusOneE29BecomeNull) {
  auto L = empty_line();
  struct Case {
    float in, out;
  };
  // Only values strictly below -1.0e29 are replaced. Values above the mark, including huge
  // positive ones, stay as they are.
  const Case cases[] = {{-1.0e29f, -1.0e29f},  // exactly the mark: kept
                        {-1.1e29f, NULL_REAL}, {-kInf, NULL_REAL},
                        {-1.0e38f, NULL_REAL}, {-5.0f, -5.0f},
                        {1.0e30f, 1.0e30f}};
  // k is the channel index, one channel per case, counted from 1.
  int k = 1;
  for (const auto& c : cases) {
    L->VZ_DATA(1000, k) = c.in;  // the whole array is scanned, not only the line
    L->VX_DATA(3, k) = c.in;
    L->VY_DATA(7, k) = c.in;
    ++k;
  }
  // NaN does not compare below the mark, so it survives the scan unchanged.
  L->VZ_DATA(1, 200) = kNaN;
  replace_invalid_values(*L);
  k = 1;
  for (const auto& c : cases) {
    EXPECT_EQ(L->VZ_DATA(1000, k), c.out) << c.in;
    EXPECT_EQ(L->VX_DATA(3, k), c.out) << c.in;
    EXPECT_EQ(L->VY_DATA(7, k), c.out) << c.in;
    ++k;
  }
  EXPECT_TRUE(std::isnan(L->VZ_DATA(1, 200)));
}

// A value counts as null when it rounds to the same whole number as NULL_REAL. The whole numbers
// one either side, NaN and -infinity do not.
TEST(NullValue, NearestIntegerIsNull) {
  EXPECT_TRUE(is_null(NULL_REAL));
  EXPECT_TRUE(is_null(-9999999.4f));  // the float nearest it is -9999999
  EXPECT_FALSE(is_null(-9999998.0f));
  EXPECT_FALSE(is_null(-10000000.0f));
  EXPECT_FALSE(is_null(kNaN));
  EXPECT_FALSE(is_null(-kInf));
  EXPECT_FALSE(is_null(0.0f));
}

// --- Infinitem -------------------------------------------------------------------

TEST(Infinitem, OffsetCodes) {
  struct Case {
    float XOFF, YOFF;
    int code;
  };
  // One non-zero offset gives 0, both non-zero gives 14, both zero gives 92.
  const Case cases[] = {{50, 0, 0},      {0, -30, 0},      {50, 50, 14}, {0, 0, 92},
                        // The product underflows in single precision; in
                        // double it does not: both offsets are non-zero.
                        {1e-30f, 1e-30f, 14}};
  for (const auto& c : cases) {
    // A fresh parameter set per case, so only the two offsets vary.
    ControlParameters p;
    p.XOFF = c.XOFF;
    p.YOFF = c.YOFF;
    EXPECT_EQ(infinitem_offset_code(p), c.code) << c.XOFF << " " << c.YOFF;
  }
}

// Writes the first two corners of loop i. The bearing tests measure from corner 1 to corner 2.
void set_loop(LineData& L, int i, float x1, float y1, float x2, float y2) {
  L.TXX(i, 1) = x1;
  L.TXY(i, 1) = y1;
  L.TXX(i, 2) = x2;
  L.TXY(i, 2) = y2;
}

// Bearings are degrees clockwise from north in atan2's range, so west comes out as -90 rather than
// 270.
TEST(Infinitem, BearingClockwiseFromNorth) {
  auto L = empty_line();
  set_loop(*L, 1, 10, 10, 10, 110);  // north
  set_loop(*L, 2, 10, 10, 110, 10);  // east
  set_loop(*L, 3, 10, 10, 10, -90);  // south
  set_loop(*L, 4, 10, 10, -90, 10);  // west
  EXPECT_FLOAT_EQ(loop_bearing(*L, 1), 0.0f);
  EXPECT_FLOAT_EQ(loop_bearing(*L, 2), 90.0f);
  EXPECT_FLOAT_EQ(loop_bearing(*L, 3), 180.0f);
  EXPECT_FLOAT_EQ(loop_bearing(*L, 4), -90.0f);
}

TEST(Infinitem, WarningForEachReadingWithAnotherBearing) {
  auto L = empty_line();
  L->NSTN = 4;
  // Every reading first gets a loop at 45 degrees. Reading 3 is then turned to -45 and reading 4's
  // end made NaN.
  for (int i = 1; i <= 4; ++i) set_loop(*L, i, 0, 0, 100, 100);
  set_loop(*L, 3, 0, 0, -100, 100);
  L->TXX(4, 2) = kNaN;  // a bearing that is not a number differs too
  ::testing::internal::CaptureStdout();
  write_infinitem_bearing_report(*L);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find(" - - - - Infinitem offset direction information - - - -\n"), std::string::npos);
  EXPECT_NE(out.find(" This is \"Infinitem\" data (IMODE=4);\n"), std::string::npos);
  std::size_t warnings = 0;
  // Counts every " WARNING\n" by restarting the search one character past each hit. Readings 3 and
  // 4 give two, and reading 2, matching reading 1, gives none.
  for (auto at = out.find(" WARNING\n"); at != std::string::npos; at = out.find(" WARNING\n", at + 1)) {
    ++warnings;
  }
  EXPECT_EQ(warnings, 2u);
  EXPECT_EQ(out.find("   Reading           2"), std::string::npos);
  EXPECT_NE(out.find("   Reading           3: bearing ="), std::string::npos);
  EXPECT_NE(out.find("   Reading           4: bearing ="), std::string::npos);
}

// --- Fixed loop ------------------------------------------------------------------

TEST(FixedLoop, FirstReadingWithAnotherLoop) {
  // Four corners with x, y and z each make twelve coordinates per reading. The function returns
  // the first reading whose loop differs, or 0 when all agree.
  auto L = empty_line();
  L->NSTN = 5;
  for (int i = 1; i <= 5; ++i) {
    for (int v = 1; v <= 4; ++v) {
      L->TXX(i, v) = 100.0f * v;
      L->TXY(i, v) = 200.0f * v;
      L->TXZ(i, v) = 10.0f;
    }
  }
  EXPECT_EQ(first_mixed_loop_reading(*L), 0);
  L->TXZ(3, 4) = 10.5f;  // the last of the twelve coordinates
  EXPECT_EQ(first_mixed_loop_reading(*L), 3);
  // A later difference at reading 5 does not move the answer: the first difference wins.
  L->TXX(5, 1) = 0.0f;
  EXPECT_EQ(first_mixed_loop_reading(*L), 3);
}

TEST(FixedLoop, LinesWithoutPairsOfReadings) {
  auto L = empty_line();
  L->TXX(2, 1) = 99.0f;  // storage beyond the line is not compared
  // With fewer than two readings there is nothing to compare, so the result is 0.
  for (int NSTN : {0, 1}) {
    L->NSTN = NSTN;
    EXPECT_EQ(first_mixed_loop_reading(*L), 0) << NSTN;
  }
}

TEST(FixedLoop, MixedLoopsStopTheRun) {
  test_support::console_input_from_null();
  auto L = empty_line();
  L->NSTN = 3;
  // Readings 1 and 2 keep their equal default corners, so reading 3 is the first that differs.
  L->TXY(3, 2) = 1.0f;
  ::testing::internal::CaptureStdout();
  try {
    check_fixed_loop(*L);
    // Reached only if check_fixed_loop returns normally instead of throwing RunStopped.
    ADD_FAILURE() << "expected a stop";
  } catch (const RunStopped& s) {
    EXPECT_EQ(s.exit_status, kExitError);
  }
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find(" The first Tx difference occurs at reading           3\n"),
            std::string::npos);
  EXPECT_NE(out.find(" #### Varn ABORTED: more than 1 Tx loop found. ####\n"), std::string::npos);
}

// --- Time shift --------------------------------------------------------------------

TEST(TimeShift, HalfTheRampOnEveryChannel) {
  auto L = empty_line();
  // TSHIFT is half of ROFF: 0.02 / 2 = 0.01. Halving a float is exact, so EXPECT_EQ can compare it
  // with 0.01f.
  L->par.ROFF = 0.02f;
  // NTIMMAX is 3, but channels 4 and 200 are checked too: the shift covers every channel up to
  // MAX_CHANNELS.
  L->par.NTIMMAX = 3;
  for (int k = 1; k <= MAX_CHANNELS; ++k) L->TIMES_IN(k) = 0.1f * static_cast<float>(k);
  shift_channel_times(*L);
  EXPECT_EQ(L->TSHIFT, 0.01f);
  for (int k : {1, 3, 4, 200}) {
    EXPECT_EQ(L->TIMES_INVARN(k), L->TIMES_IN(k) + 0.01f) << k;
    EXPECT_EQ(L->TIMES_IN(k), 0.1f * static_cast<float>(k)) << "file times kept";
  }
}

// --- Sharpening of the source-mapping modes ----------------------------------------

TEST(SourceMapping, SharpeningIsSwitchedOff) {
  // Both signs of 12 switch ISHARP to 0 and print the notice. Mode 2 below keeps its ISHARP and
  // prints nothing.
  for (int IMODE : {12, -12}) {
    ControlParameters p;
    p.IMODE = IMODE;
    p.ISHARP = 2;
    ::testing::internal::CaptureStdout();
    disable_sharpening_for_source_mapping(p, plan_for(p));
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(p.ISHARP, 0);
    EXPECT_EQ(out, "\n For IMODE = +-12 sharpening is not allowed.\n ISHARP has been changed to 0.\n\n");
  }
  ControlParameters p;
  p.IMODE = 2;
  p.ISHARP = 2;
  disable_sharpening_for_source_mapping(p, plan_for(p));
  EXPECT_EQ(p.ISHARP, 2);
}

// --- The processing call -------------------------------------------------------------

// What the stand-in for VARN_DLL saw, and what it hands back.
struct CoreView {
  int calls = 0;
  float RXAREA = 0, CUTOFF = 0;
  float VZ11 = 0, VZ12 = 0, VX11 = 0, VY11 = 0;
  double TXCURRENT1 = 0, TXCURRENT1000 = 0;
  float AUXVEC[4] = {};
  // NCSFAIL starts at -1, so a recorded 0 shows the processing call reset it before calling the
  // core.
  int IMODE = 0, ISHARP = 0, NCSFAIL = -1;
  float TIMES1 = 0;
  int NCHNLZ1 = -1;
  // Hand-back.
  int cull_z1_to = -1;
  // Written to IERR. When non-zero, the matching message text is also copied into ERRORSTRING.
  int return_ierr = 0;
};
// Global because the core entry point is passed as a plain function pointer with no context. SetUp
// resets it before each test.
CoreView g_core;

// Unnamed parameters are ignored. Only the arguments the tests check are read or written.
void fake_varn_dll(int32_t*, float* TIMES, float*, int32_t*, int32_t*, int32_t*, int32_t* NCHNLZ,
                   int32_t*, float*, float*, int32_t*, float*, float*, float* VX, float* VY,
                   float* VZ, int32_t*, int32_t*, int32_t*, double* TXCURRENT, float* RXAREA,
                   float*, float*, float*, float* CUTOFF, int32_t*, float*, float*, int32_t*,
                   int32_t*, float*, int32_t* ISHARP, int32_t*, int32_t* NCSFAIL, int32_t*,
                   int32_t* IMODE, int32_t*, int32_t*, int32_t*, float*, float* AUXVEC, float*,
                   float*, float*, float*, float*, int32_t*, float*, float*, float*,
                   int32_t* IERR, char* ERRORSTRING, int32_t len) {
  CoreView& c = g_core;
  ++c.calls;
  c.RXAREA = *RXAREA;
  c.CUTOFF = *CUTOFF;
  c.VZ11 = VZ[0];
  // Each channel occupies a column of MAX_STATIONS entries, so element MAX_STATIONS is station 1,
  // channel 2.
  c.VZ12 = VZ[MAX_STATIONS];
  c.VX11 = VX[0];
  c.VY11 = VY[0];
  c.TXCURRENT1 = TXCURRENT[0];
  // The last station slot of the storage, used to check that currents are scaled beyond the line's
  // two stations.
  c.TXCURRENT1000 = TXCURRENT[MAX_STATIONS - 1];
  std::memcpy(c.AUXVEC, AUXVEC, sizeof c.AUXVEC);
  c.IMODE = *IMODE;
  c.ISHARP = *ISHARP;
  c.NCSFAIL = *NCSFAIL;
  c.TIMES1 = TIMES[0];
  c.NCHNLZ1 = NCHNLZ[0];
  if (c.cull_z1_to >= 0) NCHNLZ[0] = c.cull_z1_to;
  if (*IMODE == 5) *IMODE = 2;  // the core processes UTEM data as mode 2
  *IERR = c.return_ierr;
  if (c.return_ierr != 0) {
    const auto text = ERRORSTRINGLIST(c.return_ierr);
    // Fills exactly len bytes, so the test can compare the whole buffer with ERRORSTRINGLIST of
    // the same code.
    std::memcpy(ERRORSTRING, text.data(), static_cast<std::size_t>(len));
  }
}

// A line of two stations with three Z, X and Y channels each.
std::unique_ptr<LineData> call_line(int IMODE, int IDAT, int TXTURNS, int RXTURNS) {
  // Data are multiples of powers of two (Z = 64k, X = -32k, Y = 16k). Division by 4 is then exact
  // and the results can be checked with EXPECT_EQ.
  auto L = empty_line();
  ControlParameters& p = L->par;
  p.IMODE = IMODE;
  p.IDAT = IDAT;
  p.TXTURNS = TXTURNS;
  p.RXTURNS = RXTURNS;
  p.RXAREA = 100.0f;
  p.CUTOFF = 0.5f;
  L->NSTN = L->NSTNX = L->NSTNY = L->NSTNZ = 2;
  for (int s = 1; s <= 2; ++s) {
    L->NCHNLX(s) = L->NCHNLY(s) = L->NCHNLZ(s) = 3;
    for (int k = 1; k <= 3; ++k) {
      L->VZ_DATA(s, k) = 64.0f * static_cast<float>(k);
      L->VX_DATA(s, k) = -32.0f * static_cast<float>(k);
      L->VY_DATA(s, k) = 16.0f * static_cast<float>(k);
    }
  }
  // One null value, to check that scaling passes over it.
  L->VZ_DATA(1, 2) = NULL_REAL;
  L->TXCURRENT.fill(2.5);
  return L;
}

class ProcessingCall : public ::testing::Test {
 protected:
  void SetUp() override { g_core = CoreView{}; }
  // Zero-filled message buffer for the core to write into.
  ErrorString ERRORSTRING{};
};

// B-field data with TXTURNS 4 and RXTURNS 2. The core receives RXAREA 100 × 2 × 4 = 800, CUTOFF
// 0.5 / 4 = 0.125 and data divided by 4, such as 64 → 16. After the call, everything is restored.
TEST_F(ProcessingCall, BFieldDataPerTransmitterTurnAndBack) {
  auto L = call_line(/*IMODE=*/2, /*IDAT=*/-2, /*TXTURNS=*/4, /*RXTURNS=*/2);
  // A stale count that must be cleared to 0 before the core sees it.
  L->NCSFAIL = 7;
  EXPECT_EQ(run_processing_call(*L, plan_for(L->par), fake_varn_dll, ERRORSTRING), 0);
  ASSERT_EQ(g_core.calls, 1);
  EXPECT_EQ(g_core.RXAREA, 800.0f);     // area x receiver turns x transmitter turns
  EXPECT_EQ(g_core.CUTOFF, 0.125f);     // per transmitter turn
  EXPECT_EQ(g_core.VZ11, 16.0f);
  EXPECT_EQ(g_core.VZ12, NULL_REAL);    // null values are not scaled
  EXPECT_EQ(g_core.VX11, -8.0f);
  EXPECT_EQ(g_core.VY11, 4.0f);
  EXPECT_EQ(g_core.NCSFAIL, 0);
  // Back as they were.
  EXPECT_EQ(L->par.RXAREA, 100.0f);
  EXPECT_EQ(L->par.CUTOFF, 0.5f);
  EXPECT_EQ(L->VZ_DATA(1, 1), 64.0f);
  EXPECT_EQ(L->VZ_DATA(1, 2), NULL_REAL);
  EXPECT_EQ(L->VZ_DATA(2, 3), 192.0f);
  EXPECT_EQ(L->VX_DATA(2, 3), -96.0f);
  EXPECT_EQ(L->VY_DATA(1, 1), 16.0f);
}

TEST_F(ProcessingCall, ScalingIsUndoneOverTheReturnedChannelCounts) {
  auto L = call_line(2, -2, 4, 1);
  // Undoing covers only the channels the core kept. Station 1's channel 3 stays at 192 / 4 = 48.
  g_core.cull_z1_to = 2;  // the core kept two of station 1's three channels
  run_processing_call(*L, plan_for(L->par), fake_varn_dll, ERRORSTRING);
  EXPECT_EQ(L->VZ_DATA(1, 1), 64.0f);
  EXPECT_EQ(L->VZ_DATA(1, 3), 48.0f);  // beyond the kept channels: left as the core left it
  EXPECT_EQ(L->VZ_DATA(2, 3), 192.0f);
}

TEST_F(ProcessingCall, DbdtDataAreNotScaledByTurns) {
  // dB/dt data: RXAREA still carries both turn counts (100 × 3 × 4 = 1200), but CUTOFF and the
  // data are passed unscaled.
  auto L = call_line(2, -1, 4, 3);
  run_processing_call(*L, plan_for(L->par), fake_varn_dll, ERRORSTRING);
  EXPECT_EQ(g_core.RXAREA, 1200.0f);
  EXPECT_EQ(g_core.CUTOFF, 0.5f);
  EXPECT_EQ(g_core.VZ11, 64.0f);
  EXPECT_EQ(L->par.RXAREA, 100.0f);
}

TEST_F(ProcessingCall, SamsonScalesCurrentsAndPassesTheAmbientField) {
  // Mode 3 scales the transmitter current instead: 2.5 × 4 = 10.
  auto L = call_line(/*IMODE=*/3, /*IDAT=*/-2, /*TXTURNS=*/4, /*RXTURNS=*/1);
  L->par.DEC = 30.0f;
  L->par.INC = 60.0f;
  L->par.AMB = 55000.0f;
  run_processing_call(*L, plan_for(L->par), fake_varn_dll, ERRORSTRING);
  EXPECT_EQ(g_core.TXCURRENT1, 10.0);
  EXPECT_EQ(g_core.TXCURRENT1000, 10.0);  // every station of the storage
  EXPECT_EQ(g_core.VZ11, 64.0f);          // data and CUTOFF stay
  EXPECT_EQ(g_core.CUTOFF, 0.5f);
  // (sin D cos I, cos I cos D, -sin I): east, north and down components of
  // a unit field of declination 30 and inclination 60 degrees.
  EXPECT_NEAR(g_core.AUXVEC[0], 0.25f, 1e-6f);
  // cos 60 × cos 30 = 0.5 × 0.8660254. The first entry is sin 30 × cos 60 = 0.5 × 0.5.
  EXPECT_NEAR(g_core.AUXVEC[1], 0.4330127f, 1e-6f);
  EXPECT_NEAR(g_core.AUXVEC[2], -0.8660254f, 1e-6f);
  EXPECT_EQ(g_core.AUXVEC[3], 55000.0f);
  EXPECT_EQ(L->TXCURRENT(1), 10.0);  // not undone: nothing reads it after the call
}

TEST_F(ProcessingCall, InfinitemOffsetsInTheModeVector) {
  // Mode 4 passes XOFF and YOFF in the first two AUXVEC entries and zeros after them.
  auto L = call_line(4, -2, 1, 1);
  L->par.XOFF = 50.0f;
  L->par.YOFF = 0.0f;
  run_processing_call(*L, plan_for(L->par), fake_varn_dll, ERRORSTRING);
  EXPECT_EQ(g_core.AUXVEC[0], 50.0f);
  EXPECT_EQ(g_core.AUXVEC[1], 0.0f);
  EXPECT_EQ(g_core.AUXVEC[2], 0.0f);
  EXPECT_EQ(g_core.AUXVEC[3], 0.0f);
}

// IMODE 1: the core reads the in-line data from the Z slot; the reader and
// the writer keep them in the X arrays.  The Z slot is the file's again
// after the call.
TEST_F(ProcessingCall, InLineDataGoToTheCoreInTheZSlot) {
  auto L = call_line(/*IMODE=*/1, /*IDAT=*/-1, 1, 1);
  // X and Z counts differ, so the test can tell which count reached the core.
  L->NCHNLX(1) = 2;
  L->NCHNLZ(1) = 0;
  // The core culls station 1 to one channel. That count must come back as NCHNLX, while NCHNLZ
  // returns to its file value of 0.
  g_core.cull_z1_to = 1;
  run_processing_call(*L, plan_for(L->par), fake_varn_dll, ERRORSTRING);
  EXPECT_EQ(g_core.VZ11, -32.0f);  // X channel 1 of station 1
  EXPECT_EQ(g_core.NCHNLZ1, 2);
  EXPECT_EQ(L->VZ_DATA(1, 1), 64.0f);
  EXPECT_EQ(L->VZ_DATA(1, 2), NULL_REAL);
  EXPECT_EQ(L->NCHNLZ(1), 0);
  EXPECT_EQ(L->VX_DATA(2, 3), -96.0f);
  // The in-line counts come back culled, as every mode's counts do.
  EXPECT_EQ(L->NCHNLX(1), 1);
  // Other modes hand the Z data as they are.
  auto Z = call_line(2, -1, 1, 1);
  run_processing_call(*Z, plan_for(Z->par), fake_varn_dll, ERRORSTRING);
  EXPECT_EQ(g_core.VZ11, 64.0f);
}

TEST_F(ProcessingCall, UtemModeIsRestored) {
  // The core sees mode 5. The recording function rewrites it to 2, and run_processing_call must
  // put 5 back.
  auto L = call_line(5, 2, 1, 1);
  run_processing_call(*L, plan_for(L->par), fake_varn_dll, ERRORSTRING);
  EXPECT_EQ(g_core.IMODE, 5);
  EXPECT_EQ(L->par.IMODE, 5);
}

TEST_F(ProcessingCall, ReturnsTheCoreCodeAndMessage) {
  auto L = call_line(2, -1, 1, 1);
  // The core's code becomes the return value, and its message reaches the caller's buffer.
  g_core.return_ierr = 13;
  EXPECT_EQ(run_processing_call(*L, plan_for(L->par), fake_varn_dll, ERRORSTRING), 13);
  EXPECT_EQ(std::string(ERRORSTRING.data(), ERRORSTRING.size()), ERRORSTRINGLIST(13));
}

TEST_F(ProcessingCall, ZeroTurnsAreRefusedBeforeAnythingIsScaled) {
  test_support::console_input_from_null();
  // Zero transmitter turns and zero receiver turns are each tried. Both must stop the run before
  // the core is called or any value is scaled.
  for (auto turns : {std::pair{0, 1}, std::pair{1, 0}}) {
    auto L = call_line(2, -2, turns.first, turns.second);
    ::testing::internal::CaptureStdout();
    try {
      run_processing_call(*L, plan_for(L->par), fake_varn_dll, ERRORSTRING);
      ADD_FAILURE() << "expected a stop";
    } catch (const RunStopped& s) {
      EXPECT_EQ(s.exit_status, kExitError);
    }
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(" #### Varn ABORTED: zero Tx or Rx turns. ####\n"), std::string::npos);
    EXPECT_EQ(g_core.calls, 0);
    EXPECT_EQ(L->par.RXAREA, 100.0f);
    EXPECT_EQ(L->VZ_DATA(1, 1), 64.0f);
  }
}

}  // namespace
}  // namespace varn::frontend
