#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "core/edit/edit4.hpp"
#include "support/edit_fixture.hpp"

namespace varn::core {
namespace {

using Points = std::vector<std::pair<float, float>>;  // (time ms, conductivity S/m)

// Conductivity whose normalised time at t ms is tau for length scale L,
// in double precision.
double sigma_at(double t_ms, double tau, double L) {
  return t_ms * 1e-3 / (std::pow(10.0, tau) * 1.2566371e-6 * L * L);
}

struct Merge {
  test_support::EditLine L;
  std::unique_ptr<FortranArray2<float, MAX_STATIONS, kCritSigColumns>> crit =
      std::make_unique<FortranArray2<float, MAX_STATIONS, kCritSigColumns>>();
  std::unique_ptr<CandidateList> list = std::make_unique<CandidateList>();

  Merge() {
    crit->fill(kCritAbsent);
    list->reset();
    L.w->INLOOP(1) = 0;
    L.w->OFF(1) = 100.0f;
    L.r.CRIT_TAU(1, 1) = NO_CRIT;
    L.r.CRIT_TAU(1, 2) = NO_CRIT;
    L.r.CRIT_TAU(1, 3) = NO_CRIT;
  }
  void add(float t, float tau, float s, int code, float weight = 1.0f) {
    const int n = ++list->NP;
    list->TX(n) = t;
    list->TAUX(n) = tau;
    list->FSIG(n) = s;
    list->IWHERE(n) = code;
    list->WEIGHT(n) = weight;
  }
  // Both branches of one channel, as the candidate gather appends them.
  void add_channel(float t, float tau1, float s1, int code1, float tau2, float s2, int code2) {
    add(t, tau1, s1, code1, std::fabs(tau1 - tau2));
    add(t, tau2, s2, code2, std::fabs(tau1 - tau2));
  }
  void crit_tau(float c1, float c2, float c3) {
    L.r.CRIT_TAU(1, 1) = c1;
    L.r.CRIT_TAU(1, 2) = c2;
    L.r.CRIT_TAU(1, 3) = c3;
  }
  void run(float mindelta = 0.0f) {
    EDIT4(*list, mindelta, 1, make_merge_context(L.r, *L.w, L.g, crit->view()));
  }
  Points edited() const {
    Points p;
    for (int k = 1; k <= L.w->NEDIT(1); ++k)
      p.emplace_back(L.w->EDITED_SIGS(1, k, 1), L.w->EDITED_SIGS(1, k, 2));
    return p;
  }
  float CRIT_SIG(int col) const { return (*crit)(1, col); }
};

// Five channels; branch 1 (code 1) below the first critical tau, branch 2
// (code 3) above.  C1 = -0.7 is crossed between the kept branch-1 points at
// 0.2 ms (tau -0.8) and 0.4 ms (tau -0.6): t = 0.4 - 0.1 / 1.0 = 0.3 ms.
// Hand trace: each code group keeps its first four points (the last of a
// group never); the critical point joins at 0.3 ms; the pair at 0.1 ms is
// settled against the critical conductivity (C2 = 1.0 lies above both taus)
// and keeps branch 1 (0.20 is nearer 0.1197 than 0.020); every later pair
// keeps the point nearer the last kept one, again branch 1; taus then rise.
void two_branch_station(Merge& m) {
  m.L.w->ICRIT(1, 3) = 4;  // a peak channel: critical points are looked for
  m.crit_tau(-0.7f, 1.0f, 0.65f);
  m.add_channel(0.1f, -1.0f, 0.20f, 1, 0.5f, 0.020f, 3);
  m.add_channel(0.2f, -0.8f, 0.18f, 1, 0.6f, 0.022f, 3);
  m.add_channel(0.4f, -0.6f, 0.15f, 1, 0.7f, 0.025f, 3);
  m.add_channel(0.8f, -0.4f, 0.12f, 1, 0.8f, 0.028f, 3);
  m.add_channel(1.6f, -0.2f, 0.10f, 1, 0.9f, 0.030f, 3);
}

TEST(Edit4, MergesATwoBranchStationWithItsCriticalPoint) {
  Merge m;
  two_branch_station(m);
  m.run(0.0f);
  const double sc = sigma_at(0.3, -0.7, 100.0);  // 0.11965 S/m
  EXPECT_NEAR(m.CRIT_SIG(1), 0.3, 1e-6);
  EXPECT_NEAR(m.CRIT_SIG(2), sc, 1e-5 * sc);
  for (int col = 3; col <= 6; ++col) EXPECT_EQ(m.CRIT_SIG(col), kCritAbsent) << col;
  const Points got = m.edited();
  ASSERT_EQ(got.size(), 5u);
  const Points expected = {{0.1f, 0.20f}, {0.2f, 0.18f}, {0.3f, 0.0f}, {0.4f, 0.15f}, {0.8f, 0.12f}};
  for (std::size_t k = 0; k < got.size(); ++k) {
    EXPECT_NEAR(got[k].first, expected[k].first, 1e-6) << k;
    if (k != 2) {
      EXPECT_EQ(got[k].second, expected[k].second) << k;
    }
  }
  EXPECT_NEAR(got[2].second, sc, 1e-5 * sc);
}

TEST(Edit4, MindeltaActsOnItsAbsoluteValueAndSparesCriticalPoints) {
  // Branch separations 1.5, 1.4, 1.3, 1.2 at 0.1 .. 0.8 ms; critical 1000.
  for (float mindelta : {1.35f, -1.35f}) {
    Merge m;
    two_branch_station(m);
    m.run(mindelta);
    const Points got = m.edited();
    ASSERT_EQ(got.size(), 3u) << mindelta;
    EXPECT_NEAR(got[0].first, 0.1f, 1e-7);
    EXPECT_NEAR(got[1].first, 0.2f, 1e-7);
    EXPECT_NEAR(got[2].first, 0.3f, 1e-6);
  }
  Merge m;
  two_branch_station(m);
  m.run(1000.5f);  // only a MINDELTA above 1000 removes critical points
  EXPECT_EQ(m.L.w->NEDIT(1), 0);
}

// Candidates of a one-solution estimator (both branches one conductivity,
// weight kNoSecondBranch) pass any MINDELTA; a critical point among them is
// still held to its weight of 1000.
TEST(Edit4, OneSolutionCandidatesPassAnyMindelta) {
  for (float mindelta : {0.0f, 0.1f, -3.0f, 1000.5f}) {
    Merge m;
    m.L.w->ICRIT(1, 3) = 4;
    m.crit_tau(-0.7f, 1.0f, 5.0f);
    for (int k = 0; k < 4; ++k) {
      const float t = 0.1f * static_cast<float>(1 << k);
      const float tau = -1.0f + 0.2f * static_cast<float>(k);
      const float s = 0.2f - 0.02f * static_cast<float>(k);
      m.add(t, tau, s, 1, kNoSecondBranch);
      m.add(t, tau, s, 2, kNoSecondBranch);
    }
    m.run(mindelta);
    // Code 1 and code 2 each keep their first three points; the pairs at one
    // time keep the first; the C1 crossing (tau -0.7 between 0.2 and 0.4 ms)
    // joins at 0.3 ms unless MINDELTA exceeds its weight.
    const Points got = m.edited();
    const std::size_t critical = std::fabs(mindelta) > 1000.0f ? 0u : 1u;
    ASSERT_EQ(got.size(), 3u + critical) << mindelta;
    EXPECT_EQ(got[0], (std::pair{0.1f, 0.2f})) << mindelta;
    EXPECT_EQ(got[1], (std::pair{0.2f, 0.18f})) << mindelta;
    EXPECT_EQ(got.back(), (std::pair{0.4f, 0.16f})) << mindelta;
    if (critical == 1u) {
      EXPECT_NEAR(got[2].first, 0.3f, 1e-6) << mindelta;
    }
  }
}

TEST(Edit4, TauMustRiseTowardsTheLaterPoint) {
  // Code 1: A .1/-1.0, B .2/-0.5, C .3/-0.4, D .4/-0.3 -> keeps A, B, C.
  // Code 2: E .15/-0.2, F .25/-0.1, G .35/0.0 -> keeps E, F.
  // Time order A E B F C; from the top: C flags F (-0.1 >= -0.4), F is
  // skipped, B flags E (-0.2 >= -0.5), E is skipped.
  Merge m;
  m.add(0.1f, -1.0f, 1.0f, 1);
  m.add(0.2f, -0.5f, 2.0f, 1);
  m.add(0.3f, -0.4f, 3.0f, 1);
  m.add(0.4f, -0.3f, 4.0f, 1);
  m.add(0.15f, -0.2f, 5.0f, 2);
  m.add(0.25f, -0.1f, 6.0f, 2);
  m.add(0.35f, 0.0f, 7.0f, 2);
  m.run();
  EXPECT_EQ(m.edited(), (Points{{0.1f, 1.0f}, {0.2f, 2.0f}, {0.3f, 3.0f}}));
}

struct TieCase {
  const char* name;
  std::vector<float> sigmas;  // same code, same time, rising tau
  float kept;
  const char* source;
};

const TieCase kTies[] = {
    {"two", {1.0f, 2.0f}, 1.0f,
     "equal pair reversed by the code sort, reversed back by the time sort"},
    {"three", {1.0f, 2.0f, 3.0f}, 3.0f,
     "three equal keys rotate 2,3,1 in each sort: order 3,1,2, the first is kept"},
};

TEST(Edit4, CandidatesOfOneCodeAtOneTimeKeepWhatTheSortsPutFirst) {
  for (const auto& c : kTies) {
    Merge m;
    float tau = -1.0f;
    for (float s : c.sigmas) m.add(0.5f, tau += 0.1f, s, 1);
    m.run();
    EXPECT_EQ(m.edited(), (Points{{0.5f, c.kept}})) << c.name << ": " << c.source;
  }
}

TEST(Edit4, CodeGroupsOfOneAndTwoAndCodeZero) {
  Merge two;  // a group of two keeps only the earlier point
  two.add(0.2f, -0.5f, 2.0f, 1);
  two.add(0.1f, -0.9f, 1.0f, 1);
  two.run();
  EXPECT_EQ(two.edited(), (Points{{0.1f, 1.0f}}));

  Merge zero;  // code 0 (a zero estimator value) is never kept
  zero.add(0.1f, -0.9f, 1.0f, 0);
  zero.add(0.2f, -0.5f, 2.0f, 0);
  zero.add(0.3f, -0.4f, 3.0f, 0);
  zero.L.w->NEDIT(1) = 7;
  zero.run();
  EXPECT_EQ(zero.L.w->NEDIT(1), 0);
}

TEST(Edit4, TwoPointsAtOneTimeAreSettledByTheSecondCriticalTau) {
  // Entries 3 and 4 read 0.0 and count as a pair, so the reference comes
  // from C2.
  Merge between;  // C2 between the two taus: both go
  between.crit_tau(NO_CRIT, -0.7f, NO_CRIT);
  between.add(0.5f, -1.0f, 0.3f, 1);
  between.add(0.5f, -0.5f, 0.1f, 3);
  between.run();
  EXPECT_EQ(between.L.w->NEDIT(1), 0);

  // C2 above both: the reference is CRIT_SIG(i,2), here absent (-99999),
  // so the point with the larger conductivity is the farther one and goes.
  Merge above;
  above.crit_tau(NO_CRIT, 0.0f, NO_CRIT);
  above.add(0.5f, -1.0f, 0.3f, 1);
  above.add(0.5f, -0.5f, 0.1f, 3);
  above.run();
  EXPECT_EQ(above.edited(), (Points{{0.5f, 0.1f}}));
}

TEST(Edit4, ThirdPointAtTheTimeOfALostFirstPoint) {
  // Codes 1, 2, 3 (one point each) all at 0.5 ms: the time sort orders them
  // code 2, code 3, code 1 (three equal keys rotate).  The first pair is
  // settled against point 3 (code 1, 1.0): code 2 (5.0) goes.  Points 2 and
  // 3 are then weighed against that same reference, 1.0: code 3 (2.0) goes.
  Merge m;
  m.add(0.5f, -1.0f, 1.0f, 1);
  m.add(0.5f, -0.9f, 5.0f, 2);
  m.add(0.5f, -0.8f, 2.0f, 3);
  m.run();
  EXPECT_EQ(m.edited(), (Points{{0.5f, 1.0f}}));

  // Four codes at one time, ordered code 2, 3, 4, 1.  Entries 3 and 4 are a
  // pair, so the first pair is settled by C2, which lies between their taus:
  // both go.  Point 3 (code 4) then has no kept point before it and stays;
  // the pair (3, 4) is weighed against point 1: code 1 (3.0) is farther
  // from 1.0 than code 4 (1.5) and goes.
  Merge four;
  four.crit_tau(NO_CRIT, -0.85f, NO_CRIT);
  four.add(0.5f, -1.0f, 3.0f, 1);
  four.add(0.5f, -0.9f, 1.0f, 2);
  four.add(0.5f, -0.8f, 7.0f, 3);
  four.add(0.5f, -0.7f, 1.5f, 4);
  four.run();
  EXPECT_EQ(four.edited(), (Points{{0.5f, 1.5f}}));
}

TEST(Edit4, SignReversalWithoutTauCrossing) {
  // C1 below every kept tau and C3 above them, ic set: only the sign
  // reversal, the zero crossing of the data between channels 2 and 3:
  // t = 0.4 - 0.2 x 1 / (1 - -1) = 0.3 ms, at tau C2.
  Merge m;
  m.L.w->ICRIT(1, 2) = 3;
  m.L.w->TIMES(1, 2) = 0.2f;
  m.L.w->TIMES(1, 3) = 0.4f;
  m.L.r.VZ_DATA(1, 2) = -1.0f;
  m.L.r.VZ_DATA(1, 3) = 1.0f;
  m.crit_tau(-2.0f, -0.2f, 1.0f);
  m.add(0.1f, -1.0f, 1.0f, 1);
  m.add(0.2f, -0.5f, 2.0f, 1);
  m.add(0.5f, 0.5f, 3.0f, 1);
  m.run();
  EXPECT_EQ(m.CRIT_SIG(1), kCritAbsent);
  EXPECT_EQ(m.CRIT_SIG(5), kCritAbsent);
  EXPECT_NEAR(m.CRIT_SIG(3), 0.3, 1e-6);
  const double sr = sigma_at(0.3, -0.2, 100.0);
  EXPECT_NEAR(m.CRIT_SIG(4), sr, 1e-5 * sr);
  const Points got = m.edited();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[1], (std::pair{0.2f, 2.0f}));
  EXPECT_NEAR(got[2].first, 0.3f, 1e-6);
}

// Channels ic-1 and ic alone (channel 1 reads 0.0): a change of sign
// between them gives the sign-reversal point; data of one sign with no
// negative channel before them give none, nor does the line through two
// values of one sign, which meets zero outside their times.
TEST(Edit4, SignReversalOnlyWhereTheDataChangeSign) {
  const struct {
    float V1, V2;
    bool added;
    float t;  // ms: 0.4 - 0.2 V2 / (V2 - V1), where added
  } cases[] = {
      {-1.0f, 1.0f, true, 0.3f},     // rising through zero
      {-3.0f, 1.0f, true, 0.35f},    // nearer the later channel
      {2.0f, -2.0f, true, 0.3f},     // falling through zero
      {0.5f, 1.0f, false, 0.0f},     // both positive: the line meets zero at 0.0 ms
      {2.0f, 1.0f, false, 0.0f},     // both positive, falling: at 0.6 ms
      {-1.0f, -0.5f, false, 0.0f},   // both negative: at 0.6 ms
      {1.0f, 1.0f, false, 0.0f},     // equal: no line to zero
  };
  for (const auto& c : cases) {
    Merge m;
    m.L.w->ICRIT(1, 2) = 3;
    m.L.w->TIMES(1, 2) = 0.2f;
    m.L.w->TIMES(1, 3) = 0.4f;
    m.L.r.VZ_DATA(1, 2) = c.V1;
    m.L.r.VZ_DATA(1, 3) = c.V2;
    m.crit_tau(-2.0f, -0.2f, 1.0f);
    m.add(0.1f, -1.0f, 1.0f, 1);
    m.add(0.2f, -0.5f, 2.0f, 1);
    m.add(0.5f, 0.5f, 3.0f, 1);
    m.run();
    const Points got = m.edited();
    if (c.added) {
      EXPECT_NEAR(m.CRIT_SIG(3), c.t, 1e-6) << c.V1 << " " << c.V2;
      ASSERT_EQ(got.size(), 3u) << c.V1 << " " << c.V2;
      EXPECT_NEAR(got[2].first, c.t, 1e-6) << c.V1 << " " << c.V2;
    } else {
      EXPECT_EQ(m.CRIT_SIG(3), kCritAbsent) << c.V1 << " " << c.V2;
      EXPECT_EQ(m.CRIT_SIG(4), kCritAbsent) << c.V1 << " " << c.V2;
      EXPECT_EQ(got, (Points{{0.1f, 1.0f}, {0.2f, 2.0f}})) << c.V1 << " " << c.V2;
    }
  }
}

// A whole decay of eight channels at 0.1 k ms.  The turning channel ic is
// the first from channel 6 on above the noise level, so a decay that turns
// positive at channel 3, 4 or 5 has two positive channels at ic-1 and ic;
// its sign reversal is the zero crossing between the last negative channel
// before ic and the channel after it.  Hand values: the line through
// (T1, V1) and (T2, V2) meets zero at t = T2 - (T2 - T1) V2 / (V2 - V1);
// with V1 = -1 and V2 = 3 a tenth of a ms apart, t = T2 - 0.075 ms.
struct DecayCase {
  const char* name;
  float V[8];
  int ic;
  float t;  // ms; 0: no sign-reversal point
};

const DecayCase kDecays[] = {
    {"turns at 3", {-4, -1, 3, 5, 4, 3, 2, 1}, 6, 0.225f},
    {"turns at 4", {-4, -3, -1, 3, 5, 4, 3, 2}, 6, 0.325f},
    {"turns at 5", {-4, -3, -2, -1, 3, 5, 4, 3}, 6, 0.425f},
    {"turns at 6: channels ic-1 and ic", {-5, -4, -3, -2, -1, 3, 5, 4}, 6, 0.525f},
    {"turns at 7: channels ic-1 and ic", {-6, -5, -4, -3, -2, -1, 3, 5}, 7, 0.625f},
    {"turns twice: the last change counts", {-4, 2, -1, 3, 5, 4, 3, 2}, 6, 0.325f},
    {"reaches zero at channel 3: at its time", {-4, -1, 0, 3, 5, 4, 3, 2}, 6, 0.3f},
    {"no negative channel before ic", {4, 3, 2, 3, 5, 4, 3, 2}, 6, 0.0f},
    {"ic-1 and ic both negative", {-6, -5, -4, -3, -2, -1, -0.5f, -0.2f}, 6, 0.0f},
};

TEST(Edit4, SignReversalAtTheChannelsWhereTheDataChangeSign) {
  for (const auto& c : kDecays) {
    Merge m;
    m.L.w->ICRIT(1, 2) = c.ic;
    for (int k = 1; k <= 8; ++k) {
      m.L.w->TIMES(1, k) = 0.1f * static_cast<float>(k);
      m.L.r.VZ_DATA(1, k) = c.V[k - 1];
    }
    // Kept taus -1.0 and -0.5 at 0.1 and 0.2 ms lie between C1 and C3: the
    // sign reversal is the only critical point; its tau C2 = -0.2 is above
    // theirs, so it stays in the sounding after them.
    m.crit_tau(-2.0f, -0.2f, 1.0f);
    m.add(0.1f, -1.0f, 1.0f, 1);
    m.add(0.2f, -0.5f, 2.0f, 1);
    m.add(0.5f, 0.5f, 3.0f, 1);
    m.run();
    EXPECT_EQ(m.CRIT_SIG(1), kCritAbsent) << c.name;
    EXPECT_EQ(m.CRIT_SIG(5), kCritAbsent) << c.name;
    const Points got = m.edited();
    if (c.t == 0.0f) {
      EXPECT_EQ(m.CRIT_SIG(3), kCritAbsent) << c.name;
      EXPECT_EQ(m.CRIT_SIG(4), kCritAbsent) << c.name;
      EXPECT_EQ(got, (Points{{0.1f, 1.0f}, {0.2f, 2.0f}})) << c.name;
      continue;
    }
    EXPECT_NEAR(m.CRIT_SIG(3), c.t, 1e-6) << c.name;
    const double sr = sigma_at(c.t, -0.2, 100.0);
    EXPECT_NEAR(m.CRIT_SIG(4), sr, 1e-5 * sr) << c.name;
    ASSERT_EQ(got.size(), 3u) << c.name;
    EXPECT_EQ(got[2].first, m.CRIT_SIG(3)) << c.name;
    EXPECT_EQ(got[2].second, m.CRIT_SIG(4)) << c.name;
  }
}

// The crossings of the critical taus that FIND_CRIT_SIG2 looks for, by where
// C1 and C3 lie against the kept taus and by whether the station has a sign
// reversal (ICRIT(i,2) set; its data here never change sign, so no
// sign-reversal point is written).  Five kept points, handed over out of tau
// order; in tau order:
//   tau  -1.0  -0.6   0.0   0.2   1.0
//   t     0.1   0.2   0.3   0.4   0.5 ms
// The crossing of C in the bracket (j-1, j) is at
// t = t_j - (tau_j - C) (t_j - t_(j-1)) / (tau_j - tau_(j-1)); the taus rise
// unevenly, so each bracket gives C1 = -0.8 its own time: 0.15 ms in (1, 2),
// 0.275 ms in (4, 5).  C3 = 0.1 crosses at 0.35 ms in (3, 4) and at
// 0.3875 ms in (4, 5).
struct CrossingCase {
  const char* name;
  float C1, C2, C3;
  bool sign_reversal;
  float t1, t3;  // ms of the first and third critical points; 0: none
};

const CrossingCase kCrossings[] = {
    // Outside receiver, C1 above the first kept tau.
    {"first crossing of C1 only", -0.8f, 0.1f, 0.3f, false, 0.15f, 0.0f},
    {"with a sign reversal: C1 where C2 is crossed after it", -0.8f, 0.1f, 2.0f, true, 0.15f,
     0.0f},
    {"no C2 crossing after C1: the last bracket above C1", -0.8f, 1.5f, 2.0f, true, 0.275f, 0.0f},
    {"C1, then C2, then C3", -0.8f, -0.3f, 0.1f, true, 0.15f, 0.35f},
    {"C3 at the last kept tau: no third crossing", -0.8f, -0.3f, 1.0f, true, 0.15f, 0.0f},
    // C1 below the first kept tau.
    {"C3 after the C2 crossing", -2.0f, 0.5f, 0.1f, true, 0.0f, 0.3875f},
    {"C3 beyond the kept taus: the sign reversal only", -2.0f, 0.1f, 2.0f, true, 0.0f, 0.0f},
    {"no sign reversal: the first C3 crossing", -2.0f, 0.5f, 0.1f, false, 0.0f, 0.35f},
    // C1 at the first kept tau.
    {"at the first tau, with a sign reversal: nothing", -1.0f, -0.3f, 0.1f, true, 0.0f, 0.0f},
    {"at the first tau, no sign reversal: the C3 crossing", -1.0f, -0.3f, 0.1f, false, 0.0f, 0.35f},
    // The kept taus miss the span C1..C3.
    {"kept taus above C3", -3.0f, -2.5f, -2.0f, true, 0.0f, 0.0f},
    {"kept taus below C1", 1.5f, 2.0f, 3.0f, false, 0.0f, 0.0f},
};

TEST(FindCritSig2, CrossingsOfTheCriticalTaus) {
  const float TAUX[] = {0.0f, -1.0f, 1.0f, -0.6f, 0.2f};
  const float TX[] = {0.3f, 0.1f, 0.5f, 0.2f, 0.4f};
  for (const auto& c : kCrossings) {
    Merge m;
    m.L.w->ICRIT(1, 2) = c.sign_reversal ? 3 : ICRIT_NONE;
    for (int k = 1; k <= 3; ++k) m.L.r.VZ_DATA(1, k) = 0.0f;
    m.crit_tau(c.C1, c.C2, c.C3);
    FIND_CRIT_SIG2(1, 5, {TAUX, 5}, {TX, 5},
                   make_merge_context(m.L.r, *m.L.w, m.L.g, m.crit->view()));
    const struct {
      int column;
      float t, tau;
    } points[] = {{1, c.t1, c.C1}, {5, c.t3, c.C3}};
    for (const auto& p : points) {
      if (p.t == 0.0f) {
        EXPECT_EQ(m.CRIT_SIG(p.column), kCritAbsent) << c.name << ", column " << p.column;
        EXPECT_EQ(m.CRIT_SIG(p.column + 1), kCritAbsent) << c.name << ", column " << p.column;
        continue;
      }
      EXPECT_NEAR(m.CRIT_SIG(p.column), p.t, 1e-6) << c.name << ", column " << p.column;
      const double s = sigma_at(p.t, p.tau, 100.0);
      EXPECT_NEAR(m.CRIT_SIG(p.column + 1), s, 1e-5 * s) << c.name << ", column " << p.column;
    }
    EXPECT_EQ(m.CRIT_SIG(3), kCritAbsent) << c.name;
    EXPECT_EQ(m.CRIT_SIG(4), kCritAbsent) << c.name;
  }
}

TEST(Edit4, InsideReceiverUsesTheLoopSideAndNeverAnInfiniteConductivity) {
  // Inside the loop columns 1 and 2 of CRIT_TAU are -99999: the sign
  // reversal would have an infinite conductivity and is not added.  The C3
  // crossing, between taus -0.5 (0.2 ms) and 0.1 (0.5 ms), is at
  // t = 0.5 - 0.1 / 2 = 0.45 ms; its length scale is YLEN (IDIR 1) or XLEN
  // (IDIR 2).
  for (int idir : {1, 2}) {
    Merge m;
    m.L.g.XLEN = 40.0f;
    m.L.g.YLEN = 80.0f;
    m.L.g.IDIR = idir;
    m.L.w->INLOOP(1) = 1;
    m.L.w->ICRIT(1, 2) = 3;
    m.L.w->TIMES(1, 2) = 0.2f;
    m.L.w->TIMES(1, 3) = 0.4f;
    m.L.r.VZ_DATA(1, 2) = -1.0f;
    m.L.r.VZ_DATA(1, 3) = 1.0f;
    m.crit_tau(ICRIT_NONE_REAL, ICRIT_NONE_REAL, 0.0f);
    m.add(0.1f, -1.0f, 1.0f, 1);
    m.add(0.2f, -0.5f, 2.0f, 1);
    m.add(0.5f, 0.1f, 3.0f, 1);
    m.add(0.9f, 0.3f, 4.0f, 1);
    m.run();
    EXPECT_EQ(m.CRIT_SIG(3), kCritAbsent) << idir;
    EXPECT_EQ(m.CRIT_SIG(4), kCritAbsent) << idir;
    EXPECT_NEAR(m.CRIT_SIG(5), 0.45, 1e-6) << idir;
    const double s3 = sigma_at(0.45, 0.0, idir == 1 ? 80.0 : 40.0);
    EXPECT_NEAR(m.CRIT_SIG(6), s3, 1e-5 * s3) << idir;
    for (const auto& [t, s] : m.edited()) {
      EXPECT_TRUE(std::isfinite(t));
      EXPECT_TRUE(std::isfinite(s));
    }
    EXPECT_EQ(m.edited().size(), 4u);
  }
  // C3 outside the kept taus: no critical point at all, not even the sign
  // reversal.
  Merge out;
  out.L.w->INLOOP(1) = 1;
  out.L.w->ICRIT(1, 2) = 3;
  out.L.w->TIMES(1, 2) = 0.2f;
  out.L.w->TIMES(1, 3) = 0.4f;
  out.L.r.VZ_DATA(1, 2) = -1.0f;
  out.L.r.VZ_DATA(1, 3) = 1.0f;
  out.crit_tau(ICRIT_NONE_REAL, 0.0f, -0.5f);  // -0.5 = the smallest kept tau
  out.add(0.2f, -0.5f, 2.0f, 1);
  out.add(0.5f, 0.1f, 3.0f, 1);
  out.add(0.9f, 0.3f, 4.0f, 1);
  out.run();
  for (int col = 1; col <= 6; ++col) EXPECT_EQ(out.CRIT_SIG(col), kCritAbsent) << col;
}

TEST(Edit4, LongSoundingKeepsItsEarliestTwoHundredPoints) {
  // 300 candidates of one code, times and taus rising: the group keeps all
  // but its last (299 points), more than a row of EDITED_SIGS holds.
  Merge m;
  for (int k = 1; k <= 300; ++k)
    m.add(0.01f * static_cast<float>(k), -3.0f + 0.01f * static_cast<float>(k),
          static_cast<float>(k), 1);
  m.run();
  ASSERT_EQ(m.L.w->NEDIT(1), MAX_CHANNELS);
  for (int k = 1; k <= MAX_CHANNELS; ++k) {
    EXPECT_EQ(m.L.w->EDITED_SIGS(1, k, 1), 0.01f * static_cast<float>(k)) << k;
    EXPECT_EQ(m.L.w->EDITED_SIGS(1, k, 2), static_cast<float>(k)) << k;
  }
}

TEST(Edit4, CandidateListPreset) {
  auto list = std::make_unique<CandidateList>();
  list->TX(5) = 3.0f;
  list->IWHERE(kMergeCapacity) = 2;
  list->NP = 9;
  list->reset();
  EXPECT_EQ(list->NP, 0);
  EXPECT_EQ(list->TX(5), 0.0f);
  EXPECT_EQ(list->IWHERE(kMergeCapacity), 0);
  EXPECT_EQ(list->FSIG(1), -99999.0f);
  EXPECT_EQ(kMergeCapacity, 403);
}

}  // namespace
}  // namespace varn::core
