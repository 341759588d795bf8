#include "emrec/s_halfspace.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/constants.hpp"
#include "base/internal_error.hpp"
#include "base/vocabulary.hpp"
#include "emrec/corner_terms.hpp"
#include "emrec/emrec_state.hpp"
#include "emrec/integrand.hpp"

namespace varn::emrec {

namespace {

using namespace halfspace_detail;

// Windows of more ramp points than this are integrated with this many.
constexpr int kMaxRampPoints = 1001;
// Midpoint nodes (in u, t = Tend u^2) over the part of a window after
// switch-off, for a window that starts at or before it.
constexpr int kClippedRampPoints = 128;

// What one evaluation computes, by component.
struct Selection {
  bool x = false, y = false, z = false;  // components modelled
  ComponentRequest want;
};

FieldComponents& operator+=(FieldComponents& a, const FieldComponents& b) {
  a.bx += b.bx; a.by += b.by; a.bz += b.bz;
  a.bxdc += b.bxdc; a.bydc += b.bydc; a.bzdc += b.bzdc;
  a.bxdt += b.bxdt; a.bydt += b.bydt; a.bzdt += b.bzdt;
  a.bxdtdc += b.bxdtdc; a.bydtdc += b.bydtdc; a.bzdtdc += b.bzdtdc;
  return a;
}

FieldComponents scaled(const FieldComponents& c, double w) {
  FieldComponents r;
  r.bx = w * c.bx; r.by = w * c.by; r.bz = w * c.bz;
  r.bxdc = w * c.bxdc; r.bydc = w * c.bydc; r.bzdc = w * c.bzdc;
  r.bxdt = w * c.bxdt; r.bydt = w * c.bydt; r.bzdt = w * c.bzdt;
  r.bxdtdc = w * c.bxdtdc; r.bydtdc = w * c.bydtdc; r.bzdtdc = w * c.bzdtdc;
  return r;
}

FieldComponents difference(const FieldComponents& a, const FieldComponents& b) {
  return {a.bx - b.bx,         a.by - b.by,         a.bz - b.bz,
          a.bxdc - b.bxdc,     a.bydc - b.bydc,     a.bzdc - b.bzdc,
          a.bxdt - b.bxdt,     a.bydt - b.bydt,     a.bzdt - b.bzdt,
          a.bxdtdc - b.bxdtdc, a.bydtdc - b.bydtdc, a.bzdtdc - b.bzdtdc};
}

// Horizontal component along one pair of opposite sides: `near` is side 2
// (X) or 1 (Y), `far` side 4 or 3; each integrated over [-half, half].
void horizontal(double t, const IntegrandContext& ctx, int near, int far, double half, bool b,
                bool dt, EmrecState& st, double& B, double& BDC, double& BDT, double& BDTDC) {
  int kinds[4];
  int n = 0;
  if (b) {
    kinds[n++] = KIND_B;
    kinds[n++] = KIND_B_DSIG;
  }
  if (dt) {
    kinds[n++] = KIND_DBDT;
    kinds[n++] = KIND_DBDT_DSIG;
  }
  if (n == 0) return;
  double In[4], If[4];
  QROMB_KINDS(-half, half, t, near, kinds, n, ctx, st, In);
  QROMB_KINDS(-half, half, t, far, kinds, n, ctx, st, If);
  int k = 0;
  if (b) {
    B = -kMu0 * (If[k] - In[k]);
    BDC = -kMu0 * (If[k + 1] - In[k + 1]);
    k += 2;
  }
  if (dt) {
    BDT = kMu0 * (In[k] - If[k]);
    BDTDC = -kMu0 * (In[k + 1] - If[k + 1]);
  }
}

// The step-off response at delay t > 0 of a receiver at (x0, y0).
FieldComponents step_response(double t, double x0, double y0, const Selection& sel,
                              EmrecState& st) {
  FieldComponents c;
  const double sigma = st.SIG_HS;
  const double theta = std::sqrt(sigma * kPi * 1.0e-7 / t);
  const IntegrandContext ctx{theta, x0, y0, st.HALF_X, st.HALF_Y, sigma};
  if (sel.x) {
    horizontal(t, ctx, 2, 4, st.HALF_Y, sel.want.b, sel.want.xdt, st, c.bx, c.bxdc, c.bxdt,
               c.bxdtdc);
  }
  if (sel.y) {
    horizontal(t, ctx, 1, 3, st.HALF_X, sel.want.b, sel.want.yzdt, st, c.by, c.bydc, c.bydt,
               c.bydtdc);
  }
  if (sel.z) {
    const VerticalField v = vertical_field(t, theta, x0, y0, st.HALF_X, st.HALF_Y, sigma,
                                           sel.want.b, sel.want.yzdt);
    c.bz = v.bz;
    c.bzdc = v.bzdc;
    c.bzdt = v.bzdt;
    c.bzdtdc = v.bzdtdc;
  }
  return c;
}

// Points of the trapezoid rule over a ramp window [d, d + r] with d > 0:
// 1 (the step response at the window's centre) when r < d/10, 3 when
// r < d/3, else nint(r/d) + 3, at most kMaxRampPoints.
int ramp_point_count(double d, double r) {
  if (r < d / 10.0) return 1;
  if (r < d / 3.0) return 3;
  // nint(r/d) + 3 exceeds the largest rule from r/d = 998.5 on; decided in
  // floating point, before any conversion to int.
  const double q = r / d;
  if (!(q < kMaxRampPoints - 2.5)) return kMaxRampPoints;
  return static_cast<int>(std::round(q)) + 3;
}

// Window [d, Tend] with d <= 0 < Tend: it starts at or before switch-off.
// A linear ramp is the superposition of step-offs spread over its length, so
// the window mean of the step-off response is the response to the ramp.
// While the current is still on (delays <= 0) the field is the loop's static
// field, which at the surface is vertical, and dB/dt is 0; B of the step-off
// tends to that static field as the delay tends to 0.  With p_on = -d / r the
// share of the window before switch-off and I = the integral of B over
// (0, Tend]:
//   B:      p_on B_static + I / r,
//   -dB/dt: (B_static - B(Tend)) / r,
// and, B depending on sigma and t only through sigma / t, dI/dsigma =
// (I - Tend B(Tend)) / sigma.  I is the midpoint rule in u, t = Tend u^2,
// which follows the sqrt(t) approach of B to its static value near a wire
// and places no node at t = 0.
FieldComponents switch_off_window(double d, double r, double x0, double y0, const Selection& sel,
                                  EmrecState& st) {
  const double Tend = d + r;
  const double p_on = -d / r;
  Selection at_end = sel;
  at_end.want = {true, false, false};
  const FieldComponents end = step_response(Tend, x0, y0, at_end, st);
  const double sigma = st.SIG_HS;
  const double bz_static = sel.z ? static_bz(x0, y0, st.HALF_X, st.HALF_Y) : 0.0;
  FieldComponents c;
  if (sel.want.b) {
    FieldComponents I;
    const int M = kClippedRampPoints;
    for (int j = 1; j <= M; ++j) {
      const double u = (j - 0.5) / M;
      I += scaled(step_response(Tend * u * u, x0, y0, at_end, st), 2.0 * Tend * u / M);
    }
    c.bx = I.bx / r;
    c.by = I.by / r;
    c.bz = p_on * bz_static + I.bz / r;
    c.bxdc = (I.bx - Tend * end.bx) / (sigma * r);
    c.bydc = (I.by - Tend * end.by) / (sigma * r);
    c.bzdc = (I.bz - Tend * end.bz) / (sigma * r);
  }
  if (sel.want.xdt) {
    c.bxdt = (0.0 - end.bx) / r;
    c.bxdtdc = -end.bxdc / r;
  }
  if (sel.want.yzdt) {
    c.bydt = (0.0 - end.by) / r;
    c.bydtdc = -end.bydc / r;
    c.bzdt = (bz_static - end.bz) / r;
    c.bzdtdc = -end.bzdc / r;
  }
  return c;
}

// The response at t of |MODE| 1 and 2: averaged over the turn-off ramp.
FieldComponents ramp_response(double t, double x0, double y0, const Selection& sel,
                              EmrecState& st) {
  if (!(t > 0.0) || !std::isfinite(t)) return {};
  double r = st.RAMP_LEN;
  if (!(r > 0.0) || !std::isfinite(r)) r = 0.0;  // an abrupt switch-off
  const double d = t - r / 2.0;
  if (!(d > 0.0)) return switch_off_window(d, r, x0, y0, sel, st);
  const int N = ramp_point_count(d, r);
  if (N == 1) return step_response(t, x0, y0, sel, st);
  // Trapezoid weights 1/(N-1) inside and half that at the ends: they sum to
  // 1, so the result is the mean over the window.
  const double h = r / (N - 1);
  const double w_inner = 1.0 / (N - 1);
  const double w_end = w_inner / 2.0;
  FieldComponents c;
  for (int k = 1; k <= N; ++k) {
    const double tk = d + (k - 1) * h;
    c += scaled(step_response(tk, x0, y0, sel, st), (k == 1 || k == N) ? w_end : w_inner);
  }
  return c;
}

bool is_plus_minus_one(int v) { return v == 1 || v == -1; }

Selection selection_for(int NCX, int NCY, int KCOMP, ComponentRequest want) {
  Selection s;
  s.x = is_plus_minus_one(NCX);
  s.y = is_plus_minus_one(NCY);
  s.z = !(KCOMP == imode::kInfinitem && (NCX == -1 || NCY == -1));
  s.want = want;
  return s;
}

// Both passes of the two-point difference, or the one pass.
template <class Eval>
FieldComponents passes(int KCOMP, const double* TMI, const EmrecState& st, Eval eval) {
  if (KCOMP != imode::kInfinitem) return eval(st.RX_DX, st.RX_DY);
  VARN_EXPECTS(TMI != nullptr);
  if (TMI == nullptr) return {};
  const FieldComponents first = eval(st.RX_DX - TMI[0], st.RX_DY - TMI[1]);
  const FieldComponents second = eval(st.RX_DX, st.RX_DY);
  return difference(second, first);
}

bool describes_halfspace(const EmrecState& st) {
  return std::isfinite(st.SIG_HS) && st.SIG_HS > 0.0;
}

double norm3(double x, double y, double z) { return std::sqrt(x * x + y * y + z * z); }

// d|v|/dsigma = (v . dv) / |v|; 0 where |v| is 0 (no direction).
double norm_derivative(double n, double x, double y, double z, double dx, double dy, double dz) {
  if (n == 0.0) return 0.0;
  return (x * dx + y * dy + z * dz) / n;
}

}  // namespace

void S_QUASIB(FortranView1<const double> T, FortranView1<const double> V, FortranView1<double> Q) {
  const int n = Q.extent();
  VARN_EXPECTS(T.extent() == n && V.extent() == n);
  Q.fill(0.0);
  for (int i = 1; i <= n; ++i) {
    double s = 0.0;
    for (int j = i; j <= n; ++j) s += T(j) * 1.0e6 * V(j);
    Q(i) = s;
  }
}

FieldComponents halfspace_components(double t, int NCX, int NCY, int KCOMP, const double* TMI,
                                     ComponentRequest want) {
  EmrecState& st = emrec_state();
  if (!describes_halfspace(st)) return {};
  const Selection sel = selection_for(NCX, NCY, KCOMP, want);
  return passes(KCOMP, TMI, st,
                [&](double x0, double y0) { return ramp_response(t, x0, y0, sel, st); });
}

void S_HALFSPACE(int NT, int MODE, int NCX, int NCY, FortranView1<const double> TIMES, double TXI,
                 int KCOMP, const double* TMI, double* C_B, double* C_BDC, double* C_Q,
                 double* C_QDC, double* C_BDT, double* C_BDTDC, double* C_BXDT, double* C_BXDTDC,
                 double* C_BS, double* C_BSDC) {
  EmrecState& st = emrec_state();
  for (double* out : {C_B, C_BDC, C_Q, C_QDC, C_BDT, C_BDTDC, C_BXDT, C_BXDTDC, C_BS, C_BSDC}) {
    if (out != nullptr) *out = 0.0;
  }
  const int n = TIMES.extent();
  const bool quasi_b = is_quasi_b(MODE);
  const bool ramped = is_dbdt(MODE) || is_b_field(MODE);
  if (!(quasi_b || ramped) || NT < 1 || NT > n || !describes_halfspace(st)) return;

  ComponentRequest want;
  want.b = C_B != nullptr || C_BS != nullptr;
  want.xdt = C_BXDT != nullptr || C_BDT != nullptr || C_Q != nullptr;
  want.yzdt = C_BDT != nullptr || C_Q != nullptr;
  const Selection sel = selection_for(NCX, NCY, KCOMP, want);

  FieldComponents e;  // the components at TIMES(NT)
  double qx = 0.0, qy = 0.0, qz = 0.0, qxdc = 0.0, qydc = 0.0, qzdc = 0.0;
  if (ramped) {
    e = halfspace_components(TIMES(NT), NCX, NCY, KCOMP, TMI, want);
  } else {
    // Quasi-B: the step response at every time from NT on (times at or
    // before switch-off contribute 0), no ramp averaging.
    const int last = C_Q != nullptr ? n : NT;
    for (int j = NT; j <= last; ++j) {
      const double tj = TIMES(j);
      const FieldComponents c =
          (tj > 0.0 && std::isfinite(tj))
              ? passes(KCOMP, TMI, st,
                       [&](double x0, double y0) { return step_response(tj, x0, y0, sel, st); })
              : FieldComponents{};
      if (j == NT) e = c;
      // Quasi-B at NT: sum over j >= NT of t_j 1e6 dB/dt(t_j) (S_QUASIB).
      qx += tj * 1.0e6 * c.bxdt;
      qy += tj * 1.0e6 * c.bydt;
      qz += tj * 1.0e6 * c.bzdt;
      qxdc += tj * 1.0e6 * c.bxdtdc;
      qydc += tj * 1.0e6 * c.bydtdc;
      qzdc += tj * 1.0e6 * c.bzdtdc;
    }
  }

  double B = 0.0, BDC = 0.0;
  if (C_B != nullptr) {
    B = norm3(e.bx, e.by, e.bz);
    BDC = norm_derivative(B, e.bx, e.by, e.bz, e.bxdc, e.bydc, e.bzdc);
  }
  double BS = 0.0, BSDC = 0.0;
  if (C_BS != nullptr) {
    VARN_EXPECTS(TMI != nullptr);
    // Total field G of the ambient field TMI(4) TMI(1..3) (data units) and
    // the loop's field B UNIT_MULT TXI / 1000; the anomaly per unit current.
    // Without a current the anomaly has no value: 0.
    if (TMI != nullptr && TXI != 0.0) {
      const double gx = e.bx * st.UNIT_MULT * TXI / 1000.0 + TMI[3] * TMI[0];
      const double gy = e.by * st.UNIT_MULT * TXI / 1000.0 + TMI[3] * TMI[1];
      const double gz = e.bz * st.UNIT_MULT * TXI / 1000.0 + TMI[3] * TMI[2];
      const double G = norm3(gx, gy, gz);
      BSDC = norm_derivative(G, gx, gy, gz, e.bxdc, e.bydc, e.bzdc) * st.UNIT_MULT;
      BS = (G - TMI[3]) * 1000.0 / TXI;
    }
  }
  double BDT = 0.0, BDTDC = 0.0;
  if (C_BDT != nullptr) {
    BDT = norm3(e.bxdt, e.bydt, e.bzdt);
    BDTDC = norm_derivative(BDT, e.bxdt, e.bydt, e.bzdt, e.bxdtdc, e.bydtdc, e.bzdtdc);
  }
  double Q = 0.0, QDC = 0.0;
  if (C_Q != nullptr && quasi_b) {
    Q = norm3(qx, qy, qz);
    QDC = norm_derivative(Q, qx, qy, qz, qxdc, qydc, qzdc);
  }

  if (C_B != nullptr) *C_B = B * st.UNIT_MULT;
  if (C_BDC != nullptr) *C_BDC = BDC * st.UNIT_MULT;
  if (C_Q != nullptr) *C_Q = Q * 1.0e6;
  if (C_QDC != nullptr) *C_QDC = QDC * 1.0e6;
  if (C_BXDT != nullptr) *C_BXDT = e.bxdt * st.RESP_NORM * 1.0e6;
  if (C_BXDTDC != nullptr) *C_BXDTDC = e.bxdtdc * st.RESP_NORM * 1.0e6;
  if (C_BDT != nullptr) *C_BDT = BDT * st.RESP_NORM * 1.0e6;
  if (C_BDTDC != nullptr) *C_BDTDC = BDTDC * st.RESP_NORM * 1.0e6;
  if (C_BS != nullptr) *C_BS = BS;
  if (C_BSDC != nullptr) *C_BSDC = BSDC;
}

}  // namespace varn::emrec
