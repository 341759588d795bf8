// The processing stages up to the estimation, run through the real stage
// sequence on a test's request and work arrays.
#pragma once

#include "core/core_work.hpp"
#include "core/stage_sequence.hpp"
#include "support/request_fixture.hpp"

namespace varn::test_support {

// Set-up, geometry, culling, curves, critical times and the estimator;
// returns the call's code and leaves the loop frame in g and the call's
// scalars in cs.
inline int run_estimation_stages(RequestArrays& a, core::CoreWorkArrays& w,
                                 core::LineGeometry& g, core::CallScalars& cs) {
  auto r = a.request();
  const core::CallState s = core::run_stages(r, w, core::Stage::Estimation);
  g = s.g;
  cs = s.cs;
  return a.IERR;
}

}  // namespace varn::test_support
