// The stage sequence of one VARN_DLL call.
//
// A call runs its stages once, in this order, with no loop back; the mode
// plan (mode_plan.hpp) says which of them do work for the call's controls.
// A stage that fails sets IERR and the call returns at once: the results
// written so far stand and the later stages do not run.
#pragma once

#include "core/core_work.hpp"
#include "core/mode_plan.hpp"
#include "core/processing_request.hpp"

namespace varn::core {

enum class Stage {
  SetUp,          // tables, mode normalisation, resets, zero replacement, in-line copy
  Geometry,       // receiver copy, midpoints, loop frame
  Culling,        // channels worth fitting (and the unknown-mode exit)
  QuasiB,         // quasi-B from the culled Z data
  Curves,         // characteristic curves
  CriticalTimes,  // critical times found on the curves and refined
  Estimation,     // candidate conductivities (or total-field soundings)
  Editing,        // one sounding per station, converted to depth
  Sharpening,     // the sharpened soundings
};

// What the stages hand each other besides the request and the work arrays.
struct CallState {
  ModePlan plan;
  LineGeometry g;
  CallScalars cs;
};

// Runs the stages from SetUp up to and including `last` (or up to the stage
// that sets an error).  On exit r.IERR is 0 or the failing stage's code;
// ERRORSTRING is the caller's business (the C shell writes it).
// Internal inconsistencies throw (InternalError); the C shell maps them to
// error 22.
CallState run_stages(ProcessingRequest& r, Stage last = Stage::Sharpening);
// The same on work arrays of the caller's own (tests keep one per fixture).
CallState run_stages(ProcessingRequest& r, CoreWorkArrays& w, Stage last);

// Observer called after every stage that completed (tests use it to force an
// internal failure through the C entry point).  nullptr: none.
using StageObserver = void (*)(Stage);
void set_stage_observer(StageObserver observer);

}  // namespace varn::core
