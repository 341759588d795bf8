// Culling of the decays and quasi-B formation.
//
// Before any fitting each station's decay is reduced to the channels worth
// fitting: null channels are removed and the rest packed to the front, the
// decay is cut where it sinks below the noise level CUTOFF, and cut again
// where it rises after its peak.  The kept channels' times and widths go to
// TIMES and CHW; the peak channel (and, for a decay that starts negative, its
// turning channel) to ICRIT.
#pragma once

#include "core/core_work.hpp"
#include "core/processing_request.hpp"

namespace varn::core {

// A channel value is null when it rounds (half away from zero) to NULL.
bool is_null_value(float v);

// Culls the Z decays in place (all modes that fit Z or a quantity derived
// from it).
// On entry VZ_DATA(i, 1..NCHNLZ(i)) hold the decays as passed.
// On exit  they hold the kept channels packed to the front, zeros beyond;
//          NCHNLZ the kept counts; TIMES, CHW the kept channels' times and
//          widths; ICRIT(i, 2..3) the turning and peak channels where found.
// The peak search starts from -1.0e9: a decay whose values after its turn
// all lie below that (reachable with a CUTOFF below it) has no peak and is
// not cut at a rise; nothing outside channels 1..NCHNLZ(i) is read.
void CULL_DATA5(ProcessingRequest& r, CoreWorkArrays& w);

// Culls X, Y and Z together on their combined magnitude (IMODE 0 and 4).
// The pair (NCX, NCY) selects the components: (1, 1) all three; 1 or -1 a
// horizontal component with or without Z; 0 not used.  Pairs are told apart
// by value, so any 32-bit selectors are defined (a pair outside the table
// keeps no channel).  A decay without a peak (magnitudes that are not
// numbers) is not cut at a rise.
// Returns 13 without changing anything when the channel counts disagree at
// some station (with (1, 1) all three counts must be equal; otherwise Z must
// equal X or Y, and no component in use may hold fewer channels than Z, whose
// count bounds the channels read), else 0.
int CULL_TOTAL_FIELD(ProcessingRequest& r, CoreWorkArrays& w);

// Culls the in-line data (IMODE 1, 12 and 21).  In-line data change sign
// along a line and through a decay, so only the null channels are removed:
// there is no noise-level or rise cut, and no peak or turning channel.
// Without Z (IMODE 1 and 12): the in-line copy QUASIBZ_DATA (taken from
// VZ_DATA as passed) is compacted in place for stations 1..NSTN, zeros beyond
// the kept channels.  with_z (IMODE 21): X (VX_DATA) and Z (VZ_DATA) are
// culled together, a channel staying when neither value is null; both are
// compacted in place, NCHNLX = NCHNLZ = the kept count, and the in-line copy
// is taken from the culled X data (the whole copy is rewritten, nothing of an
// earlier call stays in it).
// On exit NCHNLZ holds the kept counts and TIMES, CHW the kept channels'
// times and widths.  Returns 13 without changing anything when, with Z, a
// station's X and Z channel counts differ; else 0.
int CULL_INLINE(ProcessingRequest& r, CoreWorkArrays& w, bool with_z);

// Quasi-B of each kept Z channel: the sum over it and every later kept
// channel of time (s) x dB/dt, accumulated in single precision.
void CALC_QUASIB(const ProcessingRequest& r, CoreWorkArrays& w);

}  // namespace varn::core
