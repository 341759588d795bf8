// The processing stages up to the estimation, run directly on a test's
// request and work arrays (the entry point runs the same sequence).
#pragma once

#include "core/model/char_curves.hpp"
#include "core/core_work.hpp"
#include "core/model/crit_times.hpp"
#include "core/prepare/cull.hpp"
#include "core/prepare/geometry.hpp"
#include "core/estimate/get_con2.hpp"
#include "support/request_fixture.hpp"

namespace varn::test_support {

// Geometry, culling, characteristic curves, critical times and the Z
// estimator; returns the estimator's code and leaves the loop frame in g and
// the call's scalars in cs.
inline int run_estimation_stages(RequestArrays& a, core::CoreWorkArrays& w,
                                 core::LineGeometry& g, core::CallScalars& cs) {
  for (int j = 1; j <= N_TAU; ++j) w.TAU(j) = -5.0f + 0.05f * static_cast<float>(j - 1);
  w.ICRIT.fill(ICRIT_NONE);
  auto r = a.request();
  cs.RAMP = a.ROFF / 1000.0f;
  cs.IMODE_IN = a.IMODE;
  g = core::set_up_loop_frame(r, w);
  core::CULL_DATA5(r, w);
  core::CALC_CHAR2(r, w, g);
  core::CRIT_FINDER(r, w);
  core::CRIT_REFINE2(r, w, g);
  return core::GET_CON2(r, w, g, cs);
}

}  // namespace varn::test_support
