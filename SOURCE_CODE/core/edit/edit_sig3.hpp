// Editing stage: turns the two candidate branches per channel (SIG1, SIG2,
// IFLAG) into one edited sounding per station and has it converted to depth.
#pragma once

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

// Candidate list of station i for the dB/dt editor: for every channel k
// (1..nchnl) where both branches fitted, the first then the second branch
// (time, tau, conductivity, branch-position code from the signs of planes 3
// and 4, and the tau separation of the two branches as weight).  With
// `one_solution` (an estimator that stores its one conductivity in both
// branches) the weight is kNoSecondBranch: the branches coincide by
// construction, not because two roots met.  The list is reset first.
void gather_candidates(const CoreWorkArrays& w, int i, int nchnl, bool one_solution,
                       CandidateList& list);

}  // namespace varn::core
