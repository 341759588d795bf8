// Synthetic total-field lines over a homogeneous halfspace (IMODE 0, 3, 4),
// made with the halfspace module's own forward model: every gate's value is
// the quantity the per-gate fit models (the mean over the gate of the
// field's magnitude, of the total-field anomaly, or the quasi-B sum), so a
// correct inversion returns the halfspace conductivity.  The X, Y, Z values
// of a gate carry that magnitude in the direction of the field at the
// gate's centre.
#pragma once

#include <array>
#include <cmath>
#include <utility>
#include <vector>

#include "base/constants.hpp"
#include "emrec/emrec_state.hpp"
#include "emrec/s_halfspace.hpp"
#include "support/request_fixture.hpp"

namespace varn::test_support {

struct TotalFieldLine {
  double sigma = 0.01;                  // S/m
  float a = 150.0f, b = 150.0f;         // half loop sides, m
  float x0 = 1000.0f, y0 = 2000.0f;     // first loop vertex (south-west), m
  std::vector<std::pair<float, float>> rx;  // receiver offsets from the loop centre, m
  int ngates = 20;
  float t_first = 0.05f, t_last = 20.0f;  // ms, log-spaced gate centres
  float ramp_ms = 0.0f;
  float first_width_ms = 0.0f;          // > 0: width of gate 1 instead of the spacing
  int IDAT = -1;                        // -1 dB/dt, -2 B field, -3 quasi-B
  int IMODE = 0;                        // 0, 3 or 4
  int NCX = 1, NCY = 1;
  float RXAREA = 100.0f;
  float PCERR = 0.1f;
  double TXI = 15.0;                    // A (IMODE 3)
  std::array<float, 4> ambient = {0.0f, 0.0f, 0.0f, 0.0f};  // IMODE 3: cosines, nT
  float XOFF = 0.0f, YOFF = 0.0f;       // IMODE 4
  // > 0: moving loops (ISURV 3), station i's loop and receiver moved
  // (i - 1) x loop_step m east; 0: one fixed loop (ISURV 1).
  float loop_step = 0.0f;
  int IEDIT = 0;                        // 1: the depths must increase down a sounding
};

// IMODE 3 ambient field of declination D and inclination I (degrees) and
// magnitude F (nT), as the front end prepares it.
inline std::array<float, 4> ambient_field(float D, float I, float F) {
  const float i = I * 0.0174532924f, d = D * 0.0174532924f;
  return {std::sin(d) * std::cos(i), std::cos(i) * std::cos(d), -std::sin(i), F};
}

inline void make_total_field_gates(const TotalFieldLine& h, RequestArrays& a) {
  const double r = std::pow(static_cast<double>(h.t_last) / h.t_first, 1.0 / (h.ngates - 1));
  for (int k = 1; k <= h.ngates; ++k) {
    const double t = h.t_first * std::pow(r, k - 1);
    a.TIMES_INVARN(k) = static_cast<float>(t) + 0.5f * h.ramp_ms;
    a.CHW_IN(k) = static_cast<float>(t * (std::sqrt(r) - 1.0 / std::sqrt(r)));
  }
  if (h.first_width_ms > 0.0f) a.CHW_IN(1) = h.first_width_ms;
  a.NTIMMAX = h.ngates;
}

// The mode vector the processing hands the model.
inline std::array<double, 4> mode_vector(const TotalFieldLine& h) {
  if (h.IMODE == 4) return {h.XOFF, h.YOFF, 2.0 * h.a, 2.0 * h.b};
  if (h.IMODE == 3) return {h.ambient[0], h.ambient[1], h.ambient[2], h.ambient[3]};
  return {0.0, 0.0, 0.0, 0.0};
}

// Loads receiver i's model at conductivity sigma into the module state.
inline void load_station(const TotalFieldLine& h, int i, double sigma) {
  emrec::EmrecState& st = emrec::emrec_state();
  st.HALF_X = (2.0f * h.a) / 2.0;
  st.HALF_Y = (2.0f * h.b) / 2.0;
  st.RX_DX = h.rx.at(static_cast<std::size_t>(i - 1)).first;
  st.RX_DY = h.rx.at(static_cast<std::size_t>(i - 1)).second;
  st.SIG_HS = sigma;
  st.RESP_NORM = h.RXAREA;
  st.RAMP_LEN = static_cast<double>(h.ramp_ms / 1000.0f);
  st.UNIT_MULT = h.IDAT == -2 ? 1.0e12 : 1.0e6;
}

// The value the fit models for gate k (time t_ms, width w_ms as the
// processing holds them) of receiver i on a halfspace of conductivity sigma.
inline double gate_datum(const TotalFieldLine& h, int i, float t_ms, float w_ms, double sigma) {
  load_station(h, i, sigma);
  const std::array<double, 4> tmi = mode_vector(h);
  const double* tmi4 = h.IMODE == 4 ? tmi.data() : nullptr;
  const double TM = 0.001 * t_ms, CHWM = 0.001 * w_ms;
  if (h.IDAT == -3) {
    // 1e12 |sum over this and later gates of t dB/dt| (no ramp, no width).
    std::vector<double> T;
    for (int k = 1; k <= h.ngates; ++k) {
      const double r = std::pow(static_cast<double>(h.t_last) / h.t_first, 1.0 / (h.ngates - 1));
      T.push_back(0.001 * static_cast<float>(h.t_first * std::pow(r, k - 1)));
    }
    int NT = 1;
    while (NT < h.ngates && T[static_cast<std::size_t>(NT - 1)] < TM) ++NT;
    double Q = 0.0, QDC = 0.0;
    emrec::S_HALFSPACE(NT, 3, h.NCX, h.NCY, {T.data(), h.ngates}, h.TXI, h.IMODE, tmi4, nullptr,
                       nullptr, &Q, &QDC, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    return Q;
  }
  const double DELT = CHWM / 2.0;
  double ADJ = TM - CHWM / 2.0 - DELT;
  const double w[3] = {0.25, 0.5, 0.25};
  double P = 0.0;
  for (int k = 0; k < 3; ++k) {
    ADJ += DELT;
    const double t = ADJ;
    double p = 0.0, d = 0.0;
    if (h.IDAT == -1) {
      emrec::S_HALFSPACE(1, 1, h.NCX, h.NCY, {&t, 1}, h.TXI, h.IMODE, tmi4, nullptr, nullptr,
                         nullptr, nullptr, &p, &d, nullptr, nullptr, nullptr, nullptr);
    } else if (h.IMODE == 3) {
      emrec::S_HALFSPACE(1, 2, h.NCX, h.NCY, {&t, 1}, h.TXI, 3, tmi.data(), nullptr, nullptr,
                         nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &p, &d);
    } else {
      emrec::S_HALFSPACE(1, 2, h.NCX, h.NCY, {&t, 1}, h.TXI, h.IMODE, tmi4, &p, &d, nullptr,
                         nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    }
    P += w[k] * p;
  }
  return P;
}

// The direction of the selected components of the field at time t (the
// dB/dt components for dB/dt and quasi-B data).
inline std::array<double, 3> field_direction(const TotalFieldLine& h, int i, double t) {
  load_station(h, i, h.sigma);
  if (h.IDAT == -3) emrec::emrec_state().RAMP_LEN = 0.0;
  const std::array<double, 4> tmi = mode_vector(h);
  const emrec::FieldComponents c = emrec::halfspace_components(
      t, h.NCX, h.NCY, h.IMODE == 4 ? 4 : 0, tmi.data(), {true, true, true});
  std::array<double, 3> v = h.IDAT == -2 ? std::array<double, 3>{c.bx, c.by, c.bz}
                                         : std::array<double, 3>{c.bxdt, c.bydt, c.bzdt};
  return v;
}

// A fixed-loop line (ISURV 1), or a line of moving loops (ISURV 3) when
// loop_step is above 0, one station per receiver.  Components that
// the selection does not use are NULL.  The module state is left at its
// process-start values.
inline void fill_total_field_line(const TotalFieldLine& h, RequestArrays& a) {
  make_total_field_gates(h, a);
  a.ISURV = h.loop_step > 0.0f ? 3 : 1;
  a.IDAT = h.IDAT;
  a.IMODE = h.IMODE;
  a.NCX = h.NCX;
  a.NCY = h.NCY;
  a.RXAREA = h.RXAREA;
  a.PCERR = h.PCERR;
  a.ROFF = h.ramp_ms;
  a.XOFF = h.XOFF;
  a.YOFF = h.YOFF;
  a.CUTOFF = 0.0f;
  a.IEDIT = h.IEDIT;
  for (int k = 1; k <= 4; ++k) a.AUXVEC(k) = h.IMODE == 3 ? h.ambient[k - 1] : 0.0f;
  const int n = static_cast<int>(h.rx.size());
  a.NSTN = n;
  for (int i = 1; i <= n; ++i) {
    const float xs = 2.0f * h.a, ys = 2.0f * h.b;
    const float x0 = h.x0 + h.loop_step * static_cast<float>(i - 1);
    a.TXX(i, 1) = x0;      a.TXY(i, 1) = h.y0;
    a.TXX(i, 2) = x0 + xs; a.TXY(i, 2) = h.y0;
    a.TXX(i, 3) = x0 + xs; a.TXY(i, 3) = h.y0 + ys;
    a.TXX(i, 4) = x0;      a.TXY(i, 4) = h.y0 + ys;
    a.RXX(i) = x0 + h.a + h.rx[static_cast<std::size_t>(i - 1)].first;
    a.RXY(i) = h.y0 + h.b + h.rx[static_cast<std::size_t>(i - 1)].second;
    a.TXCURRENT(i) = h.TXI;
    a.NCHNLX(i) = h.NCX != 0 ? h.ngates : 0;
    a.NCHNLY(i) = h.NCY != 0 ? h.ngates : 0;
    a.NCHNLZ(i) = h.ngates;
    for (int k = 1; k <= h.ngates; ++k) {
      const double TM = 0.001 * a.TIMES_INVARN(k);
      if (h.IMODE == 3) {
        a.VX_DATA(i, k) = NULL_REAL;
        a.VY_DATA(i, k) = NULL_REAL;
        a.VZ_DATA(i, k) =
            static_cast<float>(gate_datum(h, i, a.TIMES_INVARN(k), a.CHW_IN(k), h.sigma));
        continue;
      }
      std::array<double, 3> v = field_direction(h, i, TM);
      if (h.IDAT == -3) {
        for (double& c : v) c *= h.RXAREA * 1.0e6;  // dB/dt data, uV/A for the area
      } else {
        const double M = gate_datum(h, i, a.TIMES_INVARN(k), a.CHW_IN(k), h.sigma);
        const double norm = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        for (double& c : v) c = M * c / norm;
      }
      a.VX_DATA(i, k) = h.NCX != 0 ? static_cast<float>(v[0]) : NULL_REAL;
      a.VY_DATA(i, k) = h.NCY != 0 ? static_cast<float>(v[1]) : NULL_REAL;
      a.VZ_DATA(i, k) = static_cast<float>(v[2]);
    }
  }
  emrec::emrec_state() = emrec::EmrecState{};
}

// B-field lines over a 0.1 S/m halfspace (20 gates, 0.05 to 20 ms) whose
// earliest gates each have two roots: their datum turns once as sigma grows,
// so two conductivities match it, and a fit that comes from a start below
// the halfspace can stop at the far one.  A late gate has a single root, and
// fitted from the latest gate on, each gate starts from its later
// neighbour's conductivity, on the halfspace's side of the turn.  The depth
// filter is on (IEDIT 1).
//   IMODE 3: moving 100 m loops 50 m apart (ISURV 3), the receiver 100 m
//     in-line from the loop centre, 15 A, an ambient field of declination 0,
//     inclination -60 and 55000 nT (DEC=0 INC=-60 AMB=55000 in a file);
//     three stations.
//   IMODE 4: one 300 m loop, receivers at its centre and 40 and 80 m east of
//     it, XOFF 50 m.
inline TotalFieldLine early_two_root_line(int IMODE) {
  TotalFieldLine h;
  h.sigma = 0.1;
  h.IDAT = -2;
  h.IMODE = IMODE;
  h.IEDIT = 1;
  if (IMODE == 3) {
    h.a = 50.0f;
    h.b = 50.0f;
    h.loop_step = 50.0f;
    h.rx.assign(3, {100.0f, 0.0f});
    h.ambient = ambient_field(0.0f, -60.0f, 55000.0f);
  } else {
    h.XOFF = 50.0f;
    h.rx = {{0.0f, 0.0f}, {40.0f, 0.0f}, {80.0f, 0.0f}};
  }
  return h;
}

}  // namespace varn::test_support
