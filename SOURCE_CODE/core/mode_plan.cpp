#include "core/mode_plan.hpp"

#include <initializer_list>

namespace varn::core {

namespace {

// Controls from a library caller can hold any 32-bit value: every decision
// below compares values, never negates or adds them (|INT_MIN| and sums of
// extreme values do not exist as 32-bit integers).
bool is_one_of(int v, std::initializer_list<int> set) {
  for (const int s : set) {
    if (v == s) return true;
  }
  return false;
}

bool is_b_field(int IDAT) { return IDAT == 2 || IDAT == -2; }

Culling culling_for(int mode, bool& valid) {
  valid = true;
  // The in-line modes cull the in-line values themselves (with the Z values in
  // IMODE 21); the negative modes estimate nothing and keep their culling.
  if (is_one_of(mode, {1, 12, 21})) return Culling::InLine;
  if (is_one_of(mode, {-1, -21})) return Culling::None;
  if (is_one_of(mode, {-12, 2, -2, 20, -20, 22, -22, 5, -5})) return Culling::ZDecay;
  if (mode == 4 || mode == 0) return Culling::TotalField;
  if (mode == 3) return Culling::ZDecay;
  valid = false;
  return Culling::None;
}

Estimator estimator_for(int mode, int IDAT, int ISURV) {
  if ((mode == 0 || mode == 4) && is_one_of(IDAT, {-1, -2, -3})) return Estimator::TotalField;
  if (mode == 3 && IDAT == -2) return Estimator::TotalField;
  if (is_one_of(mode, {1, 12, 21})) return Estimator::InLine;
  if (mode == 2) return (is_b_field(IDAT) && ISURV == 2) ? Estimator::InLoopB : Estimator::ZDecay;
  if (mode == 20 || mode == 22) return Estimator::QuasiB;
  return Estimator::None;
}

// The editors: by survey, then by the parity of the mode, then by data type.
// The depth conversion that follows takes the data type from the road:
// the data's own on the dB/dt road, the B field on the two B-field roads,
// and dB/dt (type 1) on the one-branch road.
Editor editor_for(int mode, int IDAT, int ISURV, int& depth_type) {
  if (ISURV == 4 || mode % 2 != 0) {
    depth_type = 1;
    return Editor::OneBranch;
  }
  if (ISURV == 5) {
    depth_type = 1;
    return Editor::CentralLoop;
  }
  if (is_b_field(IDAT)) {
    depth_type = 2;
    return ISURV == 2 ? Editor::InLoopB : Editor::BFieldBranches;
  }
  depth_type = IDAT;
  return Editor::DbdtMerge;
}

// The depth conversion's scale: by the data type of the editor's road, then
// by the quasi-B modes, which set it whatever the road (later rules win).
float depth_factor_for(int depth_type, int mode) {
  float F = is_b_field(depth_type) ? 1.4f : 1.0f;
  if (depth_type == 3 || depth_type == -3 || mode == 20) F = 1.2f;
  if (mode == 22) F = 1.1f;
  return F;
}

AuxVector aux_vector_for(int mode) {
  if (mode == 3) return AuxVector::AmbientField;
  if (mode == 4) return AuxVector::InfinitemDepth;
  return AuxVector::Unused;
}

Sharpener sharpener_for(int ISHARP) {
  if (ISHARP <= 0) return Sharpener::None;
  switch (ISHARP) {
    case 1: return Sharpener::Gradient;
    case 2: return Sharpener::CSharp;
    case 11: return Sharpener::Alternative;
    default: return Sharpener::Invalid;
  }
}

}  // namespace

ModePlan plan_for(int IMODE, int IDAT, int ISURV, int ISHARP) {
  ModePlan p;
  // UTEM data are processed as mode 2; only the Z estimator's pulse signs
  // still see the 5 they came in with.
  p.IMODE = IMODE == 5 ? 2 : IMODE;
  p.fit.every_pulse_flips = IMODE == 5;
  const int mode = p.IMODE;
  p.load_hankel_filter = mode == 4;
  p.aux_vector = aux_vector_for(mode);
  p.inline_copy = mode == 12 || mode == 1;
  p.culling = culling_for(mode, p.valid_mode);
  p.sharpener = sharpener_for(ISHARP);
  // Quasi-B is formed from dB/dt data: the curves, critical times and fits of
  // the quasi-B modes model dB/dt whatever IDAT names the data (-3 says
  // "quasi-B from dB/dt", which the response would take for the B field).
  const bool quasi_b_mode = is_one_of(mode, {20, -20, 22, -22});
  p.model_IDAT = quasi_b_mode && (IDAT == 3 || IDAT == -3) ? -1 : IDAT;
  if (!p.valid_mode) return p;

  p.quasi_b = mode == 20 || mode == 22;
  // Total-field modes fit and convert in the halfspace module; coincident
  // loops (ISURV 4) have no characteristic curves.  In-loop B-field data of a
  // moving loop are estimated from the curves and need no critical times.
  const bool total_field_mode = mode == 0 || mode == 3 || mode == 4;
  p.curves = ISURV != 4 && !total_field_mode;
  p.critical_times = p.curves && !(is_b_field(IDAT) && ISURV == 2);
  p.estimator = estimator_for(mode, IDAT, ISURV);
  p.fit.with_z = mode == 21 || mode == 22;
  // A coincident loop's receiver is the loop itself: the analytic model has
  // no receiver offset for it, and its Z decays get the late-time estimate.
  p.fit.coincident_loop = p.estimator == Estimator::ZDecay && ISURV == 4;
  p.one_solution = p.estimator == Estimator::QuasiB || p.estimator == Estimator::InLine;
  p.editor = total_field_mode ? Editor::None : editor_for(mode, IDAT, ISURV, p.depth_data_type);
  if (p.editor != Editor::None) p.depth_factor = depth_factor_for(p.depth_data_type, mode);
  return p;
}

}  // namespace varn::core
