// The order and the exits of the processing call, through the C entry point.
#include <gtest/gtest.h>

#include <cstring>

#include "base/internal_error.hpp"
#include "core/core_work.hpp"
#include "core/stage_sequence.hpp"
#include "fortio/numbered_output.hpp"
#include "support/request_fixture.hpp"
#include "support/writer_test_util.hpp"

namespace varn::core {
namespace {

using test_support::make_request_arrays;
using test_support::RequestArrays;

// Two stations under a 200 m loop with a short positive decay.
std::unique_ptr<RequestArrays> small_line() {
  auto a = make_request_arrays();
  a->NSTN = 2;
  a->set_fixed_loop(2, 500.0f, 800.0f, 200.0f);
  a->RXX(1) = 600.0f; a->RXY(1) = 900.0f;
  a->RXX(2) = 650.0f; a->RXY(2) = 900.0f;
  a->NTIMMAX = 4;
  for (int k = 1; k <= 4; ++k) {
    a->TIMES_INVARN(k) = 0.1f * static_cast<float>(k);
    a->CHW_IN(k) = 0.05f;
    for (int i = 1; i <= 2; ++i) a->VZ_DATA(i, k) = 100.0f / static_cast<float>(k * k);
  }
  a->NCHNLZ(1) = a->NCHNLZ(2) = 4;
  return a;
}

TEST(StageSequence, UnknownModeLeavesAfterTheGeometry) {
  auto a = small_line();
  a->IMODE = 7;
  a->NTOT_OUT(1) = 55;
  a->COND_OUT(1, 1) = 3.0f;
  a->call_varn_dll();
  EXPECT_EQ(a->IERR, 12);
  EXPECT_EQ(a->COORDEN(2, 1), 650.0f);
  EXPECT_FLOAT_EQ(a->MIDPT(2, 1), (600.0f + 650.0f) * 0.5f);
  EXPECT_EQ(a->NTOT_OUT(1), 0);      // results are reset on entry
  EXPECT_EQ(a->COND_OUT(1, 1), 0.0f);
  EXPECT_EQ(a->NCHNLZ(1), 4);        // no culling ran
}

TEST(StageSequence, ModesWithoutEstimationStillSucceed) {
  // IMODE -2 is culled like 2, gets curves and critical times, and has no
  // estimation; 0 with IDAT 1 culls the three components and estimates
  // nothing.
  for (auto [imode, idat] : {std::pair{-2, -1}, std::pair{0, 1}}) {
    auto a = small_line();
    a->IMODE = imode;
    a->IDAT = idat;
    a->NCHNLX(1) = a->NCHNLX(2) = 4;
    a->NCHNLY(1) = a->NCHNLY(2) = 4;
    a->call_varn_dll();
    EXPECT_EQ(a->IERR, 0) << "IMODE " << imode;
    EXPECT_EQ(a->NTOT_OUT(1), 0);
    EXPECT_EQ(a->NTOT_OUT(2), 0);
  }
}

TEST(StageSequence, UtemComesBackAsModeTwo) {
  auto a = small_line();
  a->IMODE = 5;
  a->IDAT = 2;
  a->call_varn_dll();
  EXPECT_EQ(a->IMODE, 2);
}

TEST(StageSequence, InfinitemAuxiliaryVectorHoldsOffsetsAndExtents) {
  auto a = small_line();
  a->IMODE = 4;
  a->IDAT = -2;
  a->XOFF = 50.0f;
  a->YOFF = 0.0f;
  a->NCHNLX(1) = a->NCHNLX(2) = 4;
  a->NCHNLY(1) = a->NCHNLY(2) = 4;
  a->call_varn_dll();
  EXPECT_EQ(a->AUXVEC(1), 50.0f);
  EXPECT_EQ(a->AUXVEC(2), 0.0f);
  EXPECT_EQ(a->AUXVEC(3), 200.0f);
  EXPECT_EQ(a->AUXVEC(4), 200.0f);
}

TEST(StageSequence, ZeroValuesComeBackAsZeroData) {
  auto a = small_line();
  a->IMODE = -2;
  a->VZ_DATA(1, 3) = 0.0f;
  a->CUTOFF = 1.0e-7f;
  a->call_varn_dll();
  EXPECT_EQ(a->VZ_DATA(1, 3), ZERO_DATA);
  // With a CUTOFF above ZERO_DATA the zero ends the decay there.
  auto b = small_line();
  b->IMODE = -2;
  b->VZ_DATA(1, 3) = 0.0f;
  b->CUTOFF = 1.0e-5f;
  b->call_varn_dll();
  EXPECT_EQ(b->NCHNLZ(1), 2);
  EXPECT_EQ(b->NCHNLZ(2), 4);
}

TEST(StageSequence, InlineModesKeepACopyAndReturnZeroData) {
  auto a = small_line();
  a->IMODE = 1;
  a->VZ_DATA(1000, 200) = 7.0f;
  a->call_varn_dll();
  EXPECT_EQ(a->VZ_DATA(1, 1), ZERO_DATA);
  EXPECT_EQ(a->VZ_DATA(1000, 200), ZERO_DATA);
  EXPECT_EQ(core_work().QUASIBZ_DATA(1, 1), 100.0f);
  EXPECT_EQ(core_work().QUASIBZ_DATA(1000, 200), 7.0f);
}

TEST(StageSequence, CoincidentLoopKeepsTheCallersCriticalTimes) {
  auto a = small_line();
  a->ISURV = 4;
  a->CRIT_TAU(1, 2) = 1.25f;
  a->CRIT_TAU(2, 3) = -2.5f;
  a->call_varn_dll();
  EXPECT_EQ(a->CRIT_TAU(1, 2), 1.25f);
  EXPECT_EQ(a->CRIT_TAU(2, 3), -2.5f);
}

TEST(StageSequence, InvalidSharpeningSelectorFailsAfterEditing) {
  for (int isharp : {3, 12, 99}) {
    auto a = small_line();
    a->IMODE = -2;
    a->ISHARP = isharp;
    a->call_varn_dll();
    EXPECT_EQ(a->IERR, 20) << "ISHARP " << isharp;
  }
  auto b = small_line();
  b->IMODE = -2;
  b->ISHARP = -4;  // zero or negative: no sharpening
  b->call_varn_dll();
  EXPECT_EQ(b->IERR, 0);
}

TEST(StageSequence, TotalFieldCountMismatchIsMissingData) {
  auto a = small_line();
  a->IMODE = 0;
  a->IDAT = -1;
  a->NCX = 1;
  a->NCY = 1;
  a->NCHNLX(1) = 4; a->NCHNLY(1) = 3;
  a->NCHNLX(2) = 4; a->NCHNLY(2) = 4;
  a->call_varn_dll();
  EXPECT_EQ(a->IERR, 13);
  EXPECT_EQ(std::memcmp(a->ERRORSTRING, "MISSING DATA - no. of channels", 30), 0);
}

// An internal failure inside a stage must not escape into a C caller: the
// shell turns it into the table's "unknown error", and what the failure
// knows (its text, and where an InternalError was raised) is traced on
// unit 922 (fort.922 in the working directory).
TEST(StageSequence, InternalFailureComesBackAsUnknownError) {
  struct ObserverReset {
    ~ObserverReset() { set_stage_observer(nullptr); }
  } reset;
  const StageObserver throwers[] = {
      [](Stage s) {
        if (s == Stage::Culling) throw InternalError("forced in a test");
      },
      [](Stage s) {
        if (s == Stage::Editing) throw 42;  // not even an exception class
      },
  };
  for (const StageObserver observer : throwers) {
    set_stage_observer(observer);
    auto a = small_line();
    a->call_varn_dll();
    EXPECT_EQ(a->IERR, 22);
    EXPECT_EQ(std::memcmp(a->ERRORSTRING, "UNKNOWN ERROR - An unknown error was returned.", 46), 0);
  }
  const std::string trace = test_support::read_file("fort.922");
  EXPECT_NE(trace.find("internal error at "), std::string::npos) << trace;
  EXPECT_NE(trace.find("test_stage_sequence.cpp:"), std::string::npos) << trace;
  EXPECT_NE(trace.find("forced in a test"), std::string::npos) << trace;
  EXPECT_NE(trace.find("failure of unknown kind"), std::string::npos) << trace;
  set_stage_observer(nullptr);
  auto a = small_line();
  a->IMODE = -2;
  a->call_varn_dll();
  EXPECT_EQ(a->IERR, 0);
}

// The sequence can be stopped after a named stage, with the results of the
// stages before it in place.
TEST(StageSequence, StopsAfterTheNamedStage) {
  auto a = small_line();
  a->CUTOFF = 1.0f;  // culls station 1 to the channels above 1.0
  a->VZ_DATA(1, 3) = 0.5f;
  auto r = a->request();
  const CallState s = run_stages(r, core_work(), Stage::Culling);
  EXPECT_EQ(a->IERR, 0);
  EXPECT_EQ(a->NCHNLZ(1), 2);  // culled
  EXPECT_EQ(a->COORDEN(2, 1), 650.0f);
  EXPECT_EQ(s.plan.estimator, Estimator::ZDecay);
  EXPECT_FLOAT_EQ(s.g.XLEN, 200.0f);
  for (int k = 1; k <= 3; ++k) EXPECT_EQ(a->CRIT_TAU(1, k), 0.0f);  // curves did not run
}

}  // namespace
}  // namespace varn::core
