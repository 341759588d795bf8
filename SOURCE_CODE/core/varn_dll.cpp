// The body of VARN_DLL: set-up of every call and the fixed stage sequence.
//
// A call runs the stages once, in order, with no loop back: table set-up,
// mode normalisation, resets, zero replacement, the in-line copy, geometry,
// culling, quasi-B, characteristic curves and critical times, estimation,
// editing and depth conversion, sharpening.  A stage that fails sets IERR;
// the call then returns at once and the results written so far stand.
#include <algorithm>

#include "core/model/char_curves.hpp"
#include "core/core_work.hpp"
#include "core/model/crit_times.hpp"
#include "core/prepare/cull.hpp"
#include "core/edit/edit_sig3.hpp"
#include "core/base/errorstringlist.hpp"
#include "core/prepare/geometry.hpp"
#include "core/estimate/get_con2.hpp"
#include "core/processing_request.hpp"

namespace varn::core {

CoreWorkArrays& core_work() {
  static CoreWorkArrays work;
  return work;
}

namespace {

// Error code of a processing path that this build does not provide yet.  The
// call fails visibly instead of returning an empty or unsharpened result as
// a success.
constexpr int kPathNotAvailable = IERR_UNKNOWN;

void fill_tau_grid(CoreWorkArrays& w) {
  for (int j = 1; j <= N_TAU; ++j) w.TAU(j) = -5.0f + 0.05f * static_cast<float>(j - 1);
}

void reset_work_and_results(ProcessingRequest& r, CoreWorkArrays& w) {
  w.COORD.fill(0.0f);
  w.CHARS.fill(0.0f);
  w.ICRIT.fill(ICRIT_NONE);
  w.SIG1.fill(0.0f);
  w.SIG2.fill(0.0f);
  w.EDITED_SIGS.fill(0.0f);
  w.NEDIT.fill(0);
  w.TIMES.fill(0.0f);
  w.CHW.fill(0.0f);
  r.COND_OUT.fill(0.0f);
  r.DEP_OUT.fill(0.0f);
  r.TIM_OUT.fill(0.0f);
  r.NTOT_OUT.fill(0);
  r.MIDPT.fill(0.0f);
}

// An exact zero would break the logarithmic fits; it stands as ZERO_DATA.
void replace_zero_data(ProcessingRequest& r) {
  for (int i = 1; i <= r.NSTN; ++i) {
    for (int k = 1; k <= r.NCHNLZ(i); ++k) {
      if (r.VZ_DATA(i, k) == 0.0f) r.VZ_DATA(i, k) = ZERO_DATA;
    }
  }
}

// In-line modes fit the in-line component, which arrives in VZ_DATA: keep it
// as the in-line data and hand the Z slots back filled with ZERO_DATA.
void take_inline_copy(ProcessingRequest& r, CoreWorkArrays& w) {
  std::copy_n(r.VZ_DATA.data(), r.VZ_DATA.size(), w.QUASIBZ_DATA.data());
  r.VZ_DATA.fill(ZERO_DATA);
}

// Culling by the current mode; returns an error code or 0.
int cull_by_mode(ProcessingRequest& r, CoreWorkArrays& w) {
  const int mode = r.IMODE;
  const int am = mode < 0 ? -mode : mode;
  if (am == 1 || am == 21) return 0;
  if (am == 12 || am == 2 || am == 20 || am == 22 || am == 5) {
    CULL_DATA5(r, w);
    return 0;
  }
  if (mode == 4 || mode == 0) return CULL_TOTAL_FIELD(r, w);
  if (mode == 3) {
    CULL_DATA5(r, w);
    return 0;
  }
  return IERR_IMODE_INVALID;
}

// Estimation by the current mode; returns an error code or 0.
// Characteristic curves and critical times, for the modes whose estimation
// runs in the core.  Coincident loops (ISURV 4) have neither; in-loop B-field
// data of a moving loop get curves but no critical times.  Where they do not
// run, CRIT_TAU keeps the caller's values.
void curves_and_critical_times(ProcessingRequest& r, CoreWorkArrays& w, const LineGeometry& g) {
  if (r.ISURV == 4 || r.IMODE == 0 || r.IMODE == 3 || r.IMODE == 4) return;
  CALC_CHAR2(r, w, g);
  const bool b_field = r.IDAT == 2 || r.IDAT == -2;
  if (b_field && r.ISURV == 2) return;
  CRIT_FINDER(r, w);
  CRIT_REFINE2(r, w, g);
}

int estimate_by_mode(ProcessingRequest& r, CoreWorkArrays& w, const LineGeometry& g,
                     const CallScalars& cs) {
  const int mode = r.IMODE;
  if ((mode == 0 || mode == 4) && (r.IDAT == -1 || r.IDAT == -2 || r.IDAT == -3)) {
    return kPathNotAvailable;  // total-field driver
  }
  if (mode == 3 && r.IDAT == -2) return kPathNotAvailable;  // total-field driver
  if (mode == 1 || mode == 12 || mode == 21) return kPathNotAvailable;  // in-line
  if (mode == 2) {
    const bool b_field = r.IDAT == 2 || r.IDAT == -2;
    if (b_field && r.ISURV == 2) return kPathNotAvailable;  // in-loop B-field estimator
    return GET_CON2(r, w, g, cs);
  }
  if (mode == 20 || mode == 22) return kPathNotAvailable;  // quasi-B
  return 0;
}

int sharpen(ProcessingRequest& r) {
  if (r.ISHARP <= 0) return 0;
  switch (r.ISHARP) {
    case 1:
    case 2:
    case 11:
      return kPathNotAvailable;
    default:
      return IERR_ISHARP_INVALID;
  }
}

}  // namespace

void run_varn_dll(ProcessingRequest& r) {
  CoreWorkArrays& w = core_work();

  // Set-up.
  fill_tau_grid(w);
  CallScalars cs;
  cs.RAMP = r.ROFF / 1000.0f;
  r.IERR = 0;
  w.IMIN1 = 2000;
  w.VALSMISC2.fill(SHARP_FILL);
  w.SHIFT = 0.0;

  // Mode normalisation: UTEM data are processed as mode 2; only the Z
  // estimator still sees 5 through IMODE_IN.
  cs.IMODE_IN = r.IMODE;
  if (r.IMODE == 5) {
    r.IMODE = 2;
  } else if (r.IMODE == 4) {
    r.AUXVEC(1) = r.XOFF;
    r.AUXVEC(2) = r.YOFF;
  }

  reset_work_and_results(r, w);
  cs.PCERR_IN = r.PCERR;
  replace_zero_data(r);
  if (r.IMODE == 12 || r.IMODE == 1) take_inline_copy(r, w);

  const LineGeometry g = set_up_loop_frame(r, w);

  if (const int e = cull_by_mode(r, w); e != 0) {
    r.IERR = e;
    return;
  }
  if (r.IMODE == 20 || r.IMODE == 22) CALC_QUASIB(r, w);

  curves_and_critical_times(r, w, g);

  if (const int e = estimate_by_mode(r, w, g, cs); e > 0) {
    r.IERR = e;
    return;
  }

  // Editing and depth conversion; the total-field modes have their
  // soundings from their own driver.
  if (r.IMODE != 0 && r.IMODE != 3 && r.IMODE != 4) EDIT_SIG3(r, w, g);

  if (const int e = sharpen(r); e != 0) {
    r.IERR = e;
    return;
  }
}

}  // namespace varn::core
