#include "core/sharpen/sharpen_line.hpp"

#include <algorithm>
#include <vector>

#include "core/sharpen/sharp2.hpp"
#include "core/sharpen/sharp2_alt.hpp"
#include "core/sharpen/sharp_common.hpp"
#include "core/sharpen/sharp_cs.hpp"
#include "varn_dll.h"

namespace varn::core {

namespace {

// The first `npts` points of station i, widened to double precision; every
// other entry SHARP_FILL.
void load_profile(const ProcessingRequest& r, CoreWorkArrays& w, int i, int npts) {
  w.DEP_OUTU.fill(SHARP_FILL);
  w.COND_OUTU.fill(SHARP_FILL);
  for (int k = 1; k <= npts; ++k) {
    w.DEP_OUTU(k) = static_cast<double>(r.DEP_OUT(i, k));
    w.COND_OUTU(k) = static_cast<double>(r.COND_OUT(i, k));
  }
}

// Entries 1..count of the sharpened profile into station i's row.
void store_profile(ProcessingRequest& r, const CoreWorkArrays& w, int i, int count) {
  for (int k = 1; k <= count; ++k) {
    r.DEP_OUT(i, k) = static_cast<float>(w.DEP_OUTS(k));
    r.COND_OUT(i, k) = static_cast<float>(w.COND_OUTS(k));
  }
}

void gradient(ProcessingRequest& r, CoreWorkArrays& w, int i, int npts) {
  load_profile(r, w, i, npts);
  int n = 0;
  SHARP2(w.DEP_OUTU.view(), w.COND_OUTU.view(), 1, npts, w.DEP_OUTS.view(), w.COND_OUTS.view(), n);
  r.NTOT_OUT(i) = n;
  store_profile(r, w, i, n);
}

// Station i cannot be C-sharpened: it looks as a station without a
// C-sharpened solution does, every entry SHARP_FILL, with a trailer of no
// passes (VARN_CSHARP_REFUSED_PASSES, by which a caller tells it from a
// station without a solution) where the row has room for one, so that no
// file shows its unsharpened sounding as a result.
void leave_unsharpened(ProcessingRequest& r, int i, int npts) {
  for (int k = 1; k <= npts; ++k) r.COND_OUT(i, k) = r.DEP_OUT(i, k) = SHARP_FILL;
  if (npts < MAX_CHANNELS) {
    r.COND_OUT(i, npts + 1) = SHARP_FILL;  // names no point
    r.DEP_OUT(i, npts + 1) = VARN_CSHARP_REFUSED_PASSES;
  }
  if (npts > 0) count_station(r.NCSFAIL);  // a station with a sounding was not sharpened
}

// The times of station i follow its kept points when the sharpening left
// the dropped points out: the l-th kept point takes the time of the input
// point it came from (kept_from rises, so the copy runs forwards).
void move_times(ProcessingRequest& r, int i, const std::vector<int>& kept_from) {
  for (std::size_t l = 0; l < kept_from.size(); ++l) {
    r.TIM_OUT(i, static_cast<int>(l) + 1) = r.TIM_OUT(i, kept_from[l]);
  }
}

void c_sharpening(ProcessingRequest& r, CoreWorkArrays& w, int i, int npts) {
  // Decided by value: NUM_SPLIT comes from the caller.
  if (r.NUM_SPLIT < 0 || r.NUM_SPLIT > MAX_NUM_SPLIT_FIT) {
    leave_unsharpened(r, i, npts);
    return;
  }
  load_profile(r, w, i, npts);
  int n = 0;
  const CSharpLayout layout = SHARP_CS(w.DEP_OUTU.view(), w.COND_OUTU.view(), 1, npts,
                                       w.DEP_OUTS.view(), w.COND_OUTS.view(), n, r.NUM_SPLIT,
                                       r.NCSFAIL);
  if (!layout.fits) {
    // The kept points do not fit beside the sublayers: the sounding is not
    // cut short to make them fit.
    leave_unsharpened(r, i, npts);
    return;
  }
  move_times(r, i, layout.kept_from);
  r.NTOT_OUT(i) = n;
  store_profile(r, w, i, n + 1);  // n + 1 <= 200: SHARP_CS keeps the trailer inside
}

void alternative(ProcessingRequest& r, CoreWorkArrays& w, int i, int npts) {
  load_profile(r, w, i, npts);
  int n = 0;
  SHARP2_ALT(w.DEP_OUTU.view(), w.COND_OUTU.view(), 1, npts, w.DEP_OUTS.view(),
             w.COND_OUTS.view(), n, w.IMIN1, w.VALSMISC2.view(), w.SHIFT);
  r.NTOT_OUT(i) = n;
  // The entry after the last point goes along, where the row has room.
  store_profile(r, w, i, std::min(n + 1, MAX_CHANNELS));
}

}  // namespace

void sharpen_line(ProcessingRequest& r, CoreWorkArrays& w, Sharpener sharpener) {
  VARN_EXPECTS(sharpener == Sharpener::Gradient || sharpener == Sharpener::CSharp ||
               sharpener == Sharpener::Alternative);
  const int nstn = std::clamp(r.NSTN, 0, MAX_STATIONS);
  for (int i = 1; i <= nstn; ++i) {
    const int npts = std::clamp(r.NTOT_OUT(i), 0, MAX_CHANNELS);
    switch (sharpener) {
      case Sharpener::Gradient: gradient(r, w, i, npts); break;
      case Sharpener::CSharp: c_sharpening(r, w, i, npts); break;
      case Sharpener::Alternative: alternative(r, w, i, npts); break;
      default: return;
    }
  }
}

}  // namespace varn::core
