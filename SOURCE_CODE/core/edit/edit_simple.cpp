#include "core/edit/edit_simple.hpp"

#include <algorithm>
#include <cmath>

#include "core/edit/calc_deriv.hpp"
#include "core/edit/calc_depth5.hpp"

namespace varn::core {

namespace {

constexpr float kRejected = -1.0e33f;   // branch value of a rejected channel
constexpr int kRejectedFlag = -999;     // IFLAG of a channel EDIT_CENTRAL rejects
constexpr float kTauStart = -5.0f;      // running tau before the first point (grid start)
constexpr float kTauWindow = 0.5f;      // largest tau step for a lone fitted branch

using BranchPlanes = FortranArray3<float, MAX_STATIONS, MAX_CHANNELS, 4>;

int channels(const ProcessingRequest& r, int i) { return std::clamp(r.NCHNLZ(i), 0, MAX_CHANNELS); }
int stations(const ProcessingRequest& r) { return std::clamp(r.NSTN, 0, MAX_STATIONS); }

// The points one station keeps, in channel order: log10 time (ms),
// conductivity (S/m) and tau.
struct StationLists {
  FortranArray1<float, MAX_CHANNELS> TEMP_TIM, TEMP_SIG, TEMP_TAU;
  int n = 0;

  void reset() {
    TEMP_TIM.fill(0.0f);
    TEMP_SIG.fill(0.0f);
    TEMP_TAU.fill(0.0f);
    n = 0;
  }
  // Branch b (plane 1 conductivity, plane 2 tau) of channel k of station i.
  void append(const CoreWorkArrays& w, int i, int k, int b) {
    const auto& SIG = (b == 1) ? w.SIG1 : w.SIG2;
    n = n + 1;
    TEMP_TIM(n) = std::log10(w.TIMES(i, k));
    TEMP_SIG(n) = SIG(i, k, 1);
    TEMP_TAU(n) = SIG(i, k, 2);
  }
  void prune() { CALC_DERIV(n, TEMP_TIM.view(), TEMP_TAU.view(), TEMP_SIG.view()); }
  void write_edited(CoreWorkArrays& w, int i) const {
    w.NEDIT(i) = n;
    for (int k = 1; k <= n; ++k) {
      w.EDITED_SIGS(i, k, 1) = std::pow(10.0f, TEMP_TIM(k));
      w.EDITED_SIGS(i, k, 2) = TEMP_SIG(k);
    }
  }
};

// EDIT_CL2 and EDIT_B2: the first branch of every fitted channel.
void edit_first_branch(ProcessingRequest& r, CoreWorkArrays& w, bool prune) {
  StationLists lists;
  for (int i = 1; i <= stations(r); ++i) {
    lists.reset();
    w.NEDIT(i) = 0;
    for (int k = 1; k <= channels(r, i); ++k)
      if (w.IFLAG(i, k, 1) == 1) lists.append(w, i, k, 1);
    if (prune) lists.prune();
    lists.write_edited(w, i);
  }
}

// The tau of branch b (1 or 2) of channel k of station i.
float branch_tau(const CoreWorkArrays& w, int i, int k, int b) {
  return b == 1 ? w.SIG1(i, k, 2) : w.SIG2(i, k, 2);
}

// One channel k of the branch walk of EDIT_BSL2 from the running tau P:
// take(b) for each branch b it appends, in order; P moves to the tau of each.
template <class Take>
void walk_channel(const CoreWorkArrays& w, int i, int k, float& P, Take&& take) {
  const float t1 = w.SIG1(i, k, 2), t2 = w.SIG2(i, k, 2);
  const bool f1 = w.IFLAG(i, k, 1) == 1, f2 = w.IFLAG(i, k, 2) == 1;
  const auto step = [&](int b, float tau) {
    take(b);
    P = tau;
  };
  // A lone fitted branch is taken only a small step above the last tau.
  if (f1 && !f2 && P < t1 && t1 < P + kTauWindow) step(1, t1);
  if (f2 && !f1 && P < t2 && t2 < P + kTauWindow) step(2, t2);
  if (f1 && f2) {
    // Both fitted: the lower tau that still rises, without a window.
    if (P < t1 && t1 < t2) {
      step(1, t1);
    } else if (P < t2 && t2 < t1) {
      step(2, t2);
    } else {
      if (P < t1) step(1, t1);
      if (P < t2) step(2, t2);
    }
  }
}

// Whether the two fitted branches of channel k are distinct roots of its
// datum: they lie on opposite sides of the response's turning point, where
// the modelled value's conductivity derivative (plane 4) has opposite signs.
// Two fits of one root agree in that sign however far apart their
// tolerances leave them.
bool distinct_roots(const CoreWorkArrays& w, int i, int k) {
  const float d1 = w.SIG1(i, k, 4), d2 = w.SIG2(i, k, 4);
  return (d1 > 0.0f && d2 < 0.0f) || (d1 < 0.0f && d2 > 0.0f);
}

// The first point of a sounding that no channel before the turning point
// anchors, where channel k (the walk's first point) has both branches fitted
// at distinct roots: the branch the sounding continues from.  The walk takes
// the lower tau, which outside the loop, with the whole window late, is the
// far root on the early side of the turning point; the walk then takes the
// late root from the next channel on and that first point stands alone.  So
// the walk is run on from the lower tau to its next point p, and the higher
// branch is taken instead when p continues it: over a halfspace the tau of a
// sounding rises from one gate to a later one by exactly their step in
// log10 time (over layered ground by about that much), and p lies nearer
// that step above the higher branch than above the lower.  0: the lower
// branch, as the walk takes it.
int continued_branch(const ProcessingRequest& r, const CoreWorkArrays& w, int i, int k) {
  if (!distinct_roots(w, i, k)) return 0;
  const float t1 = w.SIG1(i, k, 2), t2 = w.SIG2(i, k, 2);
  if (t1 == t2) return 0;
  const int high = t1 > t2 ? 1 : 2;
  const float tau_low = std::min(t1, t2), tau_high = std::max(t1, t2);

  int next_channel = 0, next_branch = 0;
  float P = tau_low;
  for (int m = k + 1; m <= channels(r, i) && next_channel == 0; ++m) {
    walk_channel(w, i, m, P, [&](int b) {
      if (next_channel != 0) return;
      next_channel = m;
      next_branch = b;
    });
  }
  if (next_channel == 0) return 0;
  const float tau_p = branch_tau(w, i, next_channel, next_branch);
  const float step = std::log10(w.TIMES(i, next_channel) / w.TIMES(i, k));
  const float from_low = std::fabs(tau_p - tau_low - step);
  const float from_high = std::fabs(tau_p - tau_high - step);
  return (from_high < from_low && tau_high < tau_p) ? high : 0;
}

// The branch walk of EDIT_BSL2 for station i.
void choose_branches(const ProcessingRequest& r, const CoreWorkArrays& w, int i,
                     StationLists& lists) {
  const int nch = channels(r, i);
  // Channels up to the last negative plane-3 value lie before the turning
  // point: their first branch is taken as it stands.
  int L = 0;
  for (int k = 1; k <= nch; ++k)
    if (w.SIG1(i, k, 3) < 0.0f) L = k;
  float P = kTauStart;  // tau of the last point taken
  if (L > 0) {
    for (int k = 1; k <= L; ++k)
      if (w.IFLAG(i, k, 1) == 1) lists.append(w, i, k, 1);
    P = w.SIG1(i, L, 2);
  }

  for (int k = L + 1; k <= nch; ++k) {
    const bool both = w.IFLAG(i, k, 1) == 1 && w.IFLAG(i, k, 2) == 1;
    if (L == 0 && lists.n == 0 && both) {
      if (const int b = continued_branch(r, w, i, k); b != 0) {
        lists.append(w, i, k, b);
        P = branch_tau(w, i, k, b);
        continue;
      }
    }
    walk_channel(w, i, k, P, [&](int b) { lists.append(w, i, k, b); });
  }
}

}  // namespace

void EDIT_CL2(ProcessingRequest& r, CoreWorkArrays& w, const LineGeometry& g, float F) {
  edit_first_branch(r, w, r.IEDIT > 0);
  CALC_DEPTH5(r, w, g, F);
}

void EDIT_B2(ProcessingRequest& r, CoreWorkArrays& w, const LineGeometry& g, float F) {
  edit_first_branch(r, w, true);
  CALC_DEPTH5(r, w, g, F);
}

void EDIT_BSL2(ProcessingRequest& r, CoreWorkArrays& w, const LineGeometry& g, float F) {
  StationLists lists;
  for (int i = 1; i <= stations(r); ++i) {
    lists.reset();
    w.NEDIT(i) = 0;
    choose_branches(r, w, i, lists);
    lists.write_edited(w, i);
  }
  CALC_DEPTH5(r, w, g, F);
  if (r.IEDIT == 2) edit_bsl2_conductance_pass(r);
}

void edit_bsl2_conductance_pass(ProcessingRequest& r) {
  for (int i = 1; i <= stations(r); ++i) {
    if (r.NTOT_OUT(i) <= 1) continue;
    // Positions beyond the shortened count hold stale copies of the last
    // point; comparing with them could remove a kept point on rounding
    // alone, so the walk ends at the current count.  It never goes back.
    for (int j = 2; j <= r.NTOT_OUT(i); ++j) {
      const float v = r.COND_OUT(i, j - 1) * r.DEP_OUT(i, j - 1) / r.DEP_OUT(i, j);
      if (!(r.COND_OUT(i, j) < v)) continue;
      const int n = r.NTOT_OUT(i);
      for (int m = j; m <= n; ++m) {
        r.COND_OUT(i, m - 1) = r.COND_OUT(i, m);
        r.DEP_OUT(i, m - 1) = r.DEP_OUT(i, m);
        r.TIM_OUT(i, m - 1) = r.TIM_OUT(i, m);
        r.VX_DATA(i, m - 1) = r.VX_DATA(i, m);
        r.VY_DATA(i, m - 1) = r.VY_DATA(i, m);
        r.VZ_DATA(i, m - 1) = r.VZ_DATA(i, m);
      }
      r.NTOT_OUT(i) = n - 1;
    }
  }
}

void EDIT_CENTRAL(const ProcessingRequest& r, CoreWorkArrays& w) {
  const int nstn = stations(r);
  for (int k = 1; k <= MAX_CHANNELS; ++k) {
    for (int i = 1; i <= MAX_STATIONS; ++i) {
      const BranchPlanes* chosen = nullptr;  // branch taken, none: rejected
      if (i <= nstn && k <= channels(r, i)) {
        if (w.IFLAG(i, k, 1) == 1 && w.IFLAG(i, k, 2) == 1) {
          const float c = r.CRIT_TAU(i, 3);
          const float t1 = w.SIG1(i, k, 2), t2 = w.SIG2(i, k, 2);
          if (t2 < c && c < t1) {
            chosen = &w.SIG1;
          } else if (t1 < c && c < t2) {
            chosen = &w.SIG2;
          } else {
            w.IFLAG(i, k, 1) = kRejectedFlag;  // on the critical tau, or both on one side
          }
        } else {
          w.IFLAG(i, k, 1) = kRejectedFlag;
        }
      }
      for (int p = 1; p <= 4; ++p) w.SIG1(i, k, p) = chosen ? (*chosen)(i, k, p) : kRejected;
    }
  }
}

}  // namespace varn::core
