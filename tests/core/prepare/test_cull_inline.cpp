// Culling of the in-line modes: only null channels go; in-line data change
// sign and may sink below the noise level without ending the decay.
#include <gtest/gtest.h>

#include <vector>

#include "base/errorstringlist.hpp"
#include "core/core_work.hpp"
#include "core/prepare/cull.hpp"
#include "core/stage_sequence.hpp"
#include "support/request_fixture.hpp"

namespace varn::core {
namespace {

using test_support::make_request_arrays;
using test_support::RequestArrays;

constexpr float N = NULL_REAL;

struct Line {
  std::unique_ptr<RequestArrays> a = make_request_arrays();
  std::unique_ptr<CoreWorkArrays> w = std::make_unique<CoreWorkArrays>();
  explicit Line(int imode) {
    a->IMODE = imode;
    a->CUTOFF = 0.5f;
    for (int k = 1; k <= MAX_CHANNELS; ++k) {
      a->TIMES_INVARN(k) = 0.1f * static_cast<float>(k);
      a->CHW_IN(k) = 0.01f * static_cast<float>(k);
    }
    w->ICRIT.fill(ICRIT_NONE);
  }
  // In-line values of station i: the in-line copy (IMODE 1, 12) or X (21).
  void set_inline(int i, const std::vector<float>& v) {
    a->NSTN = std::max(a->NSTN, i);
    for (std::size_t k = 0; k < v.size(); ++k) {
      const int j = static_cast<int>(k) + 1;
      if (a->IMODE == 21) {
        a->VX_DATA(i, j) = v[k];
      } else {
        w->QUASIBZ_DATA(i, j) = v[k];
      }
    }
    a->NCHNLZ(i) = static_cast<int>(v.size());
    a->NCHNLX(i) = static_cast<int>(v.size());
  }
  int cull() {
    auto r = a->request();
    return CULL_INLINE(r, *w, plan_for(a->IMODE, a->IDAT, a->ISURV, 0).fit.with_z);
  }
};

// Sign changes, values below CUTOFF and a rise after a peak all stay; null
// channels go and the rest are packed with their times and widths.
TEST(CullInline, OnlyNullChannelsGo) {
  for (int imode : {1, 12}) {
    Line l(imode);
    l.set_inline(1, {5.0f, -2.0f, N, 0.01f, 0.3f, -9999998.6f, 0.0f, 4.0f});
    l.w->QUASIBZ_DATA(1, 9) = 77.0f;  // beyond the count: cleared
    ASSERT_EQ(l.cull(), 0);
    const std::vector<float> kept = {5.0f, -2.0f, 0.01f, 0.3f, 0.0f, 4.0f};
    const std::vector<int> from = {1, 2, 4, 5, 7, 8};
    ASSERT_EQ(l.a->NCHNLZ(1), 6) << imode;
    for (int j = 1; j <= 6; ++j) {
      EXPECT_EQ(l.w->QUASIBZ_DATA(1, j), kept[j - 1]) << imode << " " << j;
      EXPECT_FLOAT_EQ(l.w->TIMES(1, j), 0.1f * static_cast<float>(from[j - 1])) << j;
      EXPECT_FLOAT_EQ(l.w->CHW(1, j), 0.01f * static_cast<float>(from[j - 1])) << j;
    }
    for (int j = 7; j <= 9; ++j) EXPECT_EQ(l.w->QUASIBZ_DATA(1, j), 0.0f) << j;
    EXPECT_EQ(l.w->ICRIT(1, 2), ICRIT_NONE);
    EXPECT_EQ(l.w->ICRIT(1, 3), ICRIT_NONE);
  }
}

// IMODE 21: X and Z together; a channel goes when either is null; the
// in-line copy is the culled X data and nothing else.
TEST(CullInline, InLineWithZCullsBothAndCopiesX) {
  Line l(21);
  l.w->QUASIBZ_DATA.fill(123.0f);  // an earlier call's copy
  l.set_inline(1, {1.0f, 2.0f, N, 4.0f, -5.0f});
  const float z[] = {10.0f, N, 30.0f, 40.0f, 50.0f};
  for (int k = 1; k <= 5; ++k) l.a->VZ_DATA(1, k) = z[k - 1];
  ASSERT_EQ(l.cull(), 0);
  ASSERT_EQ(l.a->NCHNLZ(1), 3);
  EXPECT_EQ(l.a->NCHNLX(1), 3);
  const float x_kept[] = {1.0f, 4.0f, -5.0f}, z_kept[] = {10.0f, 40.0f, 50.0f};
  for (int j = 1; j <= 3; ++j) {
    EXPECT_EQ(l.a->VX_DATA(1, j), x_kept[j - 1]) << j;
    EXPECT_EQ(l.w->QUASIBZ_DATA(1, j), x_kept[j - 1]) << j;
    EXPECT_EQ(l.a->VZ_DATA(1, j), z_kept[j - 1]) << j;
  }
  EXPECT_FLOAT_EQ(l.w->TIMES(1, 3), 0.5f);
  for (int j = 4; j <= 5; ++j) {
    EXPECT_EQ(l.a->VX_DATA(1, j), 0.0f);
    EXPECT_EQ(l.a->VZ_DATA(1, j), 0.0f);
  }
  EXPECT_EQ(l.w->QUASIBZ_DATA(1, 4), 0.0f);
  EXPECT_EQ(l.w->QUASIBZ_DATA(2, 1), 0.0f);
  EXPECT_EQ(l.w->QUASIBZ_DATA(MAX_STATIONS, MAX_CHANNELS), 0.0f);
}

TEST(CullInline, InLineWithZNeedsEqualChannelCounts) {
  Line l(21);
  l.set_inline(1, {1.0f, 2.0f, 3.0f});
  l.set_inline(2, {1.0f, 2.0f, 3.0f});
  l.a->NCHNLX(2) = 2;
  l.w->QUASIBZ_DATA(1, 1) = 9.0f;
  EXPECT_EQ(l.cull(), IERR_MISSING_DATA);
  // Nothing changed.
  EXPECT_EQ(l.a->NCHNLZ(1), 3);
  EXPECT_EQ(l.w->QUASIBZ_DATA(1, 1), 9.0f);
  EXPECT_EQ(l.w->TIMES(1, 1), 0.0f);
}

// Through the entry point: IMODE 1 keeps an in-line value of exactly 0 as it
// was passed, and every kept channel has a time.
TEST(CullInline, EntryPointCullsTheInLineValuesAsPassed) {
  auto a = make_request_arrays();
  a->IMODE = 1;
  a->NSTN = 1;
  a->NCHNLZ(1) = 4;
  a->CUTOFF = 1.0f;
  for (int k = 1; k <= 4; ++k) {
    a->TIMES_INVARN(k) = static_cast<float>(k);
    a->CHW_IN(k) = 0.5f;
  }
  const float v[] = {3.0f, 0.0f, N, -2.0f};
  for (int k = 1; k <= 4; ++k) a->VZ_DATA(1, k) = v[k - 1];
  a->TXX(1, 2) = a->TXX(1, 3) = 100.0f;
  a->TXY(1, 3) = a->TXY(1, 4) = 100.0f;
  auto w = std::make_unique<CoreWorkArrays>();
  auto r = a->request();
  run_stages(r, *w, Stage::Culling);
  ASSERT_EQ(a->IERR, 0);
  EXPECT_EQ(a->NCHNLZ(1), 3);
  EXPECT_EQ(w->QUASIBZ_DATA(1, 2), 0.0f);
  EXPECT_EQ(w->QUASIBZ_DATA(1, 3), -2.0f);
  EXPECT_EQ(w->TIMES(1, 3), 4.0f);
  for (int k = 1; k <= 4; ++k) EXPECT_EQ(a->VZ_DATA(1, k), ZERO_DATA) << k;
}

}  // namespace
}  // namespace varn::core
