#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

#include "core/edit/calc_depth5.hpp"
#include "support/edit_fixture.hpp"
#include "core/edit/edit_sig3.hpp"
#include "core/edit/edit_simple.hpp"
#include "core/model/char_curves.hpp"

namespace varn::core {
namespace {

using test_support::EditLine;
using Points = std::vector<std::pair<float, float>>;

// Sets channel k of station 1: time, and branch b's conductivity, tau and
// the two estimator signs (planes 3, 4), with its fit flag.
void set_branch(EditLine& L, int k, int b, float sigma, float tau, float p3, float p4, int flag = 1) {
  auto& SIG = (b == 1) ? L.w->SIG1 : L.w->SIG2;
  SIG(1, k, 1) = sigma;
  SIG(1, k, 2) = tau;
  SIG(1, k, 3) = p3;
  SIG(1, k, 4) = p4;
  L.w->IFLAG(1, k, b) = flag;
}

Points edited(const EditLine& L, int i = 1) {
  Points p;
  for (int k = 1; k <= L.w->NEDIT(i); ++k)
    p.emplace_back(L.w->EDITED_SIGS(i, k, 1), L.w->EDITED_SIGS(i, k, 2));
  return p;
}

// Depth of one point (t, s) with depth factor 1 on the fixture loop.
float base_depth(float t, float s) {
  static EditLine L;  // one line for every call of the tests
  L.set_edited(1, {{t, s}});
  CALC_DEPTH5(L.r, *L.w, L.g, 1.0f);
  return L.r.DEP_OUT(1, 1);
}

// ---------------------------------------------------------------------------
// Candidate gather.

TEST(GatherCandidates, BothBranchesOfEveryChannelWhereBothFitted) {
  EditLine L;
  const float signs[][2] = {{1, 1}, {1, -1}, {-1, -1}, {-1, 1}, {0, 1}, {1, 0}};
  for (int k = 1; k <= 6; ++k) {
    L.w->TIMES(1, k) = 0.1f * static_cast<float>(k);
    set_branch(L, k, 1, 0.01f * static_cast<float>(k), -1.0f + 0.1f * static_cast<float>(k),
               signs[k - 1][0], signs[k - 1][1]);
    set_branch(L, k, 2, 0.02f * static_cast<float>(k), 1.0f, -signs[k - 1][0], -signs[k - 1][1]);
  }
  L.w->IFLAG(1, 2, 2) = 0;  // one branch only: no entry
  auto list = std::make_unique<CandidateList>();
  gather_candidates(*L.w, 1, 6, {}, *list);
  ASSERT_EQ(list->NP, 10);
  const int codes[] = {1, 3, 3, 1, 4, 2, 0, 0, 0, 0};  // channels 1, 3, 4, 5, 6
  const int channel[] = {1, 1, 3, 3, 4, 4, 5, 5, 6, 6};
  for (int n = 1; n <= 10; ++n) {
    const int k = channel[n - 1];
    const bool first = n % 2 == 1;
    EXPECT_EQ(list->IWHERE(n), codes[n - 1]) << n;
    EXPECT_EQ(list->TX(n), L.w->TIMES(1, k)) << n;
    EXPECT_EQ(list->FSIG(n), first ? L.w->SIG1(1, k, 1) : L.w->SIG2(1, k, 1)) << n;
    EXPECT_EQ(list->TAUX(n), first ? L.w->SIG1(1, k, 2) : 1.0f) << n;
    EXPECT_EQ(list->WEIGHT(n), std::fabs(L.w->SIG1(1, k, 2) - 1.0f)) << n;
  }
  EXPECT_EQ(list->FSIG(11), -99999.0f);

  // The same channels from an estimator of one solution per channel: the
  // same entries, and a weight that passes any MINDELTA.
  auto one = std::make_unique<CandidateList>();
  gather_candidates(*L.w, 1, 6, {.one_solution = true}, *one);
  ASSERT_EQ(one->NP, 10);
  for (int n = 1; n <= 10; ++n) {
    EXPECT_EQ(one->IWHERE(n), list->IWHERE(n)) << n;
    EXPECT_EQ(one->TX(n), list->TX(n)) << n;
    EXPECT_EQ(one->FSIG(n), list->FSIG(n)) << n;
    EXPECT_EQ(one->TAUX(n), list->TAUX(n)) << n;
    EXPECT_EQ(one->WEIGHT(n), kNoSecondBranch) << n;
    EXPECT_TRUE(one->WEIGHT(n) >= 1.0e30f) << n;
  }
}

// A station without critical times: each channel's second branch started on
// its first and confirmed it, so the two lie at one conductivity.  Its
// weight is the separation of the datum's two roots on the station's
// curves: twice the distance to the nearest turning point (a zero of the
// derivative curve) that the response reaches without changing sign.
// Curves here: the derivative |tau| - 1.025 turns at tau -1.025 and 1.025,
// linear about each zero; the response changes sign at tau 2.0125.
void set_curves(EditLine& L, int i) {
  fill_tau_grid(*L.w);
  for (int j = 1; j <= N_TAU; ++j) {
    const float tau = L.w->TAU(j);
    L.w->CHARS(i, j, 1) = 2.0125f - tau;
    L.w->CHARS(i, j, 2) = std::fabs(tau) - 1.025f;
  }
}

TEST(GatherCandidates, CoincidentBranchesAreWeighedByTheDatumsSecondRoot) {
  EditLine L;
  set_curves(L, 1);
  struct Case {
    float tau1, tau2;  // tau2 != tau1: two fitted roots
    float weight;
  };
  const Case cases[] = {
      {-0.5f, -0.5f, 2.0f * 0.525f},  // the nearer turning point lies 0.525 below
      {-0.9f, -0.9f, 2.0f * 0.125f},  // near one: a second root close by
      {-1.0f, -1.0f, 2.0f * 0.025f},  // at one: below a MINDELTA of 0.1
      {0.5f, 0.5f, 2.0f * 0.525f},    // the nearer turning point lies 0.525 above
      {3.0f, 3.0f, kNoSecondBranch},  // both beyond the response's sign change
      {-0.5f, -2.0f, 1.5f},           // two fitted roots: their own distance
  };
  const int n = static_cast<int>(std::size(cases));
  for (int k = 1; k <= n; ++k) {
    const Case& c = cases[k - 1];
    L.w->TIMES(1, k) = static_cast<float>(k);
    set_branch(L, k, 1, 0.01f, c.tau1, 1.0f, 1.0f);
    set_branch(L, k, 2, c.tau2 == c.tau1 ? 0.01f : 0.02f, c.tau2, 1.0f, 1.0f);
  }
  // Station 2 of a moving loop shares station 1's curves.
  L.w->IXREF(2) = 1;
  for (int k = 1; k <= n; ++k) {
    for (int p = 1; p <= 4; ++p) {
      L.w->SIG1(2, k, p) = L.w->SIG1(1, k, p);
      L.w->SIG2(2, k, p) = L.w->SIG2(1, k, p);
    }
    L.w->IFLAG(2, k, 1) = L.w->IFLAG(2, k, 2) = 1;
    L.w->TIMES(2, k) = L.w->TIMES(1, k);
  }
  for (int i : {1, 2}) {
    auto list = std::make_unique<CandidateList>();
    gather_candidates(*L.w, i, n, {}, *list);
    ASSERT_EQ(list->NP, 2 * n);
    for (int k = 1; k <= n; ++k) {
      const float want = cases[k - 1].weight;
      for (int e : {2 * k - 1, 2 * k}) {
        if (want == kNoSecondBranch) {
          EXPECT_EQ(list->WEIGHT(e), kNoSecondBranch) << "station " << i << " channel " << k;
        } else {
          EXPECT_NEAR(list->WEIGHT(e), want, 1.0e-5f) << "station " << i << " channel " << k;
        }
      }
    }
  }
  // Curves of magnitudes (log10) show no turning point: the branches weigh
  // their own distance of 0.
  auto magnitudes = std::make_unique<CandidateList>();
  gather_candidates(*L.w, 1, n, {.signed_curves = false}, *magnitudes);
  EXPECT_EQ(magnitudes->WEIGHT(1), 0.0f);
  EXPECT_EQ(magnitudes->WEIGHT(11), 1.5f);
}

// ---------------------------------------------------------------------------
// Dispatch: one station, four channels; branch 1 (0.1 S/m, code 1) rises
// from tau -2, branch 2 (0.01 S/m, code 3) from tau 1.  CRIT_TAU(1,3) = 0
// lies between them (the central-loop editor takes branch 2); C2 = 5 lies
// above both (the merge settles its first pair against the absent
// CRIT_SIG(1,2) = -99999, which is nearer the smaller conductivity, and
// keeps branch 2 from then on; the last point of each code group goes).

void dispatch_station(EditLine& L) {
  const float times[] = {0.01f, 0.1f, 1.0f, 10.0f};
  L.r.NCHNLZ(1) = 4;
  L.r.CRIT_TAU(1, 1) = NO_CRIT;
  L.r.CRIT_TAU(1, 2) = 5.0f;
  L.r.CRIT_TAU(1, 3) = 0.0f;
  for (int k = 1; k <= 4; ++k) {
    L.w->TIMES(1, k) = times[k - 1];
    set_branch(L, k, 1, 0.1f, -2.0f + 0.5f * static_cast<float>(k - 1), 1.0f, 1.0f);
    set_branch(L, k, 2, 0.01f, 1.0f + 0.5f * static_cast<float>(k - 1), -1.0f, -1.0f);
  }
}

struct DispatchCase {
  const char* name;
  int ISURV, IMODE, IDAT;
  int points;
  float sigma;  // S/m of every point
  float F;      // depth factor
};

const DispatchCase kDispatch[] = {
    {"isurv4_bfield_first_branch_type1", 4, 2, 2, 4, 0.1f, 1.0f},
    {"odd_mode", 1, 21, -1, 4, 0.1f, 1.0f},
    {"odd_negative_mode", 2, -1, 2, 4, 0.1f, 1.0f},
    {"central_loop", 5, 2, -1, 4, 0.01f, 1.0f},
    {"central_loop_quasib_mode", 5, 20, -1, 4, 0.01f, 1.2f},
    {"bfield_isurv2", 2, 2, 2, 4, 0.1f, 1.4f},
    {"bfield_isurv1", 1, 2, -2, 4, 0.1f, 1.4f},
    {"bfield_isurv3", 3, 2, 2, 4, 0.1f, 1.4f},
    {"dbdt", 1, 2, -1, 3, 0.01f, 1.0f},
    {"quasib_data", 2, 2, -3, 3, 0.01f, 1.2f},
    {"quasib_mode22", 3, 22, 1, 3, 0.01f, 1.1f},
    {"negative_even_mode", 1, -12, -1, 3, 0.01f, 1.0f},
};

TEST(EditSig3, ChoosesTheEditorBySurveyModeAndDataType) {
  for (const auto& c : kDispatch) {
    EditLine L;
    dispatch_station(L);
    L.r.ISURV = c.ISURV;
    L.r.IMODE = c.IMODE;
    L.r.IDAT = c.IDAT;
    EDIT_SIG3(L.r, *L.w, L.g, plan_for(L.r.IMODE, L.r.IDAT, L.r.ISURV, 0));
    ASSERT_EQ(L.r.NTOT_OUT(1), c.points) << c.name;
    for (int n = 1; n <= c.points; ++n) {
      const float t = L.w->TIMES(1, n);
      EXPECT_NEAR(L.r.TIM_OUT(1, n), t, 1e-6f * t) << c.name << " " << n;
      EXPECT_EQ(L.r.COND_OUT(1, n), 1000.0f * c.sigma) << c.name << " " << n;
      const float depth = c.F * base_depth(t, c.sigma);
      EXPECT_NEAR(L.r.DEP_OUT(1, n), depth, 1e-5f * depth) << c.name << " " << n;
    }
  }
}

TEST(EditSig3, DbdtStationWithOnlySingleBranchesGetsNothing) {
  EditLine L;
  dispatch_station(L);
  for (int k = 1; k <= 4; ++k) L.w->IFLAG(1, k, (k % 2) + 1) = 0;
  L.w->NEDIT(1) = 3;  // stale
  EDIT_SIG3(L.r, *L.w, L.g, plan_for(L.r.IMODE, L.r.IDAT, L.r.ISURV, 0));
  EXPECT_EQ(L.w->NEDIT(1), 0);
  EXPECT_EQ(L.r.NTOT_OUT(1), 0);
}

TEST(EditSig3, DbdtRoadCompactsTheDataRows) {
  EditLine L;
  dispatch_station(L);
  for (int k = 1; k <= 4; ++k) L.r.VZ_DATA(1, k) = 100.0f + static_cast<float>(k);
  L.r.NSTN = 2;  // station 2 has no channels
  L.r.VZ_DATA(2, 1) = 5.0f;
  EDIT_SIG3(L.r, *L.w, L.g, plan_for(L.r.IMODE, L.r.IDAT, L.r.ISURV, 0));
  ASSERT_EQ(L.r.NTOT_OUT(1), 3);
  for (int n = 1; n <= 3; ++n) EXPECT_EQ(L.r.VZ_DATA(1, n), 100.0f + static_cast<float>(n));
  EXPECT_EQ(L.r.VZ_DATA(1, 4), 104.0f);
  EXPECT_EQ(L.r.NTOT_OUT(2), 0);
  EXPECT_EQ(L.r.VZ_DATA(2, 1), 5.0f);
}

// ---------------------------------------------------------------------------
// EDIT_CL2 and EDIT_B2.

TEST(EditCl2, PrunesOnlyWhenAsked) {
  // tau = x^3 - 3x against x = log10 t: the spline is that cubic, falling at
  // x = -0.5, 0, 0.5 (channels 3 to 5).
  const float x[] = {-2.0f, -1.5f, -0.5f, 0.0f, 0.5f, 1.5f, 2.0f};
  for (int iedit : {0, 1}) {
    EditLine L;
    L.r.ISURV = 4;
    L.r.IEDIT = iedit;
    L.r.NCHNLZ(1) = 7;
    for (int k = 1; k <= 7; ++k) {
      const float xk = x[k - 1];
      L.w->TIMES(1, k) = std::pow(10.0f, xk);
      set_branch(L, k, 1, 0.01f * static_cast<float>(k), xk * xk * xk - 3.0f * xk, 1, 1);
    }
    EDIT_SIG3(L.r, *L.w, L.g, plan_for(L.r.IMODE, L.r.IDAT, L.r.ISURV, 0));
    const Points got = edited(L);
    if (iedit == 0) {
      ASSERT_EQ(got.size(), 7u);
    } else {
      ASSERT_EQ(got.size(), 4u);
      EXPECT_EQ(got[1].second, 0.02f);
      EXPECT_EQ(got[2].second, 0.06f);
    }
    for (const auto& [t, s] : got) {
      const int k = static_cast<int>(std::lround(s * 100.0f));
      EXPECT_NEAR(t, L.w->TIMES(1, k), 1e-6f * L.w->TIMES(1, k));  // 10^(log10 t)
    }
  }
}

TEST(EditB2, TwoFittedChannelsGiveNoPoints) {
  EditLine L;
  L.r.ISURV = 2;
  L.r.IDAT = 2;
  L.r.IEDIT = 0;  // pruned whatever IEDIT is
  L.r.NCHNLZ(1) = 3;
  for (int k = 1; k <= 3; ++k) {
    L.w->TIMES(1, k) = 0.1f * static_cast<float>(k);
    set_branch(L, k, 1, 0.1f, -1.0f + 0.2f * static_cast<float>(k), 1, 1, k == 2 ? 0 : 1);
  }
  EDIT_SIG3(L.r, *L.w, L.g, plan_for(L.r.IMODE, L.r.IDAT, L.r.ISURV, 0));
  EXPECT_EQ(L.w->NEDIT(1), 0);
  EXPECT_EQ(L.r.NTOT_OUT(1), 0);
}

// ---------------------------------------------------------------------------
// EDIT_BSL2: the branch walk.

struct Channel {
  int f1, f2;
  float t1, t2;
  float p3 = 1.0f;  // plane 3 of branch 1
  float d1 = 1.0f, d2 = 1.0f;  // plane 4 (the model's conductivity derivative)
};

// Channel k lies at time k ms: the step in log10 time from channel 1 to 2 is
// 0.30103, from 2 to 3 0.17609.  A sounding's tau rises by that much.
constexpr float kStep12 = 0.30103f, kStep23 = 0.17609f;

struct WalkCase {
  const char* name;
  std::vector<Channel> channels;
  std::vector<std::pair<int, int>> taken;  // (channel, branch) in order
};

const WalkCase kWalks[] = {
    {"lone_branches_need_the_window",
     {{1, 0, -4.6f, 0.0f}, {1, 0, -4.0f, 0.0f}, {0, 1, 0.0f, -4.2f}},
     {{1, 1}, {3, 2}}},
    {"window_is_strict_at_the_start",
     {{1, 0, -4.5f, 0.0f}, {0, 1, 0.0f, -4.7f}, {1, 0, -5.0f, 0.0f}},
     {{2, 2}}},
    {"both_fitted_take_the_lower_rising_tau",
     {{1, 1, -3.0f, -3.0f}, {1, 1, -2.0f, -2.5f}, {1, 1, -2.6f, -1.0f}, {1, 1, -0.5f, -2.0f}},
     {{1, 1}, {2, 2}, {3, 2}, {4, 1}}},
    {"both_fitted_no_window",
     {{1, 1, 2.0f, 3.0f}, {1, 1, 1.0f, 1.5f}},
     {{1, 1}}},
    {"unanchored_first_point_takes_the_root_its_sounding_continues",
     {{1, 1, -3.0f, -1.0f, 1.0f, -1.0f, 1.0f},
      {1, 1, -3.2f, -1.0f + kStep12, 1.0f, -1.0f, 1.0f},
      {1, 1, -3.4f, -1.0f + kStep12 + kStep23, 1.0f, -1.0f, 1.0f}},
     {{1, 2}, {2, 2}, {3, 2}}},
    {"unanchored_continued_root_in_the_first_branch",
     {{1, 1, -1.0f, -3.0f, 1.0f, 1.0f, -1.0f},
      {1, 1, -1.0f + kStep12, -3.2f, 1.0f, 1.0f, -1.0f},
      {1, 1, -1.0f + kStep12 + kStep23, -3.4f, 1.0f, 1.0f, -1.0f}},
     {{1, 1}, {2, 1}, {3, 1}}},
    {"unanchored_first_point_keeps_the_lower_root_it_continues",
     {{1, 1, -2.0f, -0.5f, 1.0f, -1.0f, 1.0f},
      {1, 1, -2.0f + kStep12, -0.4f, 1.0f, -1.0f, 1.0f},
      {1, 1, -2.0f + kStep12 + kStep23, -0.3f, 1.0f, -1.0f, 1.0f}},
     {{1, 1}, {2, 1}, {3, 1}}},
    {"one_root_fitted_twice_keeps_the_lower_tau",
     {{1, 1, -3.0f, -1.0f},
      {1, 1, -3.2f, -1.0f + kStep12},
      {1, 1, -3.4f, -1.0f + kStep12 + kStep23}},
     {{1, 1}, {2, 2}, {3, 2}}},
    {"before_the_last_negative_plane3_branch1_as_it_stands",
     {{1, 1, 0.5f, 9.0f, -1.0f}, {0, 1, 0.2f, 9.0f}, {0, 0, -1.0f, 9.0f, -1.0f},
      {1, 0, -0.7f, 0.0f}, {1, 0, 0.0f, 0.0f}},
     {{1, 1}, {4, 1}}},
};

TEST(EditBsl2, BranchWalk) {
  for (const auto& c : kWalks) {
    EditLine L;
    L.r.IDAT = 2;
    L.r.ISURV = 1;
    const int n = static_cast<int>(c.channels.size());
    L.r.NCHNLZ(1) = n;
    for (int k = 1; k <= n; ++k) {
      const Channel& ch = c.channels[static_cast<std::size_t>(k - 1)];
      L.w->TIMES(1, k) = static_cast<float>(k);
      set_branch(L, k, 1, 0.001f * static_cast<float>(k), ch.t1, ch.p3, ch.d1, ch.f1);
      set_branch(L, k, 2, 0.001f * static_cast<float>(k) + 0.0005f, ch.t2, 1.0f, ch.d2, ch.f2);
    }
    EDIT_SIG3(L.r, *L.w, L.g, plan_for(L.r.IMODE, L.r.IDAT, L.r.ISURV, 0));
    const Points got = edited(L);
    ASSERT_EQ(got.size(), c.taken.size()) << c.name;
    for (std::size_t j = 0; j < got.size(); ++j) {
      const auto [k, b] = c.taken[j];
      EXPECT_NEAR(got[j].first, static_cast<float>(k), 1e-5f) << c.name << " " << j;
      EXPECT_EQ(got[j].second, b == 1 ? L.w->SIG1(1, k, 1) : L.w->SIG2(1, k, 1))
          << c.name << " " << j;
    }
  }
}

// The conductance pass on hand-set soundings.
struct Sounding {
  std::vector<std::pair<float, float>> cd;  // (conductivity, depth)
};

void set_sounding(EditLine& L, const Sounding& s) {
  int n = 0;
  for (const auto& [c, d] : s.cd) {
    ++n;
    L.r.COND_OUT(1, n) = c;
    L.r.DEP_OUT(1, n) = d;
    L.r.TIM_OUT(1, n) = static_cast<float>(n);
    L.r.VX_DATA(1, n) = 10.0f * static_cast<float>(n);
  }
  L.r.NTOT_OUT(1) = n;
}

TEST(EditBsl2, ConductancePassRemovesThePointBeforeADrop) {
  // j = 2: 1 < 10 x 1 / 2: point 1 goes -> (1,2) (20,3) (1,4).
  // j = 3: 1 < 20 x 3 / 4: point 2, (20,3), goes -> (1,2) (1,4).
  // The pass does not go back to compare the new neighbours.
  EditLine L;
  set_sounding(L, {{{10, 1}, {1, 2}, {20, 3}, {1, 4}}});
  edit_bsl2_conductance_pass(L.r);
  ASSERT_EQ(L.r.NTOT_OUT(1), 2);
  EXPECT_EQ(L.r.COND_OUT(1, 1), 1.0f);
  EXPECT_EQ(L.r.DEP_OUT(1, 1), 2.0f);
  EXPECT_EQ(L.r.DEP_OUT(1, 2), 4.0f);
  EXPECT_EQ(L.r.TIM_OUT(1, 1), 2.0f);
  EXPECT_EQ(L.r.TIM_OUT(1, 2), 4.0f);
  EXPECT_EQ(L.r.VX_DATA(1, 1), 20.0f);
  EXPECT_EQ(L.r.VX_DATA(1, 2), 40.0f);

  EditLine rising;  // conductance never falls: nothing removed
  set_sounding(rising, {{{1, 1}, {1, 2}, {0.6f, 4}}});
  edit_bsl2_conductance_pass(rising.r);
  EXPECT_EQ(rising.r.NTOT_OUT(1), 3);
}

TEST(EditBsl2, ConductancePassNeverComparesBeyondTheKeptCount) {
  // After a removal the position past the count holds a copy of the last
  // point.  Compared with itself, c x d / d can round above c; find such a
  // point (c, d) and make it the last of three whose first is removed.
  float c = 0.0f, d = 0.0f;
  for (int a = 1; a < 400 && c == 0.0f; ++a)
    for (int b = 1; b < 400; ++b) {
      const float ca = 0.37f * static_cast<float>(a), db = 1.0f + 0.113f * static_cast<float>(b);
      if (ca * db / db > ca) {
        c = ca;
        d = db;
        break;
      }
    }
  ASSERT_GT(c, 0.0f);
  EditLine L;
  set_sounding(L, {{{1.0e6f, 1.0f}, {1.0f, 0.5f * d}, {c, d}}});
  edit_bsl2_conductance_pass(L.r);
  ASSERT_EQ(L.r.NTOT_OUT(1), 2);
  EXPECT_EQ(L.r.COND_OUT(1, 2), c);
}

TEST(EditBsl2, ConductancePassRunsOnlyWithIedit2) {
  // Two channels, both branch 1 in the window: 0.05 S/m at 0.1 ms, then
  // 0.0001 S/m at 1 ms (the conductance falls).
  for (int iedit : {1, 2}) {
    EditLine L;
    L.r.IDAT = 2;
    L.r.IEDIT = iedit;
    L.r.NCHNLZ(1) = 2;
    L.w->TIMES(1, 1) = 0.1f;
    L.w->TIMES(1, 2) = 1.0f;
    set_branch(L, 1, 1, 0.05f, -4.8f, 1, 1);
    set_branch(L, 2, 1, 0.0001f, -4.4f, 1, 1);
    L.w->IFLAG(1, 1, 2) = 0;
    L.w->IFLAG(1, 2, 2) = 0;
    EDIT_SIG3(L.r, *L.w, L.g, plan_for(L.r.IMODE, L.r.IDAT, L.r.ISURV, 0));
    EXPECT_EQ(L.r.NTOT_OUT(1), iedit == 2 ? 1 : 2) << iedit;
    EXPECT_NEAR(L.r.COND_OUT(1, 1), iedit == 2 ? 0.1f : 50.0f, 1e-6f) << iedit;  // mS/m
  }
}

// ---------------------------------------------------------------------------
// EDIT_CENTRAL.

struct CentralCase {
  const char* name;
  int f1, f2;
  float t1, t2;
  int flag_after;
  int branch;  // 0 rejected, else the branch now in SIG1
};

// c = CRIT_TAU(1,3) = 0.
const CentralCase kCentral[] = {
    {"branch1_above", 1, 1, 0.5f, -0.5f, 1, 1},
    {"branch2_above", 1, 1, -0.5f, 0.5f, 1, 2},
    {"t1_on_c", 1, 1, 0.0f, 0.5f, -999, 0},
    {"t2_on_c", 1, 1, -0.5f, 0.0f, -999, 0},
    {"both_below", 1, 1, -0.5f, -0.2f, -999, 0},
    {"both_above", 1, 1, 0.5f, 0.2f, -999, 0},
    {"branch2_unfitted", 1, 0, 0.5f, -0.5f, -999, 0},
    {"branch1_unfitted", 0, 1, -0.5f, 0.5f, -999, 0},
};

TEST(EditCentral, TakesTheBranchAboveTheThirdCriticalTau) {
  EditLine L;
  const int n = static_cast<int>(std::size(kCentral));
  L.r.NCHNLZ(1) = n;
  L.r.CRIT_TAU(1, 3) = 0.0f;
  for (int k = 1; k <= n; ++k) {
    const auto& c = kCentral[k - 1];
    for (int p = 3; p <= 4; ++p) {
      L.w->SIG1(1, k, p) = 10.0f * static_cast<float>(p);
      L.w->SIG2(1, k, p) = 20.0f * static_cast<float>(p);
    }
    L.w->SIG1(1, k, 1) = 1.0f;
    L.w->SIG2(1, k, 1) = 2.0f;
    L.w->SIG1(1, k, 2) = c.t1;
    L.w->SIG2(1, k, 2) = c.t2;
    L.w->IFLAG(1, k, 1) = c.f1;
    L.w->IFLAG(1, k, 2) = c.f2;
  }
  L.w->SIG1(2, 1, 1) = 5.0f;  // station 2 lies beyond NSTN
  L.w->IFLAG(2, 1, 1) = 1;
  L.w->SIG1(1, n + 1, 1) = 5.0f;  // beyond NCHNLZ
  EDIT_CENTRAL(L.r, *L.w);
  for (int k = 1; k <= n; ++k) {
    const auto& c = kCentral[k - 1];
    EXPECT_EQ(L.w->IFLAG(1, k, 1), c.flag_after) << c.name;
    for (int p = 1; p <= 4; ++p) {
      const float expected = c.branch == 0   ? -1.0e33f
                             : c.branch == 1 ? (p == 2 ? c.t1 : p == 1 ? 1.0f : 10.0f * p)
                                             : (p == 2 ? c.t2 : p == 1 ? 2.0f : 20.0f * p);
      EXPECT_EQ(L.w->SIG1(1, k, p), expected) << c.name << " plane " << p;
    }
  }
  EXPECT_EQ(L.w->SIG1(2, 1, 1), -1.0e33f);
  EXPECT_EQ(L.w->IFLAG(2, 1, 1), 1);
  EXPECT_EQ(L.w->SIG1(1, n + 1, 1), -1.0e33f);
  EXPECT_EQ(L.w->SIG1(MAX_STATIONS, MAX_CHANNELS, 4), -1.0e33f);
}

TEST(EditCentral, FollowingEditorKeepsExactlyTheChannelsWithABranch) {
  EditLine L;
  L.r.ISURV = 5;
  const int n = static_cast<int>(std::size(kCentral));
  L.r.NCHNLZ(1) = n;
  L.r.CRIT_TAU(1, 3) = 0.0f;
  for (int k = 1; k <= n; ++k) {
    const auto& c = kCentral[k - 1];
    L.w->TIMES(1, k) = 0.01f * static_cast<float>(k);
    set_branch(L, k, 1, 0.01f, c.t1, 1, 1, c.f1);
    set_branch(L, k, 2, 0.02f, c.t2, 1, 1, c.f2);
  }
  EDIT_SIG3(L.r, *L.w, L.g, plan_for(L.r.IMODE, L.r.IDAT, L.r.ISURV, 0));
  const Points got = edited(L);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].second, 0.01f);
  EXPECT_EQ(got[1].second, 0.02f);
}

// ---------------------------------------------------------------------------
// More than 100 channels.

TEST(EditSig3, TwoHundredChannelsWithThreeCriticalPointsKeepTheEarliest200) {
  // 200 channels at k x 0.01 ms.  Branch 1 (code 1, 0.1 S/m) has tau
  // -2 + 0.01k, branch 2 (code 3, 10 S/m) 1 + 0.01k; channel 1's branch 2
  // has code 0.  The groups keep channels 1-199 and 2-199 (397 points), more
  // than any 200-entry list; every pair at one time keeps branch 1.  Three
  // critical points join with rising taus: C1 = -1.495 at 0.505 ms, the sign
  // reversal between channels 99 and 100 at 0.9925 ms (tau C2 = -1.005),
  // C3 = -0.505 at 1.495 ms.  The sounding has 202 points; the row keeps
  // the first 200, up to channel 197.
  EditLine L;
  L.r.NCHNLZ(1) = MAX_CHANNELS;
  L.w->INLOOP(1) = 0;
  L.w->OFF(1) = 100.0f;
  L.w->ICRIT(1, 2) = 100;
  L.r.CRIT_TAU(1, 1) = -1.495f;
  L.r.CRIT_TAU(1, 2) = -1.005f;
  L.r.CRIT_TAU(1, 3) = -0.505f;
  for (int k = 1; k <= MAX_CHANNELS; ++k) {
    const float fk = static_cast<float>(k);
    L.w->TIMES(1, k) = 0.01f * fk;
    L.r.VZ_DATA(1, k) = 1.0f;
    set_branch(L, k, 1, 0.1f, -2.0f + 0.01f * fk, 1, 1);
    set_branch(L, k, 2, 10.0f, 1.0f + 0.01f * fk, k == 1 ? 0.0f : -1.0f, -1.0f);
  }
  L.r.VZ_DATA(1, 99) = -1.0f;
  L.r.VZ_DATA(1, 100) = 3.0f;
  EDIT_SIG3(L.r, *L.w, L.g, plan_for(L.r.IMODE, L.r.IDAT, L.r.ISURV, 0));

  ASSERT_EQ(L.w->NEDIT(1), MAX_CHANNELS);
  const Points got = edited(L);
  std::vector<float> expected_times;
  for (int k = 1; k <= 197; ++k) {
    expected_times.push_back(0.01f * static_cast<float>(k));
    if (k == 50) expected_times.push_back(0.505f);
    if (k == 99) expected_times.push_back(0.9925f);
    if (k == 149) expected_times.push_back(1.495f);
  }
  ASSERT_EQ(expected_times.size(), 200u);
  for (std::size_t j = 0; j < got.size(); ++j) {
    EXPECT_NEAR(got[j].first, expected_times[j], 2e-5f) << j;
    const bool critical = j == 50 || j == 100 || j == 151;
    if (!critical) {
      EXPECT_EQ(got[j].second, 0.1f) << j;
    }
    if (j > 0) {
      EXPECT_GT(got[j].first, got[j - 1].first) << j;
    }
  }
  // Sign reversal: sigma = 0.9925e-3 / (10^-1.005 x mu0 x 100^2).
  const double sr = 0.9925e-3 / (std::pow(10.0, -1.005) * 1.2566371e-6 * 1.0e4);
  EXPECT_NEAR(got[100].second, sr, 1e-4 * sr);
  EXPECT_EQ(L.r.NTOT_OUT(1), 200);
}

}  // namespace
}  // namespace varn::core
