// A whole processing request with the core's work arrays, for tests of the
// editing stage and the depth conversion.  Everything lives on the heap
// (about 20 MB).  Scalars of the request are copies: set them on `r`.
#pragma once

#include <memory>

#include "core/core_work.hpp"
#include "core/processing_request.hpp"
#include "support/request_fixture.hpp"

namespace varn::test_support {

struct EditLine {
  std::unique_ptr<RequestArrays> a = make_request_arrays();
  std::unique_ptr<core::CoreWorkArrays> w = std::make_unique<core::CoreWorkArrays>();
  core::ProcessingRequest r = a->request();
  core::LineGeometry g;

  // A 50 m x 50 m loop: time scale G = 2500 / 2500 = 1, equivalent radius
  // 50 / sqrt(pi) m.  Work arrays as the entry point resets them.
  EditLine() {
    g.XLEN = 50.0f;
    g.YLEN = 50.0f;
    w->ICRIT.fill(ICRIT_NONE);
    r.NSTN = 1;
    r.IMODE = 2;
    r.ISURV = 1;
    r.IDAT = -1;
    r.IEDIT = 0;
  }

  // Station i's edited list (time ms, conductivity S/m).
  void set_edited(int i, std::initializer_list<std::pair<float, float>> points) {
    int k = 0;
    for (const auto& [t, s] : points) {
      ++k;
      w->EDITED_SIGS(i, k, 1) = t;
      w->EDITED_SIGS(i, k, 2) = s;
    }
    w->NEDIT(i) = k;
  }
};

}  // namespace varn::test_support
