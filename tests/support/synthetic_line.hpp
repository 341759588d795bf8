// Synthetic survey lines over a homogeneous halfspace, made with the
// project's own analytic forward model: every channel value is the loop's
// response summed over the gate and the pulse train exactly as a fit models
// it, so a correct inversion must return the halfspace conductivity.
#pragma once

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/model/hhs_analytic.hpp"
#include "support/request_fixture.hpp"

namespace varn::test_support {

struct HalfspaceLine {
  double sigma = 0.01;            // S/m
  float side = 200.0f;            // square loop, m; first vertex at (x0, y0)
  float x0 = 1000.0f, y0 = 2000.0f;
  std::vector<float> rx_east;     // receiver offsets from the loop centre, m
  std::vector<float> rx_north;
  int ngates = 30;
  float t_first = 0.05f, t_last = 20.0f;  // ms, log-spaced gate centres
  float ramp_ms = 0.0f;
  int INST = 0, NOPULS = 1;
  float OFFTIM = 0.0f;
  int IDAT = -1;
  int IMODE = 2;                  // 5: UTEM pulse signs
  float RXAREA = 1000.0f;
  float PCERR = 1.0f;
};

// The gates of a line as its input file gives them: log-spaced centres t
// from t_first to t_last (ms) and widths w, the geometric interval around
// each centre.
struct Gates {
  std::vector<float> t, w;
};

inline Gates line_gates(const HalfspaceLine& h) {
  const double r = std::pow(static_cast<double>(h.t_last) / h.t_first, 1.0 / (h.ngates - 1));
  Gates g;
  for (int k = 0; k < h.ngates; ++k) {
    const double t = h.t_first * std::pow(r, k);
    g.t.push_back(static_cast<float>(t));
    g.w.push_back(static_cast<float>(t * (std::sqrt(r) - 1.0 / std::sqrt(r))));
  }
  return g;
}

// The gates as the processing receives them: the file's times plus half the
// turn-off ramp.
inline void make_gates(const HalfspaceLine& h, RequestArrays& a) {
  const Gates g = line_gates(h);
  for (int k = 1; k <= h.ngates; ++k) {
    a.TIMES_INVARN(k) = g.t[static_cast<std::size_t>(k - 1)] + 0.5f * h.ramp_ms;
    a.CHW_IN(k) = g.w[static_cast<std::size_t>(k - 1)];
  }
  a.NTIMMAX = h.ngates;
}

// Appends v, formatted by the printf format fmt, to an input file's text.
template <class T>
void append_formatted(std::string& text, const char* fmt, T v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, fmt, v);
  text.append(buf);
}

// The channel value the fits model: gate samples weighted 1/4, 1/2, 1/4
// (INST 1) or one sample (INST 0), pulses alternating + - - + ... (or + - + -
// for UTEM).
inline float model_value(const HalfspaceLine& h, float xc, float yc, float xr, float yr,
                         float t, float w) {
  const int npt = (h.INST == 1 && w != 0.0f) ? 3 : 1;
  const float W = w / 2.0f;
  const float wt3[] = {0.25f, 0.5f, 0.25f};
  float sum = 0.0f, s = 1.0f;
  for (int p = 1; p <= h.NOPULS; ++p) {
    const float Tp = t + static_cast<float>(p - 1) * h.OFFTIM;
    for (int q = 1; q <= npt; ++q) {
      const float tq = npt == 1 ? Tp : Tp - w / 2.0f + static_cast<float>(q - 1) * W;
      float RESP = 0.0f, DRESP = 0.0f;
      core::HHS_ANALYTIC_SUB2(xc, yc, h.side, h.side, static_cast<float>(h.sigma), xr, yr,
                              h.RXAREA, tq, RESP, DRESP, 1, h.IDAT, h.ramp_ms / 1000.0f);
      sum += s * ((npt == 1 ? 1.0f : wt3[q - 1]) * RESP);
    }
    if (h.IMODE == 5 || p % 2 == 1) s = -s;
  }
  return sum;
}

// The gates and the processing controls of the line.
inline void set_line_controls(const HalfspaceLine& h, int isurv, RequestArrays& a) {
  make_gates(h, a);
  a.ISURV = isurv;
  a.IDAT = h.IDAT;
  a.IMODE = h.IMODE;
  a.INST = h.INST;
  a.NOPULS = h.NOPULS;
  a.OFFTIM = h.OFFTIM;
  a.ROFF = h.ramp_ms;
  a.RXAREA = h.RXAREA;
  a.PCERR = h.PCERR;
}

// Fills a fixed-loop line (ISURV 1) with one station per receiver position.
inline void fill_fixed_loop_line(const HalfspaceLine& h, RequestArrays& a) {
  set_line_controls(h, 1, a);
  const int n = static_cast<int>(h.rx_east.size());
  a.NSTN = n;
  a.set_fixed_loop(n, h.x0, h.y0, h.side);
  // Loop frame: the first side runs east, so the frame is only shifted.
  const float xc = h.side / 2.0f, yc = h.side / 2.0f;
  for (int i = 1; i <= n; ++i) {
    a.RXX(i) = h.x0 + xc + h.rx_east[static_cast<std::size_t>(i - 1)];
    a.RXY(i) = h.y0 + yc + h.rx_north[static_cast<std::size_t>(i - 1)];
    const float xr = xc + h.rx_east[static_cast<std::size_t>(i - 1)];
    const float yr = yc + h.rx_north[static_cast<std::size_t>(i - 1)];
    a.NCHNLZ(i) = h.ngates;
    for (int k = 1; k <= h.ngates; ++k) {
      a.VZ_DATA(i, k) = model_value(h, xc, yc, xr, yr, a.TIMES_INVARN(k), a.CHW_IN(k));
    }
  }
}

// A fixed-loop dB/dt line of three stations over a 0.01 S/m halfspace
// (receivers at the loop centre, 40 m east of it and 250 m east, outside the
// loop) that the library processes into soundings: entry-point tests change
// one thing of it and look at what the call says.
inline std::unique_ptr<RequestArrays> three_station_fixed_loop_line(int ngates) {
  HalfspaceLine h;
  h.ngates = ngates;
  h.rx_east = {0.0f, 40.0f, 250.0f};
  h.rx_north = {0.0f, 0.0f, 0.0f};
  auto a = make_request_arrays();
  fill_fixed_loop_line(h, *a);
  a->CUTOFF = 1.0e-6f;
  return a;
}

}  // namespace varn::test_support

namespace varn::test_support {

// A moving-loop line (ISURV 2 or 3): station i's loop is shifted by
// `spacing` m east of station i-1's, and every receiver sits at the same
// offset from its own loop's centre.
inline void fill_moving_loop_line(const HalfspaceLine& h, int nstn, float spacing, int isurv,
                                  RequestArrays& a) {
  set_line_controls(h, isurv, a);
  a.NSTN = nstn;
  const float xc = h.side / 2.0f, yc = h.side / 2.0f;
  const float xr = xc + h.rx_east.at(0), yr = yc + h.rx_north.at(0);
  for (int i = 1; i <= nstn; ++i) {
    const float shift = spacing * static_cast<float>(i - 1);
    a.TXX(i, 1) = h.x0 + shift;          a.TXY(i, 1) = h.y0;
    a.TXX(i, 2) = h.x0 + shift + h.side; a.TXY(i, 2) = h.y0;
    a.TXX(i, 3) = h.x0 + shift + h.side; a.TXY(i, 3) = h.y0 + h.side;
    a.TXX(i, 4) = h.x0 + shift;          a.TXY(i, 4) = h.y0 + h.side;
    a.RXX(i) = h.x0 + shift + xr;
    a.RXY(i) = h.y0 + yr;
    a.NCHNLZ(i) = h.ngates;
    for (int k = 1; k <= h.ngates; ++k) {
      // The model of a moving loop puts the loop centre at the origin and the
      // receiver at the absolute offset.
      a.VZ_DATA(i, k) = model_value(h, 0.0f, 0.0f, std::fabs(h.rx_east.at(0)),
                                    std::fabs(h.rx_north.at(0)), a.TIMES_INVARN(k),
                                    a.CHW_IN(k));
    }
  }
}

}  // namespace varn::test_support
