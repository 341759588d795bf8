// The mode plan: which stages one call of VARN_DLL runs, and which variant of
// each, decided once from the processing mode, the data type, the survey
// geometry and the sharpening selector.
//
// Every branch of the stage sequence reads this plan, and so does every stage
// whose work depends on the mode or the selector (the culling and fits with
// or without Z, the pulse signs, the coincident-loop estimate, the depth
// factor, the auxiliary vector, the sharpening); nothing else in the core
// decides a path by IMODE, IDAT, ISURV or ISHARP.  Where a stage still
// compares IDAT or ISURV it reads what the data are, not which path to take:
// the quantity the forward model computes (dB/dt or B field, with the rules
// of its curves and signs, and the total-field unit word), where the receiver
// sits relative to the loop (model/station_model.hpp, the loop frame, the
// receiver classes), the late rise at which coincident-loop decays are cut,
// and the surveys an estimator has no model for (refused with its own error
// code).  The entry point checks the ranges of IDAT and ISURV before the plan
// is made; the total-field path hands IMODE on to the halfspace module, whose
// own interface takes it.  What each value of IMODE, IDAT, ISURV and ISHARP
// means is written once, in base/vocabulary.hpp.
#pragma once

namespace varn::core {

// How the decays are reduced to the channels worth fitting.
enum class Culling {
  None,        // no culling: the data are used as passed
  ZDecay,      // CULL_DATA5 on the Z decay
  InLine,      // CULL_INLINE: null channels removed from the in-line data (and Z)
  TotalField,  // CULL_TOTAL_FIELD on the X, Y, Z magnitude
};

// Which estimator fills the candidate branches (or, on the total-field path,
// the soundings themselves).
enum class Estimator {
  None,        // modes without estimation: the editors see the reset arrays
  ZDecay,      // GET_CON2: two branches per channel of Z data
  InLoopB,     // GET_CON2B: B field of a moving loop with an in-loop receiver
  QuasiB,      // GET_CON2QB: quasi-B, alone or with the Z value
  InLine,      // GET_CON2XZ: in-line component, alone or with Z
  TotalField,  // INIT_TOTALB: per-station fit and depth in the halfspace module
};

// Which editor turns the candidates into one sounding per station.
enum class Editor {
  None,           // the total-field path writes its soundings itself
  OneBranch,      // EDIT_CL2: branch 1 as fitted (coincident loop, in-line modes)
  CentralLoop,    // EDIT_CENTRAL, then EDIT_CL2
  InLoopB,        // EDIT_B2
  BFieldBranches, // EDIT_BSL2
  DbdtMerge,      // candidate gather and EDIT4 per station, then CALC_DEPTH5
};

// What the auxiliary vector AUXVEC carries through the call.
enum class AuxVector {
  Unused,         // every other mode
  AmbientField,   // IMODE 3: the ambient-field direction (1..2), turned with the loop frame
  InfinitemDepth, // IMODE 4: receiver offsets XOFF, YOFF (1..2) and the loop extents (3..4)
};

// The estimators' options: the same for every station and channel of a call.
struct FitOptions {
  // UTEM (IMODE 5): the continuous waveform alternates every pulse, not in
  // pairs, in the Z estimator's pulse-train sums.
  bool every_pulse_flips = false;
  // The in-line and quasi-B fits also fit the Z value (IMODE 21, 22); the
  // in-line culling then culls the in-line and Z values together.
  bool with_z = false;
  // Coincident loop (ISURV 4) in the Z estimator: the closed-form late-time
  // estimate (APC_COIN) instead of the two branch fits.
  bool coincident_loop = false;
};

enum class Sharpener {
  None,         // ISHARP 0 or negative
  Gradient,     // ISHARP 1
  CSharp,       // ISHARP 2, linear programming
  Alternative,  // ISHARP 11
  Invalid,      // any other positive selector: error 20
};

struct ModePlan {
  int IMODE = 0;                 // the current mode: UTEM (5) is processed as 2
  bool valid_mode = false;       // false: error 12 after the geometry
  bool inline_copy = false;      // the in-line data arrive in VZ_DATA (IMODE 1, 12)
  int model_IDAT = 0;            // data type the forward model takes (dB/dt for quasi-B data)
  bool load_hankel_filter = false;  // Infinitem depth search (IMODE 4)
  AuxVector aux_vector = AuxVector::Unused;
  Culling culling = Culling::None;
  bool quasi_b = false;          // quasi-B formed from the culled Z data
  bool curves = false;           // characteristic curves (CALC_CHAR2)
  bool critical_times = false;   // CRIT_FINDER and CRIT_REFINE2
  Estimator estimator = Estimator::None;
  FitOptions fit;
  // The estimator seeks one conductivity per channel and stores it in both
  // candidate branches (quasi-B, in-line): the branches are not two roots,
  // so their separation says nothing about the channel.
  bool one_solution = false;
  Editor editor = Editor::None;
  int depth_data_type = 0;       // data type of the editor's road (1, 2 or IDAT)
  // Scale of the converted depths: 1.4 for B field, 1.2 for quasi-B (data
  // type 3, or IMODE 20), 1.1 for dB/dt fitted with its quasi-B (IMODE 22),
  // else 1 (later rules win).
  float depth_factor = 1.0f;
  Sharpener sharpener = Sharpener::None;
};

// The plan of a call with these controls as they arrive at the entry point.
ModePlan plan_for(int IMODE, int IDAT, int ISURV, int ISHARP);

}  // namespace varn::core
