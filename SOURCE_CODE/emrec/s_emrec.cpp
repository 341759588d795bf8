/*
 * Loads the loop, receiver, conductivity, area factor and ramp into the shared halfspace state,
 * then runs S_HALFSPACE once at the single delay and narrows its X dB/dt outputs to float; the
 * state must be written before that call, which reads it.
 */
#include "emrec/s_emrec.hpp"

#include <cmath>
#include <limits>

#include "base/fortran_view.hpp"
#include "emrec/emrec_state.hpp"
#include "emrec/s_halfspace.hpp"

namespace varn::emrec {

float narrow_to_float(double v) {
  constexpr double kMax = std::numeric_limits<float>::max();
  if (std::isnan(v)) return std::numeric_limits<float>::quiet_NaN();
  if (v > kMax) return std::numeric_limits<float>::max();
  if (v < -kMax) return -std::numeric_limits<float>::max();
  return static_cast<float>(v);
}

void S_EMREC(int IDAT, int NCX, int NCY, float XCEN, float YCEN, float XLEN, float YLEN,
             float SIGMA, float XREC, float YREC, double TXI, int IMODE, float RXAREA,
             float TIME_MS, float RAMP, float& C_BXDT, float& C_BXDTDC) {
  EmrecState& st = emrec_state();
  st.HALF_X = 0.5 * static_cast<double>(XLEN);
  st.HALF_Y = 0.5 * static_cast<double>(YLEN);
  st.RX_DX = static_cast<double>(XREC) - static_cast<double>(XCEN);
  st.RX_DY = static_cast<double>(YREC) - static_cast<double>(YCEN);
  st.SIG_HS = SIGMA;
  st.RESP_NORM = RXAREA;
  st.RAMP_LEN = RAMP;
  // Milliseconds to seconds (2.5 ms gives 0.0025 s); NT = 1 picks this one-element view.
  const double time = static_cast<double>(TIME_MS) * 0.001;
  double bxdt = 0.0, bxdtdc = 0.0;
  // With only the X dB/dt outputs non-null, S_HALFSPACE asks for X dB/dt alone and skips B and the
  // Y and Z time derivatives.
  S_HALFSPACE(1, IDAT, NCX, NCY, FortranView1<const double>(&time, 1), TXI, IMODE, nullptr,
              nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &bxdt, &bxdtdc, nullptr,
              nullptr);
  C_BXDT = narrow_to_float(bxdt);
  C_BXDTDC = narrow_to_float(bxdtdc);
}

}  // namespace varn::emrec
