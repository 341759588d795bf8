#include "core/edit/edit4.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "base/internal_error.hpp"
#include "core/edit/sorting.hpp"
#include "core/model/station_model.hpp"

namespace varn::core {

namespace {

constexpr float kSameTime = 1.0e-4f;          // ms: closer points are at the same time
constexpr float kMinCrossingStep = 0.001f;    // ms: narrower brackets give no crossing
constexpr float kCritCode = 5.0f;             // branch-position code of a critical point
constexpr float kCritWeight = 1000.0f;        // passes any sensible MINDELTA
constexpr float kKeep = 0.0f;                 // drop flags
constexpr float kDrop = 1.0f;

using List = FortranArray1<float, kMergeCapacity>;

// True when v, rounded to the nearest integer (halves away from zero), is n.
// NaN, infinities and values beyond the integer range round to nothing.
bool rounds_to(float v, int n) {
  if (!std::isfinite(v) || std::fabs(v) >= 2.0e9f) return false;
  return std::lround(v) == n;
}

// A CRIT_SIG time that marks a critical point (not the -99999 preset).
bool crit_present(float t) { return std::isfinite(t) && !rounds_to(t, ICRIT_NONE); }

FortranView1<const float> cview(FortranView1<float> v) { return {v.data(), v.extent()}; }

}  // namespace

void CandidateList::reset() {
  NP = 0;
  TX.fill(0.0f);
  TAUX.fill(0.0f);
  IWHERE.fill(0);
  WEIGHT.fill(0.0f);
  FSIG.fill(kCritAbsent);
}

MergeContext make_merge_context(ProcessingRequest& r, CoreWorkArrays& w,
                                const LineGeometry& g, FortranView2<float> CRIT_SIG) {
  MergeContext ctx;
  ctx.CRIT_TAU = {r.CRIT_TAU.data(), r.CRIT_TAU.extent(1), r.CRIT_TAU.extent(2)};
  ctx.ICRIT = {w.ICRIT.data(), MAX_STATIONS, 3};
  ctx.INLOOP = {w.INLOOP.data(), MAX_STATIONS};
  ctx.OFF = {w.OFF.data(), MAX_STATIONS};
  ctx.XLEN = g.XLEN;
  ctx.YLEN = g.YLEN;
  ctx.IDIR = g.IDIR;
  ctx.TIMES = {w.TIMES.data(), MAX_STATIONS, MAX_CHANNELS};
  ctx.VZ_DATA = {r.VZ_DATA.data(), r.VZ_DATA.extent(1), r.VZ_DATA.extent(2)};
  ctx.CRIT_SIG = CRIT_SIG;
  ctx.EDITED_SIGS = w.EDITED_SIGS.view();
  ctx.NEDIT = w.NEDIT.view();
  return ctx;
}

// ---------------------------------------------------------------------------
// Critical points.

namespace {

// The station's three critical taus: C1 and C3 where the conductivity
// derivative of the response changes sign, C2 where the response itself
// does.
struct CriticalTaus {
  float C1, C2, C3;
};

// The kept points in tau order: ARRAY1 the taus, ARRAY2 the times (ms),
// entries 1..K.
struct TauOrder {
  List ARRAY1, ARRAY2;
  int K = 0;
  float amin() const { return ARRAY1(1); }
  float amax() const { return ARRAY1(K); }
};

// Stage 1: the K kept points (K >= 1) sorted by tau, their times carried
// along.
TauOrder in_tau_order(int K, FortranView1<const float> TAUX, FortranView1<const float> TX) {
  TauOrder o;
  o.K = K;
  o.ARRAY1.fill(kCritAbsent);
  o.ARRAY2.fill(kCritAbsent);
  for (int j = 1; j <= K; ++j) {
    o.ARRAY1(j) = TAUX(j);
    o.ARRAY2(j) = TX(j);
  }
  SHELL2(o.ARRAY1.view(), o.ARRAY2.view(), K);
  return o;
}

enum class CrossingSearch {
  kNone,         // case 0: no crossing is looked for
  kFirst,        // case 1: first crossing of C1
  kFirstLastC2,  // case 4: crossing of C1 followed by one of C2
  kSignOnly,     // case 2: nothing recorded
  kThirdAfterC2, // case 5: crossing of C3 after one of C2
  kThird,        // case 3: first crossing of C3
  kAll,          // case 6: C1, then C2, then C3
};

// Stage 2: which crossings of the critical taus the kept taus amin..amax
// can show, by receiver class and by whether the culling found a sign
// reversal of the data (`sign_reversal`: ICRIT(i,2) set).  Nothing (no
// value) when the kept taus miss the span of the critical taus: the station
// then gets no critical point at all, not even its sign reversal.
std::optional<CrossingSearch> crossing_search(int inloop, const CriticalTaus& c, float amin,
                                              float amax, bool sign_reversal) {
  if (inloop == 0) {
    // Outside receiver: the kept taus must reach the span C1..C3.
    if (c.C3 < amin || amax < c.C1) return std::nullopt;
    if (c.C1 < amin) {
      if (sign_reversal) {
        return c.C3 < amax ? CrossingSearch::kThirdAfterC2 : CrossingSearch::kSignOnly;
      }
      return c.C3 < amax ? CrossingSearch::kThird : CrossingSearch::kNone;
    }
    if (c.C1 == amin) {
      if (sign_reversal) return CrossingSearch::kNone;
      return c.C3 < amax ? CrossingSearch::kThird : CrossingSearch::kNone;
    }
    if (c.C1 > amin) {
      if (sign_reversal) {
        return c.C3 < amax ? CrossingSearch::kAll : CrossingSearch::kFirstLastC2;
      }
      return CrossingSearch::kFirst;
    }
    return CrossingSearch::kNone;  // C1 is not a number
  }
  if (inloop == 1) {
    // Inside receiver: only the derivative change C3, strictly inside the range.
    if (c.C3 <= amin || amax <= c.C3) return std::nullopt;
    return CrossingSearch::kThird;
  }
  return CrossingSearch::kNone;
}

// The brackets (j-1, j) in tau order of the first and the third crossing;
// 0: none.
struct Brackets {
  int j1 = 0, j3 = 0;
};

// Stage 3: the brackets the search finds.
Brackets find_brackets(CrossingSearch search, const TauOrder& o, const CriticalTaus& c) {
  const int K = o.K;
  const auto& ARRAY1 = o.ARRAY1;
  // next_c2(j), next_c3(j): first index >= j whose tau exceeds C2 (C3), 0 if
  // none.  They answer the "look from j on" scans of the nested searches.
  FortranArray1<int, kMergeCapacity> next_c2, next_c3;
  {
    int n2 = 0, n3 = 0;
    for (int j = K; j >= 1; --j) {
      if (c.C2 < ARRAY1(j)) n2 = j;
      if (c.C3 < ARRAY1(j)) n3 = j;
      next_c2(j) = n2;
      next_c3(j) = n3;
    }
  }

  Brackets b;
  switch (search) {
    case CrossingSearch::kFirst:
      for (int j = 2; j <= K; ++j)
        if (c.C1 < ARRAY1(j)) {
          b.j1 = j;
          break;
        }
      break;
    case CrossingSearch::kFirstLastC2:
      // Without a C2 crossing after it the scan runs on: j1 ends as the last
      // index above C1.
      for (int j = 2; j <= K; ++j)
        if (c.C1 < ARRAY1(j)) {
          b.j1 = j;
          if (next_c2(j) != 0) break;
        }
      break;
    case CrossingSearch::kAll:
      for (int j = 2; j <= K; ++j)
        if (c.C1 < ARRAY1(j)) {
          b.j1 = j;
          const int jj = next_c2(j);
          if (jj != 0 && next_c3(jj) != 0) {
            b.j3 = next_c3(jj);
            break;
          }
        }
      break;
    case CrossingSearch::kThirdAfterC2:
      for (int j = 2; j <= K; ++j)
        if (c.C2 < ARRAY1(j) && next_c3(j) != 0) {
          b.j3 = next_c3(j);
          break;
        }
      break;
    case CrossingSearch::kThird:
      for (int j = 2; j <= K; ++j)
        if (c.C3 < ARRAY1(j)) {
          b.j3 = j;
          break;
        }
      break;
    case CrossingSearch::kSignOnly:
    case CrossingSearch::kNone:
      break;
  }
  return b;
}

// Stage 4: two points less than 0.001 ms apart do not bracket a usable
// crossing.
void drop_narrow_brackets(Brackets& b, const TauOrder& o) {
  const auto narrow = [&](int j) { return o.ARRAY2(j) - o.ARRAY2(j - 1) < kMinCrossingStep; };
  if (b.j1 != 0 && narrow(b.j1)) b.j1 = 0;
  if (b.j3 != 0 && narrow(b.j3)) b.j3 = 0;
}

// The channel k after which station i's data change sign, found from the
// turning channel ic (at least 2): the sign reversal lies between channels k
// and k+1.  0 when the data offer no such pair.
//
// The culling takes as turning channel the first from channel 6 on that is
// above the noise level, so ic marks where the decay has turned, not always
// where it crossed zero:
//  - channels ic-1 and ic of opposite signs: the data cross zero right
//    there, k = ic-1 (a decay that falls through zero at ic included, which
//    only a negative CUTOFF lets through);
//  - channels ic-1 and ic of one sign: a decay that turned positive before
//    channel 6.  The line through these two would meet zero outside their
//    times (before the decay began, or at a negative time).  The data cross
//    zero between the last negative channel before ic and the channel after
//    it, which is not negative unless it is ic itself; without a negative
//    channel before ic, or with ic itself negative, there is no crossing.
int sign_change_before(FortranView2<const float> V, int i, int ic) {
  const float before = V(i, ic - 1), at = V(i, ic);
  if ((before < 0.0f && at > 0.0f) || (before > 0.0f && at < 0.0f)) return ic - 1;
  for (int k = ic - 1; k >= 1; --k) {
    if (V(i, k) < 0.0f) return V(i, k + 1) >= 0.0f ? k : 0;
  }
  return 0;
}

// Stage 5: the critical points of station i into its row of CRIT_SIG: the
// crossings of C1 and C3 in their brackets, and the sign reversal of the
// data from the turning channel ic (ICRIT_NONE: none).
void write_critical_points(int i, const Brackets& b, const TauOrder& o, const CriticalTaus& c,
                           int ic, const MergeContext& ctx) {
  const float L = normalising_length(ctx.INLOOP(i), ctx.OFF(i), ctx.IDIR, ctx.XLEN, ctx.YLEN);

  // Conductivity whose normalised time at t (ms) is tau; the pair is kept
  // only when both come out finite (an absent critical tau of -9999 or
  // -99999 would give an infinite conductivity).  This is sigma_for_tau
  // with the divisor multiplied out left to right, ((10^tau mu0) L) L, where
  // the estimators' start values square L first: the two orders differ in
  // the last bit, and the critical points of the merged soundings have
  // always been formed this way.
  const auto write_pair = [&](int column, float t, float tau) {
    const float sigma = (t * 0.001f) / (std::pow(10.0f, tau) * kMu0Single * L * L);
    if (!std::isfinite(t) || !std::isfinite(sigma)) return;
    ctx.CRIT_SIG(i, column) = t;
    ctx.CRIT_SIG(i, column + 1) = sigma;
  };
  // Time at which the straight line between the bracketing points reaches C.
  const auto crossing_time = [&](int j, float C) {
    const float g = (o.ARRAY1(j) - o.ARRAY1(j - 1)) / (o.ARRAY2(j) - o.ARRAY2(j - 1));
    return o.ARRAY2(j) - (o.ARRAY1(j) - C) / g;
  };

  if (b.j1 != 0) write_pair(1, crossing_time(b.j1, c.C1), c.C1);
  if (ic != ICRIT_NONE && ic >= 2 && ic <= ctx.TIMES.extent(2)) {
    const int k = sign_change_before(ctx.VZ_DATA, i, ic);
    if (k != 0) {
      // Linear zero crossing of the data between channels k and k+1: the
      // straight line through (time, value) of the two channels, in linear
      // time and linear value, meets zero at t.
      const float T1 = ctx.TIMES(i, k), T2 = ctx.TIMES(i, k + 1);
      const float V1 = ctx.VZ_DATA(i, k), V2 = ctx.VZ_DATA(i, k + 1);
      write_pair(3, T2 - (T2 - T1) * V2 / (V2 - V1), c.C2);
    }
  }
  if (b.j3 != 0) write_pair(5, crossing_time(b.j3, c.C3), c.C3);
}

}  // namespace

void FIND_CRIT_SIG2(int i, int K, FortranView1<const float> TAUX,
                    FortranView1<const float> TX, const MergeContext& ctx) {
  // Without kept points there is no tau range to place a crossing in.
  if (K < 1) return;
  const TauOrder order = in_tau_order(K, TAUX, TX);
  const CriticalTaus c{ctx.CRIT_TAU(i, 1), ctx.CRIT_TAU(i, 2), ctx.CRIT_TAU(i, 3)};
  const int ic = ctx.ICRIT(i, 2);
  const std::optional<CrossingSearch> search =
      crossing_search(ctx.INLOOP(i), c, order.amin(), order.amax(), ic != ICRIT_NONE);
  if (!search) return;
  Brackets brackets = find_brackets(*search, order, c);
  drop_narrow_brackets(brackets, order);
  write_critical_points(i, brackets, order, c, ic, ctx);
}

// ---------------------------------------------------------------------------
// The merge, as a sequence of stages on the station's lists.

namespace {

// The five lists of the merge (the candidate list's, rewritten in place) and
// its work lists.  Entries 1..K are the points kept so far.
struct MergeLists {
  FortranView1<float> TX, TAUX, WEIGHT, FSIG;
  List WHERR;  // code as a real, permuted with the others
  List DROP;   // drop flag per point: 0.0 keep, 1.0 drop
  List WKSP;
  FortranArray1<int, kMergeCapacity> IWKSP;
  int K = 0;

  explicit MergeLists(CandidateList& list)
      : TX(list.TX.view()), TAUX(list.TAUX.view()), WEIGHT(list.WEIGHT.view()),
        FSIG(list.FSIG.view()) {
    for (int j = 1; j <= kMergeCapacity; ++j) WHERR(j) = static_cast<float>(list.IWHERE(j));
    DROP.fill(kKeep);
  }
  void keep(float t, float tau, float sigma, float code, float weight) {
    K = K + 1;
    TX(K) = t;
    TAUX(K) = tau;
    FSIG(K) = sigma;
    WHERR(K) = code;
    WEIGHT(K) = weight;
  }
};

// Steps 1-3: group the NP candidates by code and keep, within each code
// 1 to 4, the points that advance in time and in tau.  Each group is copied
// out before any kept point is written back; the list is in code order, so
// the write-back never reaches a later group.  The rest of the list is
// cleared.
void keep_advancing_points(MergeLists& m, int NP) {
  SORT_5(NP, m.WHERR.view(), m.TX, m.TAUX, m.FSIG, m.WEIGHT, m.WKSP.view(), m.IWKSP.view());
  List TEMP1, TEMP2, TEMP3, TEMP4, TEMP5;  // one group: time, tau, sigma, code, weight
  for (int c = 1; c <= 4; ++c) {
    int n = 0;
    for (int j = 1; j <= NP; ++j) {
      if (!rounds_to(m.WHERR(j), c)) continue;
      n = n + 1;
      TEMP1(n) = m.TX(j);
      TEMP2(n) = m.TAUX(j);
      TEMP3(n) = m.FSIG(j);
      TEMP4(n) = m.WHERR(j);
      TEMP5(n) = m.WEIGHT(j);
    }
    if (n == 0) continue;
    SORT_5(n, TEMP1.view(), TEMP2.view(), TEMP3.view(), TEMP4.view(), TEMP5.view(),
           m.WKSP.view(), m.IWKSP.view());
    const auto keep_entry = [&](int j) { m.keep(TEMP1(j), TEMP2(j), TEMP3(j), TEMP4(j), TEMP5(j)); };
    // The first point always; a later one when its successor lies later in
    // both time and tau; the group's last point never.
    keep_entry(1);
    if (n >= 3) {
      if (TEMP1(2) > TEMP1(1) && TEMP2(2) > TEMP2(1)) keep_entry(2);
      for (int j = 3; j <= n - 1; ++j)
        if (TEMP1(j + 1) > TEMP1(j) && TEMP2(j + 1) > TEMP2(j)) keep_entry(j);
    }
  }
  for (int j = m.K + 1; j <= NP; ++j) {
    m.TX(j) = 0.0f;
    m.TAUX(j) = 0.0f;
    m.FSIG(j) = 0.0f;
    m.WHERR(j) = 0.0f;
    m.WEIGHT(j) = 0.0f;
  }
}

// Steps 4-5: the station's critical points join the kept points.
void add_critical_points(MergeLists& m, int i, const MergeContext& ctx) {
  if (ctx.ICRIT(i, 1) != ICRIT_NONE || ctx.ICRIT(i, 2) != ICRIT_NONE ||
      ctx.ICRIT(i, 3) != ICRIT_NONE)
    FIND_CRIT_SIG2(i, m.K, cview(m.TAUX), cview(m.TX), ctx);
  for (int p = 1; p <= N_CRIT; ++p) {
    if (!crit_present(ctx.CRIT_SIG(i, 2 * p - 1))) continue;
    m.keep(ctx.CRIT_SIG(i, 2 * p - 1), ctx.CRIT_TAU(i, p), ctx.CRIT_SIG(i, 2 * p), kCritCode,
           kCritWeight);
  }
}

// Steps 6-8: time order, then of two points at the same time the one
// farther from a reference conductivity is dropped.
void resolve_same_times(MergeLists& m, int i, const MergeContext& ctx) {
  SORT_5(m.K, m.TX, m.TAUX, m.FSIG, m.WHERR.view(), m.WEIGHT, m.WKSP.view(), m.IWKSP.view());
  const FortranView1<float> TX = m.TX, TAUX = m.TAUX, FSIG = m.FSIG;
  List& DROP = m.DROP;

  // First pair: the reference is the next point when that is not itself a
  // pair, else the critical point on the side of C2 where both lie.
  const float C2 = ctx.CRIT_TAU(i, 2);
  bool first_pair_has_reference = false;
  float first_pair_reference = 0.0f;
  if (std::fabs(TX(1) - TX(2)) < kSameTime) {
    bool compare = true;
    float R = 0.0f;
    if (std::fabs(TX(3) - TX(4)) > kSameTime) {
      R = FSIG(3);
    } else if (C2 > TAUX(1) && C2 > TAUX(2)) {
      R = ctx.CRIT_SIG(i, 2);
    } else if (TAUX(1) > C2 && TAUX(2) > C2) {
      R = ctx.CRIT_SIG(i, 6);
    } else {
      DROP(1) = kDrop;  // straddling C2: neither can be told right
      DROP(2) = kDrop;
      compare = false;
    }
    if (compare) {
      const float d1 = std::fabs(FSIG(1) - R), d2 = std::fabs(FSIG(2) - R);
      if (d1 > d2) {
        DROP(1) = kDrop;
      } else {
        DROP(2) = kDrop;  // equal distances drop the second
      }
      first_pair_has_reference = true;
      first_pair_reference = R;
    }
  }

  // Later pairs: the reference is the point before the pair when it is
  // kept, else the one before that.
  for (int j = 3; j <= m.K; ++j) {
    if (!(std::fabs(TX(j) - TX(j - 1)) < kSameTime)) continue;
    float R;
    if (DROP(j - 2) == kKeep) {
      R = FSIG(j - 2);
    } else if (j >= 4) {
      R = FSIG(j - 3);
    } else if (first_pair_has_reference) {
      // Points 1 and 2 were a pair and point 1 lost: points 2 and 3 are
      // weighed against the reference that settled the first pair.
      R = first_pair_reference;
    } else {
      // Both of the first pair were dropped: point 3 stays without a
      // comparison.
      continue;
    }
    const float d1 = std::fabs(FSIG(j - 1) - R), d2 = std::fabs(FSIG(j) - R);
    if (d1 > d2) DROP(j - 1) = kDrop;
    if (d2 > d1) DROP(j) = kDrop;
    if (std::fabs(d2 - d1) < kSameTime) DROP(j) = kDrop;
  }
}

// Steps 9-12: the kept points in time order; from the latest back, tau
// must rise towards the later point and the branches must lie at least
// |MINDELTA| apart.  The sounding goes to EDITED_SIGS in ascending time; one
// longer than a row keeps its earliest points.
void write_sounding(MergeLists& m, float MINDELTA, int i, const MergeContext& ctx) {
  SORT_5(m.K, m.DROP.view(), m.TX, m.TAUX, m.FSIG, m.WEIGHT, m.WKSP.view(), m.IWKSP.view());
  int NZ = 0;
  for (int j = 1; j <= m.K; ++j)
    if (rounds_to(m.DROP(j), 0)) NZ = NZ + 1;
  if (NZ == 0) return;
  SORT_4(NZ, m.TX, m.TAUX, m.FSIG, m.WEIGHT, m.WKSP.view(), m.IWKSP.view());

  List TEMPTIM, TEMPSIG;  // the sounding from the latest point back
  const float min_weight = std::fabs(MINDELTA);
  int n = 0;
  for (int j = NZ; j >= 1; --j) {
    if (m.DROP(j) != kKeep) continue;  // dropped before it was reached
    if (j >= 2 && m.TAUX(j - 1) >= m.TAUX(j)) m.DROP(j - 1) = kDrop;
    if (m.WEIGHT(j) >= min_weight) {
      n = n + 1;
      TEMPTIM(n) = m.TX(j);
      TEMPSIG(n) = m.FSIG(j);
    }
  }

  const int row = ctx.EDITED_SIGS.extent(2);
  ctx.NEDIT(i) = std::min(n, row);
  for (int j = 1; j <= n; ++j) {
    const int position = n - j + 1;
    if (position > row) continue;  // the latest points of an over-long sounding
    ctx.EDITED_SIGS(i, position, 1) = TEMPTIM(j);
    ctx.EDITED_SIGS(i, position, 2) = TEMPSIG(j);
  }
}

}  // namespace

void EDIT4(CandidateList& list, float MINDELTA, int i, const MergeContext& ctx) {
  VARN_EXPECTS(list.NP >= 1 && list.NP <= 2 * MAX_CHANNELS && i >= 1 && i <= MAX_STATIONS);
  ctx.NEDIT(i) = 0;
  // Two candidates per channel at most; three places stay free for the
  // critical points.
  const int NP = std::clamp(list.NP, 0, 2 * MAX_CHANNELS);
  if (NP < 1) return;
  MergeLists m(list);
  keep_advancing_points(m, NP);
  add_critical_points(m, i, ctx);
  if (m.K == 0) return;  // nothing kept and no critical point: NEDIT(i) = 0
  resolve_same_times(m, i, ctx);
  write_sounding(m, MINDELTA, i, ctx);
}

}  // namespace varn::core
