// Editing stage: turns the two candidate branches per channel (SIG1, SIG2,
// IFLAG) into one edited sounding per station and has it converted to depth.
#pragma once

#include <vector>

#include "core/core_work.hpp"
#include "core/edit/edit4.hpp"
#include "core/mode_plan.hpp"
#include "core/processing_request.hpp"

namespace varn::core {

// Runs the editor the plan chose (mode_plan.hpp):
//   OneBranch       EDIT_CL2
//   CentralLoop     EDIT_CENTRAL, then EDIT_CL2
//   InLoopB         EDIT_B2
//   BFieldBranches  EDIT_BSL2
//   DbdtMerge       candidate gather and EDIT4 per station, then CALC_DEPTH5
// and every editor converts to depth with the plan's depth factor.
// Reads r.NSTN, r.NCHNLZ, r.MINDELTA, r.CRIT_TAU, r.IEDIT; w.SIG1, SIG2,
// IFLAG, TIMES, ICRIT, INLOOP, OFF; g.XLEN, YLEN, IDIR.
// On exit: w.EDITED_SIGS, w.NEDIT; r.COND_OUT, DEP_OUT, TIM_OUT, NTOT_OUT;
// r.VX_DATA, VY_DATA, VZ_DATA compacted to the sounding points.  EDIT_CENTRAL
// leaves w.SIG1 and IFLAG plane 1 changed.  Raises no error.
void EDIT_SIG3(ProcessingRequest& r, CoreWorkArrays& w, const LineGeometry& g,
               const ModePlan& plan);

// The roots a channel's datum has on station i's response, from its
// characteristic curves.  For a halfspace the response at a fixed time
// depends on the conductivity only through tau, so every datum of the
// station meets the same curve: a channel's roots are where that curve takes
// the datum's value.  Near a turning point of the curve (a zero of its
// conductivity derivative) the curve is a parabola in tau, and the datum's
// two roots lie symmetrically about it.
class StationRoots {
 public:
  StationRoots(const CoreWorkArrays& w, int i);

  // The tau separation between the root tau1 of a datum and its nearest
  // other root: twice the distance to the nearest turning point that the
  // response reaches from tau1 without changing sign (beyond a sign change
  // the curve cannot come back to the datum's value).  kNoSecondBranch when
  // the response has no such turning point: the datum has one root.
  float second_root_separation(float tau1) const;

 private:
  std::vector<float> turning_;       // taus of the turning points
  std::vector<float> sign_changes_;  // taus where the response changes sign
};

// How the candidate gather weighs a channel's branches.
struct BranchWeighing {
  // An estimator that stores its one conductivity in both branches.
  bool one_solution = false;
  // The curves keep the signs of the response and its derivative, so that
  // the turning points can be read off them.
  bool signed_curves = true;
};

// Candidate list of station i for the dB/dt editor: for every channel k
// (1..nchnl) where both branches fitted, the first then the second branch
// (time, tau, conductivity, branch-position code from the signs of planes 3
// and 4, and the tau separation of the two branches as weight).  With
// `one_solution` the weight is kNoSecondBranch: the branches coincide by
// construction, not because two roots met.  A channel whose two branches
// lie at one conductivity (the second started on the first, for want of a
// critical time to place it) is weighed by its datum's second root on the
// station's curves (StationRoots), where the curves are signed.  The list
// is reset first.
void gather_candidates(const CoreWorkArrays& w, int i, int nchnl, BranchWeighing weighing,
                       CandidateList& list);

}  // namespace varn::core
