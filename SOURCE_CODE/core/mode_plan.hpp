// The mode plan: which stages one call of VARN_DLL runs, decided once from
// the processing mode, the data type, the survey geometry and the sharpening
// selector.
//
// Every branch of the stage sequence reads this plan; nothing else in the
// core decides a path by IMODE, IDAT, ISURV or ISHARP.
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
  Culling culling = Culling::None;
  bool quasi_b = false;          // quasi-B formed from the culled Z data
  bool curves = false;           // characteristic curves (CALC_CHAR2)
  bool critical_times = false;   // CRIT_FINDER and CRIT_REFINE2
  Estimator estimator = Estimator::None;
  Editor editor = Editor::None;
  int depth_data_type = 0;       // data type handed to the depth conversion
  Sharpener sharpener = Sharpener::None;
};

// The plan of a call with these controls as they arrive at the entry point.
ModePlan plan_for(int IMODE, int IDAT, int ISURV, int ISHARP);

}  // namespace varn::core
