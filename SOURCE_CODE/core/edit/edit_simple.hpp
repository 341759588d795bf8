// The simple editors of the editing stage: one sounding per station from
// the first branch (EDIT_CL2, EDIT_B2), a per-channel branch choice for
// B-field data (EDIT_BSL2), and the central-loop branch choice (EDIT_CENTRAL)
// that prepares the first branch for EDIT_CL2.  Each of the first three ends
// with the depth conversion of the whole line, scaled by the plan's depth
// factor F (that of data type 1 for EDIT_CL2, of the B field, 2, for the
// others, unless the mode sets it).
#pragma once

#include "core/core_work.hpp"
#include "core/processing_request.hpp"

namespace varn::core {

// First branch of every fitted channel (IFLAG plane 1 = 1); pruned to
// rising tau (CALC_DERIV) when IEDIT > 0; depth conversion with factor F.
// Reads r.NSTN, r.NCHNLZ, r.IEDIT, w.TIMES, w.SIG1, w.IFLAG; writes
// w.EDITED_SIGS, w.NEDIT and (through CALC_DEPTH5) the results.
void EDIT_CL2(ProcessingRequest& r, CoreWorkArrays& w, const LineGeometry& g, float F);

// As EDIT_CL2, but always pruned (a station with fewer than 3 fitted
// channels gets no points).
void EDIT_B2(ProcessingRequest& r, CoreWorkArrays& w, const LineGeometry& g, float F);

// B-field data of ISURV 1 and 3: per channel one branch, chosen so that tau
// rises (for a single fitted branch within 0.5 of the last tau), starting
// after the last channel whose plane-3 value is negative.  Depth conversion
// with factor F; with IEDIT = 2 then one conductance pass per station.
void EDIT_BSL2(ProcessingRequest& r, CoreWorkArrays& w, const LineGeometry& g, float F);

// The conductance pass of EDIT_BSL2 (IEDIT = 2).  For each station with more
// than one point, walking forward once: where the conductance
// COND_OUT x DEP_OUT falls from point j-1 to point j, point j-1 is removed
// (COND_OUT, DEP_OUT, TIM_OUT and the three data rows move down, NTOT_OUT
// decreases).  The walk compares only points within the current count.
void edit_bsl2_conductance_pass(ProcessingRequest& r);

// Central-loop surveys (ISURV 5): of the two fitted branches of a channel the
// one whose tau lies above the third critical tau becomes SIG1 (all four
// planes); a channel without such a branch, or with a branch that did not
// fit, gets IFLAG plane 1 = -999.  Every SIG1 element outside stations
// 1..NSTN and channels 1..NCHNLZ(i), and of rejected channels, becomes
// -1.0e33.  Reads r.NSTN, r.NCHNLZ, r.CRIT_TAU, w.SIG2, w.IFLAG.
void EDIT_CENTRAL(const ProcessingRequest& r, CoreWorkArrays& w);

}  // namespace varn::core
