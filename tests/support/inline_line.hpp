// Synthetic in-line lines: the Z values of a synthetic halfspace line and the
// in-line X values of the halfspace module, as the in-line fits model them.
#pragma once

#include <cstddef>
#include <memory>

#include "emrec/s_emrec.hpp"
#include "support/request_fixture.hpp"
#include "support/synthetic_line.hpp"

namespace varn::test_support {

// The in-line value the fit models: X-component dB/dt of the halfspace
// module at the gate time t (ms; INST 0, one pulse) for the loop centred at
// (xc, yc) and the receiver at (xr, yr), in the loop frame.
inline float inline_value(const HalfspaceLine& h, float xc, float yc, float xr, float yr,
                          float t) {
  float BX = 0.0f, DBX = 0.0f;
  emrec::S_EMREC(h.IDAT, 1, 1, xc, yc, h.side, h.side, static_cast<float>(h.sigma), xr, yr, 1.0,
                 1, h.RXAREA, t, h.ramp_ms / 1000.0f, BX, DBX);
  return BX;
}

// A fixed-loop line: Z values as the synthetic line makes them, X values from
// the halfspace module; IMODE 1 and 12 get X in the Z slot, IMODE 21 both.
// Fit controls for noise-free data: start 0.05 S/m, 50 iterations, PCERR 0.1.
inline std::unique_ptr<RequestArrays> inline_line(const HalfspaceLine& h, int imode) {
  auto a = make_request_arrays();
  fill_fixed_loop_line(h, *a);
  a->IMODE = imode;
  a->NCX = 1;
  a->NCY = 0;
  const float xc = h.side / 2.0f, yc = h.side / 2.0f;
  for (int i = 1; i <= a->NSTN; ++i) {
    const float xr = xc + h.rx_east[static_cast<std::size_t>(i - 1)];
    const float yr = yc + h.rx_north[static_cast<std::size_t>(i - 1)];
    a->NCHNLX(i) = h.ngates;
    for (int k = 1; k <= h.ngates; ++k) {
      const float x = inline_value(h, xc, yc, xr, yr, a->TIMES_INVARN(k));
      if (imode == 21) {
        a->VX_DATA(i, k) = x;
      } else {
        a->VZ_DATA(i, k) = x;
      }
    }
  }
  a->SIG_ST = 0.05f;
  a->ITMAX = 50;
  a->CUTOFF = 1.0e-9f;
  a->PCERR = 0.1f;
  return a;
}

}  // namespace varn::test_support
