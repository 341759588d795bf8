#include "core/mode_plan.hpp"

#include "base/vocabulary.hpp"

namespace varn::core {

namespace {

// Controls from a library caller can hold any 32-bit value: every decision
// below compares values (base/vocabulary.hpp), never negates or adds them.

// The culling of a call mode.
Culling culling_for(int mode) {
  using namespace imode;
  // The in-line modes cull the in-line values themselves (with the Z values in
  // IMODE 21); -1 and -21 estimate nothing and skip the culling.
  if (is_one_of(mode, {kInLine, kSourceMapping, kInLineWithZ})) return Culling::InLine;
  if (is_one_of(mode, {-kInLine, -kInLineWithZ})) return Culling::None;
  if (mode == kTotalField || mode == kInfinitem) return Culling::TotalField;
  // Z, Samson, quasi-B and the other negative modes.
  return Culling::ZDecay;
}

Estimator estimator_for(int mode, int IDAT, int ISURV) {
  using namespace imode;
  const bool per_amp =
      is_one_of(IDAT, {idat::kDbdtPerAmp, idat::kBFieldPerAmp, idat::kQuasiBPerAmp});
  if ((mode == kTotalField || mode == kInfinitem) && per_amp) return Estimator::TotalField;
  if (mode == kSamson && IDAT == idat::kBFieldPerAmp) return Estimator::TotalField;
  if (is_one_of(mode, {kInLine, kSourceMapping, kInLineWithZ})) return Estimator::InLine;
  if (mode == kConventionalZ) {
    return (is_b_field(IDAT) && is_in_loop(ISURV)) ? Estimator::InLoopB : Estimator::ZDecay;
  }
  if (mode == kQuasiB || mode == kDbdtWithQuasiB) return Estimator::QuasiB;
  return Estimator::None;
}

// The editors: by survey, then by the parity of the mode, then by data type.
// The depth conversion that follows takes the data type from the road:
// the data's own on the dB/dt road, the B field on the two B-field roads,
// and dB/dt (type 1) on the one-branch road.
Editor editor_for(int mode, int IDAT, int ISURV, int& depth_type) {
  if (is_coincident_loop(ISURV) || mode % 2 != 0) {
    depth_type = 1;
    return Editor::OneBranch;
  }
  if (is_central_loop(ISURV)) {
    depth_type = 1;
    return Editor::CentralLoop;
  }
  if (is_b_field(IDAT)) {
    depth_type = 2;
    return is_in_loop(ISURV) ? Editor::InLoopB : Editor::BFieldBranches;
  }
  depth_type = IDAT;
  return Editor::DbdtMerge;
}

// The depth conversion's scale: by the data type of the editor's road, then
// by the quasi-B modes, which set it whatever the road (later rules win).
float depth_factor_for(int depth_type, int mode) {
  float F = is_b_field(depth_type) ? 1.4f : 1.0f;
  if (is_quasi_b(depth_type) || mode == imode::kQuasiB) F = 1.2f;
  if (mode == imode::kDbdtWithQuasiB) F = 1.1f;
  return F;
}

AuxVector aux_vector_for(int mode) {
  if (mode == imode::kSamson) return AuxVector::AmbientField;
  if (mode == imode::kInfinitem) return AuxVector::InfinitemDepth;
  return AuxVector::Unused;
}

Sharpener sharpener_for(int ISHARP) {
  if (ISHARP <= isharp::kNone) return Sharpener::None;
  switch (ISHARP) {
    case isharp::kGradient: return Sharpener::Gradient;
    case isharp::kCSharpening: return Sharpener::CSharp;
    case isharp::kAlternative: return Sharpener::Alternative;
    default: return Sharpener::Invalid;
  }
}

}  // namespace

ModePlan plan_for(int IMODE, int IDAT, int ISURV, int ISHARP) {
  using namespace imode;
  ModePlan p;
  // UTEM data are processed as mode 2; only the Z estimator's pulse signs
  // still see the 5 they came in with.
  p.IMODE = IMODE == kUtem ? kConventionalZ : IMODE;
  p.fit.every_pulse_flips = IMODE == kUtem;
  const int mode = p.IMODE;
  p.load_hankel_filter = mode == kInfinitem;
  p.aux_vector = aux_vector_for(mode);
  p.inline_copy = mode == kSourceMapping || mode == kInLine;
  p.valid_mode = is_call_mode(mode);
  p.culling = p.valid_mode ? culling_for(mode) : Culling::None;
  p.sharpener = sharpener_for(ISHARP);
  // Quasi-B is formed from dB/dt data: the curves, critical times and fits of
  // the quasi-B modes model dB/dt whatever IDAT names the data (-3 says
  // "quasi-B from dB/dt", which the response would take for the B field).
  const bool quasi_b_mode =
      is_one_of(mode, {kQuasiB, -kQuasiB, kDbdtWithQuasiB, -kDbdtWithQuasiB});
  p.model_IDAT = quasi_b_mode && is_quasi_b(IDAT) ? idat::kDbdtPerAmp : IDAT;
  if (!p.valid_mode) return p;

  p.quasi_b = mode == kQuasiB || mode == kDbdtWithQuasiB;
  // Total-field modes fit and convert in the halfspace module; coincident
  // loops have no characteristic curves.  In-loop B-field data of a
  // moving loop are estimated from the curves and need no critical times.
  const bool total_field_mode = is_halfspace_mode(mode);
  p.curves = !is_coincident_loop(ISURV) && !total_field_mode;
  p.critical_times = p.curves && !(is_b_field(IDAT) && is_in_loop(ISURV));
  p.estimator = estimator_for(mode, IDAT, ISURV);
  p.fit.with_z = mode == kInLineWithZ || mode == kDbdtWithQuasiB;
  // A coincident loop's receiver is the loop itself: the analytic model has
  // no receiver offset for it, and its Z decays get the late-time estimate.
  p.fit.coincident_loop = p.estimator == Estimator::ZDecay && is_coincident_loop(ISURV);
  p.one_solution = p.estimator == Estimator::QuasiB || p.estimator == Estimator::InLine;
  p.editor = total_field_mode ? Editor::None : editor_for(mode, IDAT, ISURV, p.depth_data_type);
  if (p.editor != Editor::None) p.depth_factor = depth_factor_for(p.depth_data_type, mode);
  return p;
}

}  // namespace varn::core
