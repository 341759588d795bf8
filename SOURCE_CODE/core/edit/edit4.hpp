// Two-branch merge of one dB/dt (or quasi-B) station.
//
// The estimators leave two candidate conductivities per channel, one on each
// side of the halfspace response's turning point.  EDIT4 keeps, within each
// branch-position code, the points that advance in time and in tau, adds up
// to three critical points (the crossings of the station's first and third
// critical taus and the sign reversal of the data, FIND_CRIT_SIG2), resolves
// points at the same time, enforces increasing tau, drops points whose two
// branches lie closer than MINDELTA, and writes the station's sounding into
// EDITED_SIGS / NEDIT.
#pragma once

#include <limits>

#include "base/constants.hpp"
#include "core/core_work.hpp"
#include "base/fortran_view.hpp"
#include "core/processing_request.hpp"

namespace varn::core {

// Room for two candidates per channel plus the three critical points.
inline constexpr int kMergeCapacity = 2 * MAX_CHANNELS + N_CRIT;
// Columns of CRIT_SIG: (time, conductivity) of the first critical point,
// the sign reversal and the third critical point.
inline constexpr int kCritSigColumns = 6;
// Unset critical point, unset conductivity of a candidate.
inline constexpr float kCritAbsent = ICRIT_NONE_REAL;

// Branch separation of a candidate from an estimator that seeks one
// conductivity per channel (quasi-B, in-line): it has no second root to be
// told apart from, so it passes the MINDELTA test whatever MINDELTA is.
// Every other step of the merge treats it as any candidate.
inline constexpr float kNoSecondBranch = std::numeric_limits<float>::infinity();

// Candidate list of one station (the caller's TIM_1, TAU_1, IWHER, WEIGHT,
// COND), rewritten in place by EDIT4.
struct CandidateList {
  int NP = 0;                                      // candidates in entries 1..NP
  FortranArray1<float, kMergeCapacity> TX;         // time, ms
  FortranArray1<float, kMergeCapacity> TAUX;       // tau (log10 normalised time)
  FortranArray1<int, kMergeCapacity> IWHERE;       // branch-position code 0..4
  FortranArray1<float, kMergeCapacity> WEIGHT;     // tau separation of the branches
                                                   // (kNoSecondBranch: one solution)
  FortranArray1<float, kMergeCapacity> FSIG;       // conductivity, S/m

  // The preset of every station: times, taus, codes and weights 0,
  // conductivities -99999.0, no candidates.
  void reset();
};

// Everything of the line that the merge reads besides the candidate list,
// and the arrays it writes.
struct MergeContext {
  FortranView2<const float> CRIT_TAU;  // (1000,3) critical taus, NO_CRIT / -99999 absent
  FortranView2<const int> ICRIT;       // (1000,3) column 2: first channel of the sign reversal
  FortranView1<const int> INLOOP;      // (1000) 1: receiver inside the loop
  FortranView1<const float> OFF;       // (1000) length scale of an outside receiver, m
  float XLEN = 0.0f, YLEN = 0.0f;      // loop extents, m
  int IDIR = 1;                        // dominant offset direction
  FortranView2<const float> TIMES;     // (1000,200) channel times, ms
  FortranView2<const float> VZ_DATA;   // (1000,200) culled Z data
  FortranView2<float> CRIT_SIG;        // (1000,6) written: critical (time, conductivity)
  FortranView3<float> EDITED_SIGS;     // (1000,200,2) written
  FortranView1<int> NEDIT;             // (1000) written
};

// The context of a VARN_DLL call: request and work arrays, loop extents,
// and the caller's CRIT_SIG of (MAX_STATIONS, kCritSigColumns).
MergeContext make_merge_context(ProcessingRequest& r, CoreWorkArrays& w,
                                const LineGeometry& g, FortranView2<float> CRIT_SIG);

// Merges the list.NP candidates (at least 1, at most 2 x MAX_CHANNELS) of
// station i.  On exit NEDIT(i) and EDITED_SIGS(i, 1..NEDIT(i), 1..2) hold the
// sounding in ascending time (time ms, conductivity S/m): the earliest
// MAX_CHANNELS points when more survive.  CRIT_SIG row i is written through
// FIND_CRIT_SIG2.  The list is left rewritten.  A station where no point
// survives ends with NEDIT(i) = 0.
void EDIT4(CandidateList& list, float MINDELTA, int i, const MergeContext& ctx);

// Critical points of station i from its first K kept points (taus TAUX,
// times TX): writes the columns of CRIT_SIG row i that it finds; a pair whose
// time or conductivity would not be a finite number (an absent critical tau)
// is left at -99999.0, as is everything when K < 1.  The sign reversal is
// the linear zero crossing of the data VZ_DATA(i,.) against TIMES(i,.)
// between the two channels where they change sign: channels ICRIT(i,2)-1
// and ICRIT(i,2) when these have opposite signs, else the last negative
// channel before ICRIT(i,2) and the channel after it; its time lies between
// theirs.  Without such a pair it is not written.
void FIND_CRIT_SIG2(int i, int K, FortranView1<const float> TAUX,
                    FortranView1<const float> TX, const MergeContext& ctx);

}  // namespace varn::core
