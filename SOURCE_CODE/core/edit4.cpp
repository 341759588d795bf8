#include "core/edit4.hpp"

#include <algorithm>
#include <cmath>

#include "core/sorting.hpp"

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

enum class CrossingSearch {
  kNone,         // case 0: no crossing is looked for
  kFirst,        // case 1: first crossing of C1
  kFirstLastC2,  // case 4: crossing of C1 followed by one of C2
  kSignOnly,     // case 2: nothing recorded
  kThirdAfterC2, // case 5: crossing of C3 after one of C2
  kThird,        // case 3: first crossing of C3
  kAll,          // case 6: C1, then C2, then C3
};

}  // namespace

void FIND_CRIT_SIG2(int i, int K, FortranView1<const float> TAUX,
                    FortranView1<const float> TX, const MergeContext& ctx) {
  // Without kept points there is no tau range to place a crossing in.
  if (K < 1) return;
  List ARRAY1, ARRAY2;  // taus and times, in tau order
  ARRAY1.fill(kCritAbsent);
  ARRAY2.fill(kCritAbsent);
  for (int j = 1; j <= K; ++j) {
    ARRAY1(j) = TAUX(j);
    ARRAY2(j) = TX(j);
  }
  SHELL2(ARRAY1.view(), ARRAY2.view(), K);
  const float amin = ARRAY1(1);
  const float amax = ARRAY1(K);
  const float C1 = ctx.CRIT_TAU(i, 1);
  const float C2 = ctx.CRIT_TAU(i, 2);
  const float C3 = ctx.CRIT_TAU(i, 3);
  const int ic = ctx.ICRIT(i, 2);
  const bool ic_set = ic != ICRIT_NONE;

  CrossingSearch search = CrossingSearch::kNone;
  if (ctx.INLOOP(i) == 0) {
    // Outside receiver: the kept taus must reach the span C1..C3.
    if (C3 < amin || amax < C1) return;
    if (C1 < amin) {
      search = ic_set ? (C3 < amax ? CrossingSearch::kThirdAfterC2 : CrossingSearch::kSignOnly)
                      : (C3 < amax ? CrossingSearch::kThird : CrossingSearch::kNone);
    } else if (C1 == amin) {
      search = ic_set ? CrossingSearch::kNone
                      : (C3 < amax ? CrossingSearch::kThird : CrossingSearch::kNone);
    } else if (C1 > amin) {
      search = ic_set ? (C3 < amax ? CrossingSearch::kAll : CrossingSearch::kFirstLastC2)
                      : CrossingSearch::kFirst;
    }
  } else if (ctx.INLOOP(i) == 1) {
    // Inside receiver: only the derivative change C3, strictly inside the range.
    if (C3 <= amin || amax <= C3) return;
    search = CrossingSearch::kThird;
  }

  // next_c2(j), next_c3(j): first index >= j whose tau exceeds C2 (C3), 0 if
  // none.  They answer the "look from j on" scans of the nested searches.
  FortranArray1<int, kMergeCapacity> next_c2, next_c3;
  {
    int n2 = 0, n3 = 0;
    for (int j = K; j >= 1; --j) {
      if (C2 < ARRAY1(j)) n2 = j;
      if (C3 < ARRAY1(j)) n3 = j;
      next_c2(j) = n2;
      next_c3(j) = n3;
    }
  }

  int j1 = 0, j3 = 0;  // brackets (j-1, j) of the first and third crossing
  switch (search) {
    case CrossingSearch::kFirst:
      for (int j = 2; j <= K; ++j)
        if (C1 < ARRAY1(j)) {
          j1 = j;
          break;
        }
      break;
    case CrossingSearch::kFirstLastC2:
      // Without a C2 crossing after it the scan runs on: j1 ends as the last
      // index above C1.
      for (int j = 2; j <= K; ++j)
        if (C1 < ARRAY1(j)) {
          j1 = j;
          if (next_c2(j) != 0) break;
        }
      break;
    case CrossingSearch::kAll:
      for (int j = 2; j <= K; ++j)
        if (C1 < ARRAY1(j)) {
          j1 = j;
          const int jj = next_c2(j);
          if (jj != 0 && next_c3(jj) != 0) {
            j3 = next_c3(jj);
            break;
          }
        }
      break;
    case CrossingSearch::kThirdAfterC2:
      for (int j = 2; j <= K; ++j)
        if (C2 < ARRAY1(j) && next_c3(j) != 0) {
          j3 = next_c3(j);
          break;
        }
      break;
    case CrossingSearch::kThird:
      for (int j = 2; j <= K; ++j)
        if (C3 < ARRAY1(j)) {
          j3 = j;
          break;
        }
      break;
    case CrossingSearch::kSignOnly:
    case CrossingSearch::kNone:
      break;
  }
  // Two points less than 0.001 ms apart do not bracket a usable crossing.
  if (j1 != 0 && ARRAY2(j1) - ARRAY2(j1 - 1) < kMinCrossingStep) j1 = 0;
  if (j3 != 0 && ARRAY2(j3) - ARRAY2(j3 - 1) < kMinCrossingStep) j3 = 0;

  // Length scale of the normalised time: the receiver offset outside the
  // loop, the loop side across the dominant offset direction inside it.
  float L;
  if (ctx.INLOOP(i) == 0) {
    L = ctx.OFF(i);
  } else if (ctx.INLOOP(i) == 1 && ctx.IDIR == 1) {
    L = ctx.YLEN;
  } else if (ctx.INLOOP(i) == 1 && ctx.IDIR == 2) {
    L = ctx.XLEN;
  } else {
    return;  // no length scale, no conductivity: no critical point
  }

  // Conductivity whose normalised time at t (ms) is tau; the pair is kept
  // only when both come out finite (an absent critical tau of -9999 or
  // -99999 would give an infinite conductivity).
  const auto write_pair = [&](int column, float t, float tau) {
    const float sigma = (t * 0.001f) / (std::pow(10.0f, tau) * kMu0Single * L * L);
    if (!std::isfinite(t) || !std::isfinite(sigma)) return;
    ctx.CRIT_SIG(i, column) = t;
    ctx.CRIT_SIG(i, column + 1) = sigma;
  };
  // Time at which the straight line between the bracketing points reaches C.
  const auto crossing_time = [&](int j, float C) {
    const float g = (ARRAY1(j) - ARRAY1(j - 1)) / (ARRAY2(j) - ARRAY2(j - 1));
    return ARRAY2(j) - (ARRAY1(j) - C) / g;
  };

  if (j1 != 0) write_pair(1, crossing_time(j1, C1), C1);
  if (ic_set && ic >= 2 && ic <= ctx.TIMES.extent(2)) {
    // Linear zero crossing of the data between channels ic-1 and ic.
    const float T1 = ctx.TIMES(i, ic - 1), T2 = ctx.TIMES(i, ic);
    const float V1 = ctx.VZ_DATA(i, ic - 1), V2 = ctx.VZ_DATA(i, ic);
    write_pair(3, T2 - (T2 - T1) * V2 / (V2 - V1), C2);
  }
  if (j3 != 0) write_pair(5, crossing_time(j3, C3), C3);
}

// ---------------------------------------------------------------------------
// The merge.

void EDIT4(CandidateList& list, float MINDELTA, int i, const MergeContext& ctx) {
  ctx.NEDIT(i) = 0;
  // Two candidates per channel at most; three places stay free for the
  // critical points.
  const int NP = std::clamp(list.NP, 0, 2 * MAX_CHANNELS);
  if (NP < 1) return;

  const FortranView1<float> TX = list.TX.view(), TAUX = list.TAUX.view(),
                            WEIGHT = list.WEIGHT.view(), FSIG = list.FSIG.view();
  List WHERR, DROP, WKSP;
  FortranArray1<int, kMergeCapacity> IWKSP;
  List TEMP1, TEMP2, TEMP3, TEMP4, TEMP5;  // one code group: time, tau, sigma, code, weight

  // 1. Group the candidates by branch-position code.
  for (int j = 1; j <= kMergeCapacity; ++j) WHERR(j) = static_cast<float>(list.IWHERE(j));
  SORT_5(NP, WHERR.view(), TX, TAUX, FSIG, WEIGHT, WKSP.view(), IWKSP.view());
  DROP.fill(kKeep);

  int K = 0;  // kept points, written back into entries 1..K
  const auto keep = [&](float t, float tau, float sigma, float code, float weight) {
    K = K + 1;
    TX(K) = t;
    TAUX(K) = tau;
    FSIG(K) = sigma;
    WHERR(K) = code;
    WEIGHT(K) = weight;
  };

  // 2. Within each code, keep the points that advance in time and in tau.
  // The group is copied out before any kept point is written back; the list
  // is in code order, so the write-back never reaches a later group.
  for (int c = 1; c <= 4; ++c) {
    int m = 0;
    for (int j = 1; j <= NP; ++j) {
      if (!rounds_to(WHERR(j), c)) continue;
      m = m + 1;
      TEMP1(m) = TX(j);
      TEMP2(m) = TAUX(j);
      TEMP3(m) = FSIG(j);
      TEMP4(m) = WHERR(j);
      TEMP5(m) = WEIGHT(j);
    }
    if (m == 0) continue;
    SORT_5(m, TEMP1.view(), TEMP2.view(), TEMP3.view(), TEMP4.view(), TEMP5.view(),
           WKSP.view(), IWKSP.view());
    const auto keep_entry = [&](int j) { keep(TEMP1(j), TEMP2(j), TEMP3(j), TEMP4(j), TEMP5(j)); };
    keep_entry(1);
    if (m >= 3) {
      if (TEMP1(2) > TEMP1(1) && TEMP2(2) > TEMP2(1)) keep_entry(2);
      for (int j = 3; j <= m - 1; ++j)
        if (TEMP1(j + 1) > TEMP1(j) && TEMP2(j + 1) > TEMP2(j)) keep_entry(j);
    }
  }

  // 3. Clear the rest of the list.
  for (int j = K + 1; j <= NP; ++j) {
    TX(j) = 0.0f;
    TAUX(j) = 0.0f;
    FSIG(j) = 0.0f;
    WHERR(j) = 0.0f;
    WEIGHT(j) = 0.0f;
  }

  // 4-5. Critical points.
  if (ctx.ICRIT(i, 1) != ICRIT_NONE || ctx.ICRIT(i, 2) != ICRIT_NONE ||
      ctx.ICRIT(i, 3) != ICRIT_NONE)
    FIND_CRIT_SIG2(i, K, cview(TAUX), cview(TX), ctx);
  for (int p = 1; p <= N_CRIT; ++p) {
    if (!crit_present(ctx.CRIT_SIG(i, 2 * p - 1))) continue;
    keep(ctx.CRIT_SIG(i, 2 * p - 1), ctx.CRIT_TAU(i, p), ctx.CRIT_SIG(i, 2 * p), kCritCode,
         kCritWeight);
  }
  if (K == 0) return;  // nothing kept and no critical point: NEDIT(i) = 0

  // 6. Time order.
  SORT_5(K, TX, TAUX, FSIG, WHERR.view(), WEIGHT, WKSP.view(), IWKSP.view());

  // 7. A first pair at the same time: keep the point nearer a reference
  // conductivity (the next point when it is not itself a pair, else the
  // critical point on the side of C2 where both lie).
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
      DROP(1) = kDrop;
      DROP(2) = kDrop;
      compare = false;
    }
    if (compare) {
      const float d1 = std::fabs(FSIG(1) - R), d2 = std::fabs(FSIG(2) - R);
      if (d1 > d2) {
        DROP(1) = kDrop;
      } else {
        DROP(2) = kDrop;
      }
      first_pair_has_reference = true;
      first_pair_reference = R;
    }
  }

  // 8. Later pairs: the reference is the last point before the pair that is
  // still kept.
  if (K >= 3) {
    for (int j = 3; j <= K; ++j) {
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
        // Both of the first pair were dropped; point 3 stays without a
        // comparison.
        continue;
      }
      const float d1 = std::fabs(FSIG(j - 1) - R), d2 = std::fabs(FSIG(j) - R);
      if (d1 > d2) DROP(j - 1) = kDrop;
      if (d2 > d1) DROP(j) = kDrop;
      if (std::fabs(d2 - d1) < kSameTime) DROP(j) = kDrop;
    }
  }

  // 9-10. Kept points first, then in time order.
  SORT_5(K, DROP.view(), TX, TAUX, FSIG, WEIGHT, WKSP.view(), IWKSP.view());
  int NZ = 0;
  for (int j = 1; j <= K; ++j)
    if (rounds_to(DROP(j), 0)) NZ = NZ + 1;
  if (NZ == 0) return;
  SORT_4(NZ, TX, TAUX, FSIG, WEIGHT, WKSP.view(), IWKSP.view());

  // 11. From the latest point back: tau must rise towards the later point,
  // and the branches must lie at least |MINDELTA| apart.
  List TEMPTIM, TEMPSIG;  // the sounding in reverse order
  const float min_weight = std::fabs(MINDELTA);
  int n = 0;
  for (int j = NZ; j >= 1; --j) {
    if (DROP(j) != kKeep) continue;
    if (j >= 2 && TAUX(j - 1) >= TAUX(j)) DROP(j - 1) = kDrop;
    if (WEIGHT(j) >= min_weight) {
      n = n + 1;
      TEMPTIM(n) = TX(j);
      TEMPSIG(n) = FSIG(j);
    }
  }

  // 12. Ascending time.  A sounding longer than a row keeps its earliest
  // points (positions 1..200), the latest ones are given up.
  const int row = ctx.EDITED_SIGS.extent(2);
  ctx.NEDIT(i) = std::min(n, row);
  for (int j = 1; j <= n; ++j) {
    const int position = n - j + 1;
    if (position > row) continue;
    ctx.EDITED_SIGS(i, position, 1) = TEMPTIM(j);
    ctx.EDITED_SIGS(i, position, 2) = TEMPSIG(j);
  }
}

}  // namespace varn::core
