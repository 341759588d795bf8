#include "core/edit/edit_sig3.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "core/edit/calc_depth5.hpp"
#include "core/edit/edit_simple.hpp"
#include "core/model/char_curves.hpp"
#include "core/model/station_model.hpp"

namespace varn::core {

namespace {

// Branch-position code from the signs of the two estimator values a (plane 3)
// and b (plane 4): 1 (+,+), 2 (+,-), 3 (-,-), 4 (-,+); 0 when either is
// zero (or not a number), which the merge never keeps.
int branch_position(float a, float b) {
  if (a > 0.0f && b > 0.0f) return 1;
  if (a > 0.0f && b < 0.0f) return 2;
  if (a < 0.0f && b < 0.0f) return 3;
  if (a < 0.0f && b > 0.0f) return 4;
  return 0;
}

}  // namespace

// The turning points of a station's response (the zeros of its conductivity
// derivative curve) and the sign changes of the response itself, each at the
// zero of the straight line between the two grid points around it.  A point
// without a sign (exactly zero, or not a number) is passed over.
StationRoots::StationRoots(const CoreWorkArrays& w, int i) {
  const int s = w.IXREF(i) != 0 ? w.IXREF(i) : i;  // the station whose curves it shares
  const auto zeros = [&](int plane, std::vector<float>& out) {
    int jp = 0;  // last grid point with a sign
    for (int j = 1; j <= N_TAU; ++j) {
      const float v = w.CHARS(s, j, plane);
      if (sign_of(v) == 0) continue;
      const float vp = jp != 0 ? w.CHARS(s, jp, plane) : v;
      if (sign_of(v) != sign_of(vp)) {
        out.push_back(w.TAU(jp) + (w.TAU(j) - w.TAU(jp)) * (vp / (vp - v)));
      }
      jp = j;
    }
  };
  zeros(2, turning_);
  zeros(1, sign_changes_);
}

float StationRoots::second_root_separation(float tau1) const {
  float separation = kNoSecondBranch;
  if (!std::isfinite(tau1)) return separation;
  for (const float tp : turning_) {
    const float lo = std::min(tau1, tp), hi = std::max(tau1, tp);
    const bool response_changes_sign = std::any_of(
        sign_changes_.begin(), sign_changes_.end(), [&](float c) { return lo < c && c < hi; });
    if (!response_changes_sign) separation = std::min(separation, 2.0f * (hi - lo));
  }
  return separation;
}

void gather_candidates(const CoreWorkArrays& w, int i, int nchnl, BranchWeighing weighing,
                       CandidateList& list) {
  list.reset();
  std::optional<StationRoots> roots;  // formed at the first channel that needs it
  const auto weight_of = [&](int k) {
    if (weighing.one_solution) return kNoSecondBranch;
    const float tau1 = w.SIG1(i, k, 2);
    if (w.SIG1(i, k, 1) != w.SIG2(i, k, 1) || tau1 != w.SIG2(i, k, 2) ||
        !weighing.signed_curves) {
      return std::fabs(tau1 - w.SIG2(i, k, 2));
    }
    // Both branches at one conductivity: the second was started on the
    // first (no critical time placed it) and confirmed it.  Their distance of
    // 0 says nothing of how close the datum's other root is; the curves do.
    if (!roots) roots.emplace(w, i);
    return roots->second_root_separation(tau1);
  };
  int n = 0;
  for (int k = 1; k <= nchnl; ++k) {
    if (w.IFLAG(i, k, 1) != 1 || w.IFLAG(i, k, 2) != 1) continue;
    const float weight = weight_of(k);
    for (const auto* SIG : {&w.SIG1, &w.SIG2}) {
      n = n + 1;
      list.TX(n) = w.TIMES(i, k);
      list.TAUX(n) = (*SIG)(i, k, 2);
      list.FSIG(n) = (*SIG)(i, k, 1);
      list.IWHERE(n) = branch_position((*SIG)(i, k, 3), (*SIG)(i, k, 4));
      list.WEIGHT(n) = weight;
    }
  }
  list.NP = n;
}

void EDIT_SIG3(ProcessingRequest& r, CoreWorkArrays& w, const LineGeometry& g,
               const ModePlan& plan) {
  FortranArray2<float, MAX_STATIONS, kCritSigColumns> CRIT_SIG;
  CRIT_SIG.fill(kCritAbsent);

  switch (plan.editor) {
    case Editor::None:
      return;
    case Editor::OneBranch:
      EDIT_CL2(r, w, g, plan.depth_factor);
      return;
    case Editor::CentralLoop:
      EDIT_CENTRAL(r, w);
      EDIT_CL2(r, w, g, plan.depth_factor);
      return;
    case Editor::InLoopB:
      EDIT_B2(r, w, g, plan.depth_factor);
      return;
    case Editor::BFieldBranches:
      EDIT_BSL2(r, w, g, plan.depth_factor);
      return;
    case Editor::DbdtMerge:
      break;
  }

  // dB/dt and quasi-B data: merge the two branches station by station.
  const MergeContext ctx = make_merge_context(r, w, g, CRIT_SIG.view());
  CandidateList list;
  const BranchWeighing weighing{plan.one_solution, curves_carry_sign(r)};
  const int nstn = std::clamp(r.NSTN, 0, MAX_STATIONS);
  for (int i = 1; i <= nstn; ++i) {
    w.NEDIT(i) = 0;
    gather_candidates(w, i, std::clamp(r.NCHNLZ(i), 0, MAX_CHANNELS), weighing, list);
    if (list.NP >= 1) EDIT4(list, r.MINDELTA(i), i, ctx);
  }
  CALC_DEPTH5(r, w, g, plan.depth_factor);
}

}  // namespace varn::core
