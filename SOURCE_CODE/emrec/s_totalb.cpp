/*
 * Prepares one station for the halfspace inversion and runs it. S_TOTALB scales gate times and
 * widths by 0.001 and builds the observed value per gate: the Z data in the kSamson mode,
 * otherwise the magnitude of the three components, or of their quasi-B sums divided by the
 * receiver area. It then stores the loop geometry and fit settings in the module state, picks the
 * first gate to fit, and calls S_INVERSION and S_DEPTHCONV on the gates from there. The fit
 * settings are copied only until settings_stored is set at the end of the first call.
 */
#include "emrec/s_totalb.hpp"

#include <array>
#include <cmath>

#include "base/constants.hpp"
#include "base/internal_error.hpp"
#include "base/vocabulary.hpp"
#include "emrec/emrec_state.hpp"
#include "emrec/s_depthconv.hpp"
#include "emrec/s_halfspace.hpp"
#include "emrec/s_inversion.hpp"

namespace varn::emrec {

namespace {

constexpr double kPi = 3.141592653589793;

// Per-gate work arrays of one station.
struct StationArrays {
  std::array<double, MAX_CHANNELS> TM{}, CHWM{}, XDATA{}, YDATA{}, ZDATA{};
  std::array<double, MAX_CHANNELS> QUASIX{}, QUASIY{}, QUASIZ{}, OBSERVED{};
};

FortranView1<double> view(std::array<double, MAX_CHANNELS>& a, int n) { return {a.data(), n}; }

void store_settings(const TotalbStation& in, EmrecState& st) {
  st.HALF_X = in.XLEN / 2.0;
  st.HALF_Y = in.YLEN / 2.0;
  st.RX_DX = static_cast<double>(in.XREC) - static_cast<double>(in.XCEN);
  st.RX_DY = static_cast<double>(in.YREC) - static_cast<double>(in.YCEN);
  if (!st.settings_stored) {
    st.INV_PERT = in.PERT;
    st.INV_TOL = in.TOL;
    st.INV_ITMAX = in.ITMAX;
    st.INV_PCERR = in.PCERR;
    st.INV_CUTOFF = in.CUTOFF;
  }
  st.SIG_START = in.SIG_ST;
  // SIG_HS gets the magnitude; the sign kept in SIG_START decides in S_INVERSION the fitting
  // direction and whether the previous station's value is used.
  st.SIG_HS = std::fabs(static_cast<double>(in.SIG_ST));
  st.RESP_NORM = in.RXAREA;
  st.RAMP_LEN = in.RAMP;
}

// First gate fitted: B-field data drop the early gates whose magnitude
// exceeds the loop's static vertical field at the receiver (the primary
// field would dominate them); for IMODE 3 that field is taken as a
// total-field anomaly.
int first_gate(const TotalbStation& in, const EmrecState& st, const StationArrays& w, int n) {
  if (!is_b_field(in.IDAT) || in.IMODE == imode::kInfinitem) return 1;
  double P = static_vertical_field(st.HALF_X, st.HALF_Y, st.RX_DX, st.RX_DY, st.UNIT_MULT);
  if (in.IMODE == imode::kSamson) {
    const double A = st.MODE_VEC[3];
    const double h = st.MODE_VEC[2] * A;
    const double H2 = (st.MODE_VEC[0] * A) * (st.MODE_VEC[0] * A) +
                      (st.MODE_VEC[1] * A) * (st.MODE_VEC[1] * A);
    const double Pp = P * in.TXI / 1000.0 + h;
    // The static field turned into the same anomaly as the data: the magnitude of the scaled mode
    // vector plus the vertical field, minus the magnitude of the scaled mode vector alone, times
    // 1000 / TXI.
    P = (std::sqrt(Pp * Pp + H2) - std::sqrt(H2 + h * h)) * 1000.0 / in.TXI;
  }
  int c = 0;
  for (int j = 1; j <= n; ++j) {
    if (std::fabs(w.OBSERVED[static_cast<std::size_t>(j - 1)]) <= std::fabs(P)) ++c;
  }
  // This counts gates rather than finding a position: with n = 10 and 7 gates at or below |P|, the
  // fit starts at gate 4; with none, n + 1 fits nothing.
  return n - c + 1;
}

}  // namespace

double unit_multiplier(std::string_view UNIT_PREFIX) {
  struct Word {
    std::string_view word;
    double mult;
  };
  constexpr Word words[] = {
      {"milli", 1.0e3}, {"micro", 1.0e6}, {"nano", 1.0e9}, {"pico", 1.0e12}, {"femto", 1.0e15}};
  for (const Word& w : words) {
    bool all = true;
    // A word matches when each of its letters occurs anywhere in UNIT_PREFIX, case-sensitive and
    // in any order; the first match in table order wins, so "nanotesla" gives 1e9 and no match
    // gives 1e6.
    for (char ch : w.word) all = all && UNIT_PREFIX.find(ch) != std::string_view::npos;
    if (all) return w.mult;
  }
  return 1.0e6;
}

double static_vertical_field(double HALF_X, double HALF_Y, double RX_DX, double RX_DY,
                             double UNIT_MULT) {
  const double Xp = RX_DX + HALF_X, Xm = RX_DX - HALF_X;
  const double Yp = RX_DY + HALF_Y, Ym = RX_DY - HALF_Y;
  const double r1 = std::sqrt(Yp * Yp + Xm * Xm);
  const double r2 = std::sqrt(Xm * Xm + Ym * Ym);
  const double r3 = std::sqrt(Ym * Ym + Xp * Xp);
  const double r4 = std::sqrt(Yp * Yp + Xp * Xp);
  double s = 0.0;
  // Each side of the loop adds its Biot-Savart term, and a term is skipped when the receiver lies
  // on the line of that side, where its denominator is 0. At the centre of a 2 m square all four
  // terms are sqrt 2, summing to 4 sqrt 2.
  if (Xm != 0.0) s += -(Yp / r1 - Ym / r2) / Xm;
  if (Xp != 0.0) s += (Yp / r4 - Ym / r3) / Xp;
  if (Yp != 0.0) s += (Xp / r4 - Xm / r1) / Yp;
  if (Ym != 0.0) s += -(Xp / r3 - Xm / r2) / Ym;
  return UNIT_MULT * kMu0 * s / (4.0 * kPi);
}

void S_TOTALB(const TotalbStation& in, FortranView1<float> ASIG, FortranView1<float> ADEP) {
  EmrecState& st = emrec_state();
  const int n = in.GATE_TIM.extent();
  VARN_EXPECTS(n >= 0 && n <= MAX_CHANNELS);
  VARN_EXPECTS(in.GATE_CHW.extent() == n && in.X_DATA.extent() == n &&
               in.Y_DATA.extent() == n && in.Z_DATA.extent() == n && ASIG.extent() == n &&
               ADEP.extent() == n && in.AUXVEC.extent() == 4);
  StationArrays w;
  for (int j = 1; j <= n; ++j) {
    const auto k = static_cast<std::size_t>(j - 1);
    w.TM[k] = 0.001 * in.GATE_TIM(j);
    w.CHWM[k] = 0.001 * in.GATE_CHW(j);
    w.XDATA[k] = in.X_DATA(j);
    w.YDATA[k] = in.Y_DATA(j);
    w.ZDATA[k] = in.Z_DATA(j);
  }
  for (int k = 1; k <= 4; ++k) st.MODE_VEC[static_cast<std::size_t>(k - 1)] = in.AUXVEC(k);

  const bool quasi_b = is_quasi_b(in.IDAT);
  if (quasi_b) {
    S_QUASIB(view(w.TM, n), view(w.XDATA, n), view(w.QUASIX, n));
    S_QUASIB(view(w.TM, n), view(w.YDATA, n), view(w.QUASIY, n));
    S_QUASIB(view(w.TM, n), view(w.ZDATA, n), view(w.QUASIZ, n));
  }
  for (std::size_t k = 0; k < static_cast<std::size_t>(n); ++k) {
    if (in.IMODE == imode::kSamson) {
      w.OBSERVED[k] = w.ZDATA[k];
    } else if (quasi_b) {
      w.OBSERVED[k] = std::sqrt(w.QUASIX[k] * w.QUASIX[k] + w.QUASIY[k] * w.QUASIY[k] +
                                w.QUASIZ[k] * w.QUASIZ[k]) /
                      static_cast<double>(in.RXAREA);
    } else {
      w.OBSERVED[k] =
          std::sqrt(w.XDATA[k] * w.XDATA[k] + w.YDATA[k] * w.YDATA[k] + w.ZDATA[k] * w.ZDATA[k]);
    }
  }

  // Must come before first_gate, which reads the loop geometry stored here and the UNIT_MULT set
  // next.
  store_settings(in, st);
  st.UNIT_MULT = unit_multiplier(in.UNIT_PREFIX);

  // Without a current there is no anomaly per ampere, and a receiver area
  // of 0 scales no quasi-B: nothing to fit.
  const bool samson = in.IMODE == imode::kSamson;
  const bool fittable = !(samson && (in.TXI == 0.0 || !std::isfinite(in.TXI))) &&
                        !(quasi_b && !samson && in.RXAREA == 0.0f);
  // f = n + 1 gives S_INVERSION no gate, so ASIG stays NULL, and the depth conversion is skipped.
  const int f = fittable ? first_gate(in, st, w, n) : n + 1;

  S_INVERSION(in.I_STN, in.IDAT, in.IMODE, in.NCX, in.NCY, f, n, view(w.OBSERVED, n),
              view(w.TM, n), in.TXI, view(w.CHWM, n), st.MODE_VEC, ASIG);
  ADEP.fill(NULL_REAL);
  if (f <= n) {
    const int m = n - f + 1;
    S_DEPTHCONV(in.IDAT, in.I_STN, f, in.RAMP, {w.TM.data() + (f - 1), m},
                {ASIG.data() + (f - 1), m}, {ADEP.data() + (f - 1), m}, in.IMODE, st.MODE_VEC);
  }
  st.settings_stored = true;
}

}  // namespace varn::emrec
