// The in-loop B-field and quasi-B estimators on small fixtures: the survey
// check of the in-loop B-field estimator, and the start search of the quasi-B
// estimator near each of its ends.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "base/errorstringlist.hpp"
#include "core/estimate/get_con2b.hpp"
#include "core/estimate/get_con2qb.hpp"
#include "core/model/station_model.hpp"
#include "support/stage_runner.hpp"
#include "support/synthetic_line.hpp"

namespace varn::core {
namespace {

using test_support::HalfspaceLine;
using test_support::RequestArrays;

struct Prepared {
  std::unique_ptr<RequestArrays> a = test_support::make_request_arrays();
  std::unique_ptr<CoreWorkArrays> w = std::make_unique<CoreWorkArrays>();
  LineGeometry g;
  CallScalars cs;
};

// A line run up to the estimation with its own work arrays.
std::unique_ptr<Prepared> prepared_line(int IMODE, int IDAT, int ISURV, int nstn) {
  auto p = std::make_unique<Prepared>();
  HalfspaceLine h;
  h.rx_east = {0.0f};
  h.rx_north = {0.0f};
  h.IDAT = IDAT;
  h.IMODE = IMODE;
  if (ISURV == 1) {
    h.rx_east.assign(static_cast<std::size_t>(nstn), 0.0f);
    h.rx_north.assign(static_cast<std::size_t>(nstn), 0.0f);
    test_support::fill_fixed_loop_line(h, *p->a);
  } else {
    test_support::fill_moving_loop_line(h, nstn, 50.0f, ISURV, *p->a);
  }
  p->a->CUTOFF = 1.0e-9f;
  EXPECT_EQ(test_support::run_estimation_stages(*p->a, *p->w, p->g, p->cs), 0);
  return p;
}

bool all_zero(const CoreWorkArrays& w) {
  for (float v : w.SIG1.a) if (v != 0.0f) return false;
  for (float v : w.SIG2.a) if (v != 0.0f) return false;
  for (int v : w.IFLAG.a) if (v != 0) return false;
  return true;
}

TEST(GetCon2B, OnlyMovingLoopsWithAnInLoopReceiver) {
  auto p = prepared_line(2, -2, 2, 3);
  for (int isurv : {1, 3, 4, 5, 0, -2}) {
    auto r = p->a->request();
    r.ISURV = isurv;
    p->w->IFLAG.fill(7);  // whatever was there before
    EXPECT_EQ(GET_CON2B(r, *p->w, p->g, p->cs), IERR_GET_CON2B) << "ISURV " << isurv;
    EXPECT_TRUE(all_zero(*p->w)) << "ISURV " << isurv;
    r.NSTN = 0;  // no station reached: no error
    EXPECT_EQ(GET_CON2B(r, *p->w, p->g, p->cs), 0) << "ISURV " << isurv;
  }
  EXPECT_EQ(std::string(ERRORSTRINGLIST(IERR_GET_CON2B)).substr(0, 70),
            std::string("subroutine get_con2B - This routine configured for B-field in-loop TEM only.")
                .substr(0, 70));
}

TEST(GetCon2B, ValuesBelowTheNoiseLevelAndNegativeValuesGiveNoEstimate) {
  auto p = prepared_line(2, -2, 2, 1);
  auto r = p->a->request();
  const float true_sigma = 0.01f;
  r.CUTOFF = p->a->VZ_DATA(1, 20);  // channels from 21 on are below it
  p->a->VZ_DATA(1, 5) = -p->a->VZ_DATA(1, 5);
  ASSERT_EQ(GET_CON2B(r, *p->w, p->g, p->cs), 0);
  for (int j = 1; j <= r.NCHNLZ(1); ++j) {
    const bool usable = j != 5 && j <= 20;
    EXPECT_EQ(p->w->IFLAG(1, j, 1), usable ? 1 : 0) << j;
    EXPECT_EQ(p->w->IFLAG(1, j, 2), 0) << j;
    if (usable) {
      EXPECT_NEAR(p->w->SIG1(1, j, 1), true_sigma, 5.0e-5f) << j;
    } else {
      EXPECT_EQ(p->w->SIG1(1, j, 1), 0.0f) << j;
    }
    EXPECT_EQ(p->w->SIG1(1, j, 2), 0.0f) << j;  // tau is not written
  }
}

// The start search, on a receiver at the loop centre that the fixture
// declares outside the loop (length scale 100 m): the modelled quasi-B is then
// positive at every conductivity, and an observed negative quasi-B never
// agrees with it.
class StartSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    p = prepared_line(22, -1, 1, 1);
    w().INLOOP(1) = 0;
    w().OFF(1) = kOff;
    w().ICRIT(1, 2) = ICRIT_NONE;
    a().CRIT_TAU(1, 3) = -99999.0f;  // no "between the critical taus" flag
    a().NCHNLZ(1) = 1;
    a().SIG_ST = 0.01f;
    // A channel whose tau at SIG_ST is 1.0.
    w().TIMES(1, 1) = static_cast<float>(10.0 * 0.01 * kMu0Single * kOff * kOff * 1000.0);
  }
  RequestArrays& a() { return *p->a; }
  CoreWorkArrays& w() { return *p->w; }
  // Runs the estimator on the one channel; returns its flag and start tau.
  int run(float VOBS, float QBOBS, float C2, float& tau) {
    a().VZ_DATA(1, 1) = VOBS;
    w().QUASIBZ_DATA(1, 1) = QBOBS;
    a().CRIT_TAU(1, 2) = C2;
    auto r = a().request();
    EXPECT_EQ(GET_CON2QB(r, w(), p->g, p->cs), 0);
    tau = w().SIG1(1, 1, 2);
    return w().IFLAG(1, 1, 1);
  }
  static constexpr float kOff = 100.0f;
  std::unique_ptr<Prepared> p;
};

TEST_F(StartSearch, TowardsTheSecondCriticalTauStopsBeforePassingIt) {
  float tau = 0.0f;
  // Positive Z after C2 = 0.55: steps of 0.1 down from 1.0; the step to 0.5
  // would pass C2, so the last evaluation is at 0.6.
  EXPECT_EQ(run(1.0f, -1.0f, 0.55f, tau), kFlagStartFailed);
  EXPECT_NEAR(tau, 0.6f, 1.0e-4f);
  // Started at C2's far side, one step short of it: one evaluation.
  EXPECT_EQ(run(1.0f, -1.0f, 0.95f, tau), kFlagStartFailed);
  EXPECT_NEAR(tau, 1.0f, 1.0e-4f);
}

TEST_F(StartSearch, AwayFromTheSecondCriticalTauStopsAfterTenRetries) {
  float tau = 0.0f;
  // Negative Z before C2 = 3: 11 evaluations, 1.0 down to 0.0.
  EXPECT_EQ(run(-1.0f, -1.0f, 3.0f, tau), kFlagStartFailed);
  EXPECT_NEAR(tau, 0.0f, 1.0e-4f);
}

TEST_F(StartSearch, AcceptsAtOnceWhenTheObservedQuasiBIsZeroOrTheSignsAgree) {
  float tau = 0.0f;
  for (float qb : {0.0f, 1.0f}) {
    EXPECT_NE(run(1.0f, qb, 0.55f, tau), kFlagStartFailed) << qb;
    EXPECT_NE(w().SIG1(1, 1, 3), -1.0e33f) << "the channel is fitted";
  }
}

// Critical taus from a library caller can lie anywhere: the search ends.
TEST_F(StartSearch, EndsWhateverTheCriticalTau) {
  float tau = 0.0f;
  // Far below: the start conductivity reaches its 10 S/m ceiling and every
  // further step would repeat the last evaluation.
  EXPECT_EQ(run(1.0f, -1.0f, -1.0e30f, tau), kFlagStartFailed);
  EXPECT_EQ(w().SIG1(1, 1, 1), 10.0f);
  // Far above: moving away, ten retries.
  EXPECT_EQ(run(-1.0f, -1.0f, 1.0e30f, tau), kFlagStartFailed);
  // Not a number: no rule applies, the start is accepted.
  EXPECT_NE(run(1.0f, -1.0f, std::nanf(""), tau), kFlagStartFailed);
}

TEST(GetCon2QB, CoincidentAndCentralLoopsAreRefused) {
  auto p = prepared_line(22, -1, 1, 2);
  for (int isurv : {4, 5}) {
    auto r = p->a->request();
    r.ISURV = isurv;
    EXPECT_EQ(GET_CON2QB(r, *p->w, p->g, p->cs), IERR_ISURV_INVALID);
    EXPECT_TRUE(all_zero(*p->w));
    r.NSTN = 0;
    EXPECT_EQ(GET_CON2QB(r, *p->w, p->g, p->cs), 0);
  }
}

// A data error of 0 (PCERR 0, CUTOFF 0) asks for an exact match: no residual
// is divided by it, and the fit ends on its step tolerance at the solution
// (stalled), unless the model meets the datum exactly (fitted).
TEST(GetCon2QB, ZeroDataErrorGivesFiniteFittedValues) {
  for (int imode : {20, 22}) {
    auto p = prepared_line(imode, -1, 1, 1);
    auto r = p->a->request();
    r.PCERR = 0.0f;
    r.CUTOFF = 0.0f;
    p->cs.PCERR_IN = 0.0f;
    ASSERT_EQ(GET_CON2QB(r, *p->w, p->g, p->cs), 0);
    for (int j = 1; j <= r.NCHNLZ(1); ++j) {
      for (int plane = 1; plane <= 4; ++plane) {
        EXPECT_TRUE(std::isfinite(p->w->SIG1(1, j, plane))) << j;
        EXPECT_TRUE(std::isfinite(p->w->SIG2(1, j, plane))) << j;
      }
      const int flag = p->w->IFLAG(1, j, 1);
      EXPECT_TRUE(flag == kFlagFitted || flag == kFlagStalled)
          << "IMODE " << imode << " channel " << j << " flag " << flag;
      EXPECT_NEAR(p->w->SIG1(1, j, 1), 0.01f, 1.0e-4f) << "IMODE " << imode << " channel " << j;
    }
  }
}

// IMODE 0 passes: ITMAX 0 or below makes one pass and ends.
TEST(GetCon2QB, IterationLimitOfZeroOrLessMakesOnePass) {
  for (int itmax : {0, -5}) {
    auto p = prepared_line(22, -1, 1, 1);
    auto r = p->a->request();
    r.ITMAX = itmax;
    r.SIG_ST = 0.05f;
    ASSERT_EQ(GET_CON2QB(r, *p->w, p->g, p->cs), 0);
    // One step of at most PERT (0.5) from 0.05: no channel reaches 0.01.
    EXPECT_GE(p->w->SIG1(1, 10, 1), 0.025f - 1.0e-6f);
  }
}

}  // namespace
}  // namespace varn::core
