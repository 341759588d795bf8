#include "core/edit/edit_sig3.hpp"

#include <algorithm>
#include <cmath>

#include "core/edit/calc_depth5.hpp"
#include "core/edit/edit_simple.hpp"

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

void gather_candidates(const CoreWorkArrays& w, int i, int nchnl, bool one_solution,
                       CandidateList& list) {
  list.reset();
  int n = 0;
  for (int k = 1; k <= nchnl; ++k) {
    if (w.IFLAG(i, k, 1) != 1 || w.IFLAG(i, k, 2) != 1) continue;
    const float weight =
        one_solution ? kNoSecondBranch : std::fabs(w.SIG1(i, k, 2) - w.SIG2(i, k, 2));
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
  const int nstn = std::clamp(r.NSTN, 0, MAX_STATIONS);
  for (int i = 1; i <= nstn; ++i) {
    w.NEDIT(i) = 0;
    gather_candidates(w, i, std::clamp(r.NCHNLZ(i), 0, MAX_CHANNELS), plan.one_solution, list);
    if (list.NP >= 1) EDIT4(list, r.MINDELTA(i), i, ctx);
  }
  CALC_DEPTH5(r, w, g, plan.depth_factor);
}

}  // namespace varn::core
