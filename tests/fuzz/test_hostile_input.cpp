// Hostile input found by fuzzing: each case below is a fault the library or
// the programs had, kept as a regression case.  The cases are tables by the
// place where the fault showed: the library's entry point, the culling, the
// stages under extreme integer controls, the reader's line cap, the result
// writer, and whole program runs.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cctype>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/errorstringlist.hpp"
#include "core/core_work.hpp"
#include "core/mode_plan.hpp"
#include "fortio/numbered_output.hpp"
#include "core/prepare/cull.hpp"
#include "core/stage_sequence.hpp"
#include "frontend/shared/console.hpp"
#include "frontend/shared/line_data.hpp"
#include "frontend/shared/line_plan.hpp"
#include "frontend/shared/outputdata.hpp"
#include "frontend/shared/read_input_data.hpp"
#include "frontend/shared/text_input.hpp"
#include "support/frontend_support.hpp"
#include "support/synthetic_line.hpp"
#include "support/program_run.hpp"
#include "support/writer_test_util.hpp"

namespace varn {
namespace {

namespace fs = std::filesystem;
using test_support::HalfspaceLine;
using test_support::RequestArrays;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// --- The library's entry point ------------------------------------------------

std::unique_ptr<RequestArrays> processable_line() {
  return test_support::three_station_fixed_loop_line(20);
}

struct EntryCase {
  const char* name;
  int mend;  // the item of the fault list that this case checks
  std::function<void(RequestArrays&)> change;
  int IERR;  // expected code; 0: the call is processed
};

void PrintTo(const EntryCase& c, std::ostream* os) { *os << c.name; }

class EntryPoint : public ::testing::TestWithParam<EntryCase> {};

// A refused call is refused before any work: nothing of the request is
// changed (the results keep what the caller had in them, the coordinates are
// not rotated, the counts not culled).  An accepted call runs to the end.
TEST_P(EntryPoint, RefusesWhatItCannotProcessBeforeAnyWork) {
  const EntryCase& c = GetParam();
  auto a = processable_line();
  c.change(*a);
  a->NTOT_OUT(1) = 77;
  a->COORDEN(1, 1) = -5.0f;
  auto before = std::make_unique<RequestArrays>(*a);
  a->call_varn_dll();
  ASSERT_EQ(a->IERR, c.IERR) << "fault " << c.mend;
  if (c.IERR == 0) {
    EXPECT_NE(a->NTOT_OUT(1), 77);  // the results were reset and written
    return;
  }
  // The refusal's own text (tests/core/test_entry_refusals.cpp checks each).
  EXPECT_NE(std::string(a->ERRORSTRING, ERRORSTRING_LEN).find(" INVALID - "), std::string::npos);
  before->IERR = a->IERR;
  std::memcpy(before->ERRORSTRING, a->ERRORSTRING, ERRORSTRING_LEN);
  EXPECT_EQ(std::memcmp(before.get(), a.get(), sizeof(RequestArrays)), 0)
      << "a refused call changed its arguments";
}

void degenerate_loop(RequestArrays& a) {
  for (int i = 1; i <= a.NSTN; ++i) {
    for (int v = 1; v <= 4; ++v) {
      a.TXX(i, v) = 1000.0f;
      a.TXY(i, v) = 2000.0f;
    }
  }
}

void loop_on_a_line(RequestArrays& a) {
  for (int i = 1; i <= a.NSTN; ++i) {
    for (int v = 1; v <= 4; ++v) {
      a.TXX(i, v) = 1000.0f + 100.0f * static_cast<float>(v);
      a.TXY(i, v) = 2000.0f + 50.0f * static_cast<float>(v);
    }
  }
}

// A total-field line: X and Z channels as many as Z.
void total_field(RequestArrays& a, int imode, int idat) {
  a.IMODE = imode;
  a.IDAT = idat;
  for (int i = 1; i <= a.NSTN; ++i) {
    a.NCHNLX(i) = a.NCHNLZ(i);
    for (int k = 1; k <= a.NCHNLZ(i); ++k) a.VX_DATA(i, k) = 0.5f * a.VZ_DATA(i, k);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, EntryPoint,
    ::testing::Values(
        // 2, 3: data types, surveys and component selectors outside the
        // values the processing defines (among them values whose negation or
        // sum does not exist as a 32-bit integer).
        EntryCase{"IdatMostNegative", 2, [](auto& a) { a.IDAT = INT_MIN; }, 11},
        EntryCase{"IdatTwoToThe30", 2, [](auto& a) { a.IDAT = 1 << 30; }, 11},
        EntryCase{"IdatZero", 3, [](auto& a) { a.IDAT = 0; }, 11},
        EntryCase{"IsurvZero", 3, [](auto& a) { a.ISURV = 0; }, 21},
        EntryCase{"IsurvSix", 3, [](auto& a) { a.ISURV = 6; }, 21},
        EntryCase{"IsurvMostNegative", 3, [](auto& a) { a.ISURV = INT_MIN; }, 21},
        EntryCase{"NcxNcyLargestInTotalField", 2,
                  [](auto& a) {
                    total_field(a, 0, -1);
                    a.NCX = a.NCY = INT_MAX;
                  },
                  17},
        EntryCase{"NcxTwoInInfinitem", 3,
                  [](auto& a) {
                    total_field(a, 4, -2);
                    a.NCX = 2;
                  },
                  17},
        // 3: fit controls that give no model, when the call estimates.
        EntryCase{"InstTwo", 3, [](auto& a) { a.INST = 2; }, 22},
        EntryCase{"InstNegative", 3, [](auto& a) { a.INST = -1; }, 22},
        EntryCase{"RxareaZero", 3, [](auto& a) { a.RXAREA = 0.0f; }, 22},
        EntryCase{"RxareaNaN", 3, [](auto& a) { a.RXAREA = kNaN; }, 22},
        EntryCase{"SigStZero", 3, [](auto& a) { a.SIG_ST = 0.0f; }, 22},
        EntryCase{"SigStInfinite", 3, [](auto& a) { a.SIG_ST = kInf; }, 22},
        EntryCase{"SigStNegative", 3, [](auto& a) { a.SIG_ST = -0.01f; }, 22},
        EntryCase{"PertZero", 3, [](auto& a) { a.PERT = 0.0f; }, 22},
        EntryCase{"PertNaN", 3, [](auto& a) { a.PERT = kNaN; }, 22},
        EntryCase{"RampNaN", 3, [](auto& a) { a.ROFF = kNaN; }, 22},
        EntryCase{"PulseSpacingInfinite", 3, [](auto& a) { a.OFFTIM = -kInf; }, 22},
        EntryCase{"LoopOfZeroArea", 3, degenerate_loop, 22},
        EntryCase{"LoopOnALine", 3, loop_on_a_line, 22},
        EntryCase{"LoopVertexNaN", 3, [](auto& a) { a.TXY(1, 3) = kNaN; }, 22},
        // 4: unbounded work.
        EntryCase{"ItmaxLargest", 4, [](auto& a) { a.ITMAX = INT_MAX; }, 22},
        EntryCase{"ItmaxAboveItsBound", 4, [](auto& a) { a.ITMAX = MAX_ITMAX + 1; }, 22},
        EntryCase{"NopulsLargest", 4, [](auto& a) { a.NOPULS = INT_MAX; }, 22},
        EntryCase{"NopulsAboveItsBound", 4, [](auto& a) { a.NOPULS = MAX_NOPULS + 1; }, 22},
        EntryCase{"NopulsZero", 3, [](auto& a) { a.NOPULS = 0; }, 22},
        // What stays processed: the bounds themselves, and the modes that
        // estimate nothing, whatever their fit controls.
        EntryCase{"ItmaxAtItsBound", 4, [](auto& a) { a.ITMAX = MAX_ITMAX; }, 0},
        EntryCase{"NopulsAtItsBound", 4,
                  [](auto& a) {
                    a.NOPULS = MAX_NOPULS;
                    a.OFFTIM = 25.0f;
                  },
                  0},
        EntryCase{"NoEstimationModeWithZeroArea", 3,
                  [](auto& a) {
                    a.IMODE = -2;
                    a.RXAREA = 0.0f;
                    a.NOPULS = 0;
                  },
                  0},
        EntryCase{"TotalFieldWithoutEstimation", 3,
                  [](auto& a) {
                    total_field(a, 0, 1);
                    a.NCX = 1;
                    a.INST = 5;
                  },
                  0}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Culling (fault 1) ------------------------------------------------------------

// The peak search starts from -1.0e9: a decay whose values all lie below it
// has no peak, and so no cut at a rise after it.  Nothing outside channels
// 1..n of the station is read.
struct CullCase {
  const char* name;
  int imode;  // 2: the Z culling, 0: the total-field culling (X and Z)
  std::vector<float> z, x;
  float cutoff;
  int kept;     // NCHNLZ afterwards
  int turning;  // ICRIT(1,2)
  int peak;     // ICRIT(1,3)
};

void PrintTo(const CullCase& c, std::ostream* os) { *os << c.name; }

class CullWithoutPeak : public ::testing::TestWithParam<CullCase> {};

TEST_P(CullWithoutPeak, NoPeakMeansNoCut) {
  const CullCase& c = GetParam();
  auto a = test_support::make_request_arrays();
  auto w = std::make_unique<core::CoreWorkArrays>();
  a->NSTN = 2;  // station 1 is the case; station 2 holds a decay that rises
  for (int k = 1; k <= MAX_CHANNELS; ++k) {
    a->TIMES_INVARN(k) = 0.1f * static_cast<float>(k);
    a->CHW_IN(k) = 0.01f;
  }
  a->NCHNLZ(1) = static_cast<int>(c.z.size());
  for (std::size_t k = 0; k < c.z.size(); ++k) a->VZ_DATA(1, static_cast<int>(k) + 1) = c.z[k];
  a->NCHNLX(1) = static_cast<int>(c.x.size());
  for (std::size_t k = 0; k < c.x.size(); ++k) a->VX_DATA(1, static_cast<int>(k) + 1) = c.x[k];
  // "Channel 0" of station 1 would be read 1000 elements before VZ_DATA, in
  // VY_DATA(1, 200): hold a value there that such a read would take for a
  // rise.
  a->VY_DATA(1, MAX_CHANNELS) = -1.0e20f;
  a->VZ_DATA(2, 1) = 5.0f;
  a->NCHNLZ(2) = 1;
  a->NCHNLX(2) = c.imode == 0 ? 1 : 0;
  a->CUTOFF = c.cutoff;
  a->IMODE = c.imode;
  a->NCX = c.imode == 0 ? 1 : 0;
  a->NCY = 0;
  w->ICRIT.fill(ICRIT_NONE);
  auto r = a->request();
  if (c.imode == 0) {
    ASSERT_EQ(core::CULL_TOTAL_FIELD(r, *w), 0);
  } else {
    core::CULL_DATA5(r, *w);
  }
  EXPECT_EQ(a->NCHNLZ(1), c.kept);
  EXPECT_EQ(w->ICRIT(1, 2), c.turning);
  EXPECT_EQ(w->ICRIT(1, 3), c.peak);
}

const std::vector<float> kBelowFloor(8, -1.0e10f);

INSTANTIATE_TEST_SUITE_P(
    Fault1, CullWithoutPeak,
    ::testing::Values(
        // CUTOFF -1e30: the turn is found at channel 6 (-1e10 > -1e30), the
        // peak among channels 6..8 is not.
        CullCase{"NegativeDecayEntirelyBelowTheFloor", 2, kBelowFloor, {}, -1.0e30f, 8, 6,
                 ICRIT_NONE},
        CullCase{"NegativeDecayBelowTheFloorAfterItsTurn", 2,
                 {-1.0f, -2.0f, -3.0f, -2.0f, -1.0f, -1.0e10f, -2.0e10f, -3.0e10f}, {}, -1.0e30f, 8,
                 6, ICRIT_NONE},
        // Magnitudes that are not numbers give no peak either; the channel
        // whose magnitude is below CUTOFF still ends the decay.
        CullCase{"TotalFieldMagnitudesNotNumbers", 0, {1.0f, 1.0f, 1.0f, 0.0f},
                 {kNaN, kNaN, kNaN, 0.0f}, 0.5f, 3, ICRIT_NONE, ICRIT_NONE}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Extreme integer controls inside the stages (fault 2) -----------------------

// Run past the entry point (as a stage test does), the stages decide by
// value: a sum or negation of these would overflow.  Under the
// UndefinedBehaviorSanitizer build an overflow ends the test program.
struct StageCase {
  const char* name;
  std::function<void(RequestArrays&)> change;
};

void PrintTo(const StageCase& c, std::ostream* os) { *os << c.name; }

class ExtremeIntegers : public ::testing::TestWithParam<StageCase> {};

TEST_P(ExtremeIntegers, StagesDecideByValue) {
  auto a = processable_line();
  GetParam().change(*a);
  auto w = std::make_unique<core::CoreWorkArrays>();
  auto r = a->request();
  EXPECT_NO_THROW(core::run_stages(r, *w, core::Stage::Sharpening));
}

INSTANTIATE_TEST_SUITE_P(
    Fault2, ExtremeIntegers,
    ::testing::Values(
        StageCase{"IdatMostNegativeZ", [](auto& a) { a.IDAT = INT_MIN; }},
        StageCase{"IdatMostNegativeQuasiB", [](auto& a) {
                    a.IMODE = 22;
                    a.IDAT = INT_MIN;
                  }},
        StageCase{"IdatMostNegativeInLine", [](auto& a) {
                    a.IMODE = 12;
                    a.IDAT = INT_MIN;
                  }},
        StageCase{"IdatTwoToThe30", [](auto& a) { a.IDAT = 1 << 30; }},
        StageCase{"NcxNcyLargest", [](auto& a) {
                    total_field(a, 0, 1);
                    a.NCX = a.NCY = INT_MAX;
                  }},
        StageCase{"NcxNcyMostNegative", [](auto& a) {
                    total_field(a, 4, 1);
                    a.NCX = a.NCY = INT_MIN;
                  }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ExtremeIntegers, DepthFactorOfAnyDataType) {
  EXPECT_EQ(core::plan_for(2, INT_MIN, 1, 0).depth_factor, 1.0f);
  EXPECT_EQ(core::plan_for(2, INT_MAX, 1, 0).depth_factor, 1.0f);
  EXPECT_EQ(core::plan_for(2, -2, 1, 0).depth_factor, 1.4f);
  EXPECT_EQ(core::plan_for(2, -3, 1, 0).depth_factor, 1.2f);
}

TEST(ExtremeIntegers, TotalFieldSelectorsOutsideTheTableKeepNoChannel) {
  auto a = processable_line();
  total_field(*a, 0, 1);
  a->NCX = a->NCY = INT_MAX;
  auto w = std::make_unique<core::CoreWorkArrays>();
  auto r = a->request();
  ASSERT_EQ(core::CULL_TOTAL_FIELD(r, *w), 0);
  for (int i = 1; i <= a->NSTN; ++i) EXPECT_EQ(a->NCHNLZ(i), 0) << i;
}

// --- Line cap of the reader (fault 6) ----------------------------------------------

// A small valid Z line: six gates, four stations.
std::string z_line_file(const std::string& comment = "Hostile input test line",
                        const std::string& record_tail = "") {
  std::string text = comment + "\nignored\n";
  text += "NTIMMAX=6 ISURV=1 RXAREA=1000 PCERR=5 PERT=0.5 TOL=0.0001 CUTOFF=0.001 ITMAX=20 "
          "SIG_ST=0.01 MINDELTA=0.1 INST=0 NOPULS=1 OFFTIM=0 SHARPEN=0 IDAT=-1 IMODE=2 "
          "IEDIT=1 RON=0.1 ROFF=0.1 TXTURNS=1 RXTURNS=1 NCX=0 NCY=0 OUTPUTFMT=7\n";
  text += "TIMES(ms)= 0.1 0.2 0.4 0.8 1.6 3.2\nWIDTHS(ms)= 0.05 0.1 0.2 0.4 0.8 1.6\n";
  text += "LV1X LV2X LV3X LV4X LV1Y LV2Y LV3Y LV4Y LV1Z LV2Z LV3Z LV4Z RXX RXY RXZ CMP NCH "
          "CH1 CH2 CH3 CH4 CH5 CH6\n";
  for (int s = 1; s <= 4; ++s) {
    text += "1000 1400 1400 1000 2000 2000 2400 2400 0 0 0 0 " + std::to_string(1100 + 50 * s) +
            " 2200 0 Z 6 400 150 50 15 4 1" + (s == 1 ? record_tail : "") + "\n";
  }
  return text;
}

struct CapCase {
  const char* name;
  std::string file;
  const char* where;     // the read error's first line names this
  std::size_t max_read;  // the reader reads no further into the file than this
};

void PrintTo(const CapCase& c, std::ostream* os) { *os << c.name; }

class LineCap : public ::testing::TestWithParam<CapCase> {};

TEST_P(LineCap, LineBeyondTheCapIsAReadErrorNamingTheLine) {
  const CapCase& c = GetParam();
  std::istringstream input(c.file);
  auto line = std::make_unique<frontend::LineData>();
  frontend::test_support::RecordingReport report;
  std::ostringstream out, err;
  std::streambuf* old_out = std::cout.rdbuf(out.rdbuf());
  std::streambuf* old_err = std::cerr.rdbuf(err.rdbuf());
  int status = -1;
  try {
    frontend::READINPUTDATA(input, *line, report);
  } catch (const frontend::RunStopped& s) {
    status = s.exit_status;
  }
  std::cout.rdbuf(old_out);
  std::cerr.rdbuf(old_err);
  EXPECT_EQ(status, frontend::kExitError);
  EXPECT_EQ(err.str().rfind(c.where, 0), 0u) << err.str();
  EXPECT_NE(err.str().find("no line end within 1048576 characters"), std::string::npos)
      << err.str();
  input.clear();
  EXPECT_LE(static_cast<std::size_t>(input.tellg()), c.max_read);
}

constexpr std::size_t kCap = frontend::kMaxRecordLength;

INSTANTIATE_TEST_SUITE_P(
    Fault6, LineCap,
    ::testing::Values(
        CapCase{"CommentLongerThanTheCap", z_line_file(std::string(2 * kCap, 'x')),
                ">>>>> READ ERROR in line 1 of the input file (comment line)", kCap + 2},
        CapCase{"RecordLongerThanTheCap", z_line_file("comment", std::string(2 * kCap, ' ')),
                ">>>>> READ ERROR in line 7 of the input file (data record)",
                z_line_file().size() + kCap},
        // As /dev/zero reads: NUL bytes and no line end.
        CapCase{"NulBytesWithoutLineEnd", std::string(3 * kCap, '\0'),
                ">>>>> READ ERROR in line 1 of the input file (comment line)", kCap + 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LineCap, RecordsUpToTheCapAreRead) {
  for (const std::string end : {"\n", "\r\n", ""}) {
    std::istringstream in(std::string(kCap, '7') + end);
    std::string line;
    EXPECT_EQ(frontend::read_record_checked(in, line), frontend::RecordStatus::Ok);
    EXPECT_EQ(line.size(), kCap);
  }
  std::istringstream over(std::string(kCap + 1, '7') + "\n");
  std::string line;
  EXPECT_EQ(frontend::read_record_checked(over, line), frontend::RecordStatus::TooLong);
  EXPECT_EQ(line.size(), kCap);
  EXPECT_FALSE(frontend::read_record(over, line));
}

// --- Result writer (fault 5) -------------------------------------------------------

bool holds_non_finite_text(const std::string& text) {
  std::string lower = text;
  for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return lower.find("nan") != std::string::npos || lower.find("inf") != std::string::npos;
}

// Two stations whose positions, elevations and results lie at the ends of
// the single-precision range: the distance between them, the elevations and
// the RL column overflow it, and one time is not a number.
std::unique_ptr<frontend::LineData> line_at_the_range_ends() {
  auto L = std::make_unique<frontend::LineData>();
  frontend::ControlParameters& p = L->par;
  p.NTIMMAX = 2;
  p.OUTPUTFMT = 7;
  p.OUTPUTFMTFLAGS = {true, true, true};
  p.ISURV = 1;
  p.IDAT = -1;
  p.IMODE = 2;
  p.DEPTHRL = 1;
  p.NUM_SPLIT = frontend::NUM_SPLIT_UNDEFINED;
  L->NSTN = 2;
  L->LINEDIR = 1;
  L->NCHMAX = 2;
  L->COORDEN(1, 1) = -3.0e38f;
  L->COORDEN(2, 1) = 3.0e38f;
  L->COORDEN(1, 2) = L->COORDEN(2, 2) = 7.0e6f;
  L->RXZ(1) = 300.0f;
  L->RXZ(2) = -FLT_MAX;
  for (int st = 1; st <= 2; ++st) {
    L->MIDPT(st, 1) = L->COORDEN(st, 1);
    L->MIDPT(st, 2) = L->COORDEN(st, 2);
    L->NTOT_OUT(st) = 2;
    for (int k = 1; k <= 2; ++k) {
      L->COND_OUT(st, k) = 10.0f * static_cast<float>(k);
      L->DEP_OUT(st, k) = 1.0e32f * static_cast<float>(k);
      L->TIM_OUT(st, k) = 0.1f * static_cast<float>(k);
    }
  }
  L->TIM_OUT(1, 2) = kNaN;
  return L;
}

TEST(ResultWriter, NoFileHoldsTheTextOfANaNOrAnInfinity) {
  test_support::ScratchDir dir;
  auto L = line_at_the_range_ends();
  const std::string out = dir / "out.xyz";
  ASSERT_TRUE(fortio::open_unit(21, out));
  ASSERT_TRUE(fortio::open_unit(22, out + ".FLA"));
  ASSERT_TRUE(fortio::open_unit(23, out + ".ARR"));
  ASSERT_TRUE(fortio::open_unit(20, out + ".CDI"));
  std::string version = "VArn v5.50c (Mar 2022)";
  version.resize(VERSIONCHAR_LEN, ' ');
  const frontend::OutputContext ctx{.version_text = version,
                                    .USERFILENAME = "LINE1.TXT",
                                    .COMPILEDATECHAR = "Mar  4 2022",
                                    .COMPILETIMECHAR = "16:25:36",
                                    .run_stamp = {"20240131", "235958.125"}};
  {
    frontend::test_support::CoutCapture quiet;
    ASSERT_EQ(frontend::OUTPUTDATA(*L, frontend::plan_for(L->par), ctx), 0);
  }
  fortio::close_all_units();
  for (const std::string name : {"", ".CDI", ".FLA", ".ARR"}) {
    const std::string text = test_support::read_file(out + name);
    ASSERT_FALSE(text.empty()) << name;
    EXPECT_FALSE(holds_non_finite_text(text)) << "out.xyz" << name << ":\n" << text;
  }
  // Station 2's first row of the column file: the distance (6e38 m, beyond
  // the single range) and the RL column (its elevation overflowed) fill
  // their fields with asterisks.
  const auto cdi = test_support::lines_of(test_support::read_file(out + ".CDI"));
  ASSERT_GE(cdi.size(), 4u);
  const std::string& row = cdi[3];
  EXPECT_EQ(row.substr(30, 11), "***********") << row;   // DIST, F11.2
  EXPECT_EQ(row.substr(68, 12), "************") << row;  // RL, F12.2
  // The main file's distance item of station 2: fifteen asterisks where the
  // single-precision value would stand.
  EXPECT_NE(test_support::read_file(out).find("***************"), std::string::npos);
}

// --- Whole program runs (faults 1, 4, 5, 6) ---------------------------------------

struct ProgramRun {
  int exit_status = -1;
  std::string out, err;
  std::string main, cdi, fla, arr;
};

// Runs VARN4_v5 on `input_file` (written into a scratch directory) with no
// console input, a time limit, and the input file's bytes checked
// afterwards: the program must never change its input.
ProgramRun run_program(const test_support::ScratchDir& dir, const std::string& input_file) {
  test_support::write_file(dir / "line.txt", input_file);
  test_support::ProgramCall call;
  call.program = VARN4_V5_PATH;
  call.dir = dir.path();
  call.args = {"line.txt", "out.xyz"};
  call.timeout_seconds = 120;
  call.guarded_files = {"line.txt"};
  const test_support::ProgramRun run = test_support::run_program(call);
  EXPECT_FALSE(run.guarded_file_changed) << "the program changed its input file";
  ProgramRun r;
  r.exit_status = run.exit_status;
  r.out = run.out;
  r.err = run.err;
  r.main = test_support::read_file(dir / "out.xyz");
  r.cdi = test_support::read_file(dir / "out.xyz.CDI");
  r.fla = test_support::read_file(dir / "out.xyz.FLA");
  r.arr = test_support::read_file(dir / "out.xyz.ARR");
  return r;
}

// A moving-loop line of four stations with in-loop receivers over a
// 0.01 S/m halfspace (the model of every station is station 1's), from the
// project's analytic response; `last_receiver_east` places station 4's
// receiver.
std::string moving_loop_file(const std::string& last_receiver_east,
                             const std::string& changes = "") {
  HalfspaceLine h;
  h.ngates = 12;
  h.t_first = 0.05f;
  h.t_last = 5.0f;
  auto a = test_support::make_request_arrays();
  test_support::make_gates(h, *a);
  std::ostringstream s;
  s.precision(9);
  s << "Moving loop line\nignored\n";
  s << "NTIMMAX=12 ISURV=2 RXAREA=1000 PCERR=1 PERT=0.5 TOL=0.0001 CUTOFF=0.000001 ITMAX=50 "
       "SIG_ST=0.01 MINDELTA=0.1 INST=0 NOPULS=1 OFFTIM=0 SHARPEN=0 IDAT=-1 IMODE=2 IEDIT=1 "
       "RON=0 ROFF=0 TXTURNS=1 RXTURNS=1 NCX=0 NCY=0 OUTPUTFMT=7 "
    << changes << "\nTIMES(ms)=";
  for (int k = 1; k <= h.ngates; ++k) s << " " << a->TIMES_INVARN(k);
  s << "\nWIDTHS(ms)=";
  for (int k = 1; k <= h.ngates; ++k) s << " " << a->CHW_IN(k);
  s << "\nLV1X LV2X LV3X LV4X LV1Y LV2Y LV3Y LV4Y LV1Z LV2Z LV3Z LV4Z RXX RXY RXZ CMP NCH";
  for (int k = 1; k <= h.ngates; ++k) s << " CH" << k;
  s << "\n";
  for (int st = 1; st <= 4; ++st) {
    const float x0 = 1000.0f + 50.0f * static_cast<float>(st - 1);
    s << x0 << " " << x0 + h.side << " " << x0 + h.side << " " << x0 << " 2000 2000 "
      << 2000 + h.side << " " << 2000 + h.side << " 0 0 0 0 ";
    if (st == 4) {
      s << last_receiver_east;
    } else {
      s << x0 + h.side / 2;
    }
    s << " " << 2000 + h.side / 2 << " 0 Z " << h.ngates;
    for (int k = 1; k <= h.ngates; ++k) {
      s << " " << test_support::model_value(h, 0.0f, 0.0f, 0.0f, 0.0f, a->TIMES_INVARN(k),
                                            a->CHW_IN(k));
    }
    s << "\n";
  }
  return s.str();
}

struct ProgramCase {
  const char* name;
  int mend;
  std::string file;
  int exit_status;
  const char* on_stdout;  // a line the run writes on standard output ("" : none)
  const char* on_stderr;
};

void PrintTo(const ProgramCase& c, std::ostream* os) { *os << c.name; }

class ProgramRuns : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(ProgramRuns, HostileFilesEndCleanly) {
  const ProgramCase& c = GetParam();
  test_support::ScratchDir dir;
  const ProgramRun r = run_program(dir, c.file);
  EXPECT_EQ(r.exit_status, c.exit_status) << "fault " << c.mend << "\n" << r.out << r.err;
  EXPECT_NE(r.out.find(c.on_stdout), std::string::npos) << r.out;
  EXPECT_NE(r.err.find(c.on_stderr), std::string::npos) << r.err;
  for (const std::string* file : {&r.main, &r.cdi, &r.fla, &r.arr}) {
    EXPECT_FALSE(holds_non_finite_text(*file)) << *file;
  }
}

std::string with_parameter(std::string file, const std::string& from, const std::string& to) {
  file.replace(file.find(from), from.size(), to);
  return file;
}

// Every station's loop with its vertices on one line (x = 1000 m).
std::string line_file_with_flat_loops() {
  std::string file = z_line_file();
  const std::string loop = "1000 1400 1400 1000 ", flat = "1000 1000 1000 1000 ";
  for (std::size_t at = file.find(loop); at != std::string::npos; at = file.find(loop, at)) {
    file.replace(at, loop.size(), flat);
  }
  return file;
}

const std::string kBlocks = " ------------------------------------------------------\n"
                            " >>>>> ERROR - Invalid parameter value on input file\n";

INSTANTIATE_TEST_SUITE_P(
    Faults, ProgramRuns,
    ::testing::Values(
        ProgramCase{"NegativeCutoffWithADecayBelowThePeakFloor", 1,
                    with_parameter(with_parameter(z_line_file(), "CUTOFF=0.001", "CUTOFF=-1e30"),
                                   "Z 6 400 150 50 15 4 1", "Z 6 -1e10 -1e10 -1e10 -1e10 -1e10 -1e10"),
                    1, "       CUTOFF must be 0 or more (a noise level); read as -1.0000000E+30\n",
                    ""},
        ProgramCase{"SlightlyNegativeCutoff", 1,
                    with_parameter(z_line_file(), "CUTOFF=0.001", "CUTOFF=-0.001"), 1,
                    "       CUTOFF must be 0 or more (a noise level); read as -1.0000000E-03\n",
                    ""},
        ProgramCase{"LargestIterationLimit", 4,
                    with_parameter(z_line_file(), "ITMAX=20", "ITMAX=2147483647"), 1,
                    "       ITMAX must be at most 1000; read as  2147483647\n", ""},
        ProgramCase{"LargestPulseCount", 4,
                    with_parameter(z_line_file(), "NOPULS=1", "NOPULS=2147483647"), 1,
                    "       NOPULS must be at most 100; read as  2147483647\n", ""},
        // 3: what the processing refuses, refused when the file is read,
        // with the keyword named.
        ProgramCase{"NoPulse", 3, with_parameter(z_line_file(), "NOPULS=1", "NOPULS=0"), 1,
                    "       NOPULS must be 1 or more; read as           0\n", ""},
        ProgramCase{"UnknownGateRule", 3, with_parameter(z_line_file(), "INST=0", "INST=2"), 1,
                    "       INST must be 0 or 1; read as           2\n", ""},
        ProgramCase{"ZeroReceiverArea", 3, with_parameter(z_line_file(), "RXAREA=1000", "RXAREA=0"),
                    1, "       RXAREA must be other than 0; read as", ""},
        ProgramCase{"ZeroStep", 3, with_parameter(z_line_file(), "PERT=0.5", "PERT=0"), 1,
                    "       PERT must be other than 0; read as", ""},
        ProgramCase{"NegativeStartConductivity", 3,
                    with_parameter(z_line_file(), "SIG_ST=0.01", "SIG_ST=-0.01"), 1,
                    "       SIG_ST must be above 0 (S/m) with IMODE = 2 (below 0 only with"
                    " IMODE 0, 3 or 4); read as",
                    ""},
        ProgramCase{"LoopWithoutArea", 3, line_file_with_flat_loops(), 1,
                    " The transmitter loop of the first reading has no area:\n", ""},
        ProgramCase{"ReceiverFarAlongTheLine", 5, moving_loop_file("1e30"), 0,
                    " Stations processed:", ""},
        ProgramCase{"CommentLongerThanTheCap", 6, z_line_file(std::string(2 * kCap, 'x')), 1, "",
                    ">>>>> READ ERROR in line 1 of the input file (comment line)"}),
    [](const auto& info) { return std::string(info.param.name); });

// The moving-loop line itself gives soundings, and the far receiver's
// distance reaches the column file as asterisks.
TEST(ProgramRuns, FarReceiverKeepsItsSoundingsWithAsterisksForItsDistance) {
  test_support::ScratchDir dir;
  const ProgramRun r = run_program(dir, moving_loop_file("1e30"));
  ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
  int far_rows = 0;
  for (const std::string& row : test_support::lines_of(r.cdi)) {
    if (row.size() > 42 && row.substr(6, 11) == "***********") {  // X, F11.2
      ++far_rows;
      EXPECT_EQ(row.substr(30, 11), "***********") << row;  // DIST, F11.2
    }
  }
  EXPECT_GT(far_rows, 0) << r.cdi;
}

}  // namespace
}  // namespace varn
