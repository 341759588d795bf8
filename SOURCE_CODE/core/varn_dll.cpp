// The body of VARN_DLL: set-up of every call and the fixed stage sequence.
//
// Each stage below is one step of the call, in order; the mode plan decides
// which of them do work.  A stage that fails sets IERR and the call returns
// at once, leaving the results written so far.
#include <algorithm>

#include "base/errorstringlist.hpp"
#include "base/internal_error.hpp"
#include "core/core_work.hpp"
#include "core/edit/edit_sig3.hpp"
#include "core/estimate/get_con2.hpp"
#include "core/estimate/get_con2b.hpp"
#include "core/estimate/get_con2qb.hpp"
#include "core/estimate/get_con2xz.hpp"
#include "core/estimate/init_totalb.hpp"
#include "core/model/char_curves.hpp"
#include "core/model/crit_times.hpp"
#include "core/prepare/cull.hpp"
#include "core/prepare/geometry.hpp"
#include "core/sharpen/sharp2_alt.hpp"
#include "core/sharpen/sharpen_line.hpp"
#include "core/stage_sequence.hpp"
#include "emrec/hankel_j0.hpp"

namespace varn::core {

CoreWorkArrays& core_work() {
  static CoreWorkArrays work;
  return work;
}

namespace {

StageObserver g_observer = nullptr;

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
  // The per-channel flags and station classes that the estimators and
  // editors pass between them start afresh, so no stage ever reads what an
  // earlier call (of another mode) left.
  w.IFLAG.fill(0);
  w.INLOOP.fill(0);
  w.IXREF.fill(0);
  w.OFF.fill(0.0f);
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

// In-line modes fit the in-line component, which arrives in VZ_DATA: keep it,
// as passed, as the in-line data and hand the Z slots back filled with
// ZERO_DATA.
void take_inline_copy(ProcessingRequest& r, CoreWorkArrays& w) {
  std::copy_n(r.VZ_DATA.data(), r.VZ_DATA.size(), w.QUASIBZ_DATA.data());
  r.VZ_DATA.fill(ZERO_DATA);
}

// ---------------------------------------------------------------------------
// The stages.  Each returns an error code (0: go on).

int set_up(ProcessingRequest& r, CoreWorkArrays& w, CallState& s) {
  fill_tau_grid(w);
  s.cs.RAMP = r.ROFF / 1000.0f;
  r.IERR = 0;
  // Line state of the alternative sharpening.
  w.IMIN1 = kNoPreviousStation;
  w.VALSMISC2.fill(SHARP_FILL);
  w.SHIFT = 0.0;

  s.plan = plan_for(r.IMODE, r.IDAT, r.ISURV, r.ISHARP);
  s.cs.fit = s.plan.fit;
  r.IMODE = s.plan.IMODE;
  if (s.plan.load_hankel_filter) {
    r.AUXVEC(1) = r.XOFF;
    r.AUXVEC(2) = r.YOFF;
    emrec::BLOCKDATA2();
  }

  reset_work_and_results(r, w);
  s.cs.PCERR_IN = r.PCERR;
  // The in-line copy is taken before the zero replacement: an in-line value
  // of exactly 0 is a datum (in-line data cross zero), not a gap in a decay.
  if (s.plan.inline_copy) take_inline_copy(r, w);
  replace_zero_data(r);
  return 0;
}

int geometry(ProcessingRequest& r, CoreWorkArrays& w, CallState& s) {
  s.g = set_up_loop_frame(r, w, s.plan.aux_vector);
  return 0;
}

int culling(ProcessingRequest& r, CoreWorkArrays& w, const CallState& s) {
  if (!s.plan.valid_mode) return IERR_IMODE_INVALID;
  switch (s.plan.culling) {
    case Culling::None: return 0;
    case Culling::ZDecay: CULL_DATA5(r, w); return 0;
    case Culling::InLine: return CULL_INLINE(r, w, s.plan.fit.with_z);
    case Culling::TotalField: return CULL_TOTAL_FIELD(r, w);
  }
  return 0;
}

int quasi_b(ProcessingRequest& r, CoreWorkArrays& w, const CallState& s) {
  if (s.plan.quasi_b) CALC_QUASIB(r, w);
  return 0;
}

// The request as the forward model sees it: IDAT replaced by the data type
// that is modelled (dB/dt for the quasi-B modes).  The views are shared.
ProcessingRequest modelled_request(const ProcessingRequest& r, const CallState& s) {
  ProcessingRequest m = r;
  m.IDAT = s.plan.model_IDAT;
  return m;
}

int curves(ProcessingRequest& r, CoreWorkArrays& w, const CallState& s) {
  if (s.plan.curves) CALC_CHAR2(modelled_request(r, s), w, s.g);
  return 0;
}

// Where the critical times are not found, CRIT_TAU keeps the caller's values.
int critical_times(ProcessingRequest& r, CoreWorkArrays& w, const CallState& s) {
  if (!s.plan.critical_times) return 0;
  ProcessingRequest m = modelled_request(r, s);
  CRIT_FINDER(m, w, s.g);
  CRIT_REFINE2(m, w, s.g);
  return 0;
}

int estimation(ProcessingRequest& r, CoreWorkArrays& w, const CallState& s) {
  switch (s.plan.estimator) {
    case Estimator::None: return 0;
    case Estimator::ZDecay: return GET_CON2(r, w, s.g, s.cs);
    case Estimator::InLoopB: return GET_CON2B(r, w, s.g, s.cs);
    case Estimator::QuasiB: return GET_CON2QB(modelled_request(r, s), w, s.g, s.cs);
    case Estimator::InLine: return GET_CON2XZ(r, w, s.g, s.cs);
    case Estimator::TotalField: return INIT_TOTALB(r, w, s.g, s.cs);
  }
  return 0;
}

int editing(ProcessingRequest& r, CoreWorkArrays& w, const CallState& s) {
  if (s.plan.editor != Editor::None) EDIT_SIG3(r, w, s.g, s.plan);
  return 0;
}

int sharpening(ProcessingRequest& r, CoreWorkArrays& w, const CallState& s) {
  if (s.plan.sharpener == Sharpener::None || r.NSTN < 1) return 0;
  // An unknown selector is refused at station 1, before anything is sharpened.
  if (s.plan.sharpener == Sharpener::Invalid) return IERR_ISHARP_INVALID;
  sharpen_line(r, w, s.plan.sharpener);
  return 0;
}

}  // namespace

void set_stage_observer(StageObserver observer) { g_observer = observer; }

CallState run_stages(ProcessingRequest& r, Stage last) { return run_stages(r, core_work(), last); }

CallState run_stages(ProcessingRequest& r, CoreWorkArrays& w, Stage last) {
  // The request's views have the declared extents and the counts lie within
  // them (the C shell refuses other counts with errors 5 and 6).
  VARN_EXPECTS(r.NSTN >= 0 && r.NSTN <= MAX_STATIONS);
  VARN_EXPECTS(r.VZ_DATA.extent(1) == MAX_STATIONS && r.VZ_DATA.extent(2) == MAX_CHANNELS);
  VARN_EXPECTS(r.TIMES_INVARN.extent() == MAX_CHANNELS && r.CRIT_TAU.extent(2) == N_CRIT);
  for (int i = 1; i <= r.NSTN; ++i) {
    VARN_EXPECTS(r.NCHNLZ(i) >= 0 && r.NCHNLZ(i) <= MAX_CHANNELS);
    VARN_EXPECTS(r.NCHNLX(i) >= 0 && r.NCHNLX(i) <= MAX_CHANNELS);
    VARN_EXPECTS(r.NCHNLY(i) >= 0 && r.NCHNLY(i) <= MAX_CHANNELS);
  }
  CallState s;
  // Records a stage's outcome; false when the call ends here (an error, or
  // the last stage asked for).
  const auto done = [&](Stage stage, int code) {
    if (code != 0) {
      r.IERR = code;
      return true;
    }
    if (g_observer != nullptr) g_observer(stage);
    return stage == last;
  };
  if (done(Stage::SetUp, set_up(r, w, s))) return s;
  if (done(Stage::Geometry, geometry(r, w, s))) return s;
  if (done(Stage::Culling, culling(r, w, s))) return s;
  if (done(Stage::QuasiB, quasi_b(r, w, s))) return s;
  if (done(Stage::Curves, curves(r, w, s))) return s;
  if (done(Stage::CriticalTimes, critical_times(r, w, s))) return s;
  if (done(Stage::Estimation, estimation(r, w, s))) return s;
  if (done(Stage::Editing, editing(r, w, s))) return s;
  done(Stage::Sharpening, sharpening(r, w, s));
  return s;
}

}  // namespace varn::core
