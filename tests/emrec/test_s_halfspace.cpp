// The halfspace forward model against physics that does not come from its
// code: the core's closed-form vertical response (different formulas for
// the same field), the static Biot-Savart field at early time, mirror and
// rotation symmetries, d/dt of B against the dB/dt output, the scaling
// identity of a field that depends on sigma and t only through sigma / t,
// and the ramp rule's hand-computed weights.
#include <gtest/gtest.h>

#include <array>
#include <utility>
#include <cmath>
#include <vector>

#include "core/model/hhs_analytic.hpp"
#include "emrec/s_emrec.hpp"
#include "emrec/s_halfspace.hpp"
#include "emrec_test_util.hpp"

namespace varn::emrec {
namespace {

using test::biot_savart_bz;
using test::load;
using test::Model;
using test::rel_diff;

constexpr ComponentRequest kAll{true, true, true};

FieldComponents at(const Model& m, double t, int ncx = 1, int ncy = 1) {
  load(m);
  return halfspace_components(t, ncx, ncy, 0, nullptr, kAll);
}

struct Position {
  const char* name;
  double x, y;
};

const Position kPositions[] = {
    {"centre", 0.0, 0.0},
    {"inside", 37.0, -21.0},
    {"inside near a side", 88.0, 30.0},
    {"on a side line outside the loop", 100.0, 250.0},
    {"outside", 300.0, 50.0},
    {"outside, diagonal", -260.0, -180.0},
};

// --- The vertical field is the core's analytic response ------------------------

// HHS_ANALYTIC_SUB2 sums the corner terms G (B) and F1 (dB/dt) with its own
// expansions where they cancel; the module sums F and DF.  Where both are
// well conditioned (every offset from a side line 1 m or more, or exactly
// 0) they agree to the analytic response's single-precision results.
TEST(HalfspaceZ, AgreesWithTheCoreAnalyticResponse) {
  struct Window {
    const char* name;
    float ramp_s;
  };
  const Window windows[] = {{"step", 0.0f},
                            {"three points", 0.4e-3f},
                            {"six points", 1.6e-3f},
                            {"from switch-off", 4.0e-3f}};
  for (const Position& p : kPositions) {
    for (double sigma : {0.001, 0.01, 0.1}) {
      for (float t_ms : {0.05f, 1.2f, 8.0f}) {
        for (const Window& w : windows) {
          if (w.ramp_s / 2.0f >= t_ms * 1e-3f && w.ramp_s > 1e-3f && t_ms < 1.0f) continue;
          Model m;
          m.x0 = p.x;
          m.y0 = p.y;
          m.sigma = sigma;
          m.ramp = w.ramp_s;
          const double t = static_cast<double>(t_ms) * 0.001;
          const FieldComponents c = at(m, t);
          float rb = 0, db = 0, rd = 0, dd = 0;
          core::HHS_ANALYTIC_SUB2(0.0f, 0.0f, 200.0f, 200.0f, static_cast<float>(sigma),
                                  static_cast<float>(p.x), static_cast<float>(p.y), 1.0f, t_ms,
                                  rb, db, 0, -2, w.ramp_s);
          core::HHS_ANALYTIC_SUB2(0.0f, 0.0f, 200.0f, 200.0f, static_cast<float>(sigma),
                                  static_cast<float>(p.x), static_cast<float>(p.y), 1.0f, t_ms,
                                  rd, dd, 0, -1, w.ramp_s);
          const auto where = [&] {
            return std::string(p.name) + ", sigma " + std::to_string(sigma) + ", t " +
                   std::to_string(t_ms) + " ms, " + w.name;
          };
          // B form: RESP = Bz in pT/A, DRESP = -dRESP/dsigma.  dB/dt form
          // with unit area: RESP = -dBz/dt in uV/A, DRESP = dRESP/dsigma.
          EXPECT_LT(rel_diff(1e12 * c.bz, rb), 1e-6) << where();
          EXPECT_LT(rel_diff(-1e12 * c.bzdc, db), 1e-6) << where();
          EXPECT_LT(rel_diff(1e6 * c.bzdt, rd), 1e-6) << where();
          EXPECT_LT(rel_diff(1e6 * c.bzdtdc, dd), 1e-6) << where();
        }
      }
    }
  }
}

// --- Horizontal components ----------------------------------------------------

TEST(HalfspaceXY, VanishAtTheLoopCentre) {
  Model m;
  for (double t : {1e-5, 1e-3, 2e-2}) {
    const FieldComponents c = at(m, t);
    EXPECT_EQ(c.bx, 0.0);
    EXPECT_EQ(c.by, 0.0);
    EXPECT_EQ(c.bxdc, 0.0);
    EXPECT_EQ(c.bydc, 0.0);
    EXPECT_EQ(c.bxdt, 0.0);
    EXPECT_EQ(c.bydt, 0.0);
    EXPECT_EQ(c.bxdtdc, 0.0);
    EXPECT_EQ(c.bydtdc, 0.0);
    double B = 0.0, BDC = 0.0;
    const double T[1] = {t};
    S_HALFSPACE(1, 2, 1, 1, {T, 1}, 0.0, 0, nullptr, &B, &BDC, nullptr, nullptr, nullptr,
                nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(B, std::fabs(c.bz) * 1.0e6);  // UNIT_MULT at process start
  }
}

TEST(HalfspaceXY, MirrorAndRotationSymmetries) {
  // The loop is a square: mirroring the receiver in x flips X and keeps Y
  // and Z; mirroring in y flips Y; swapping x and y swaps X and Y.
  for (const Position& p : {Position{"inside", 37.0, 21.0}, Position{"outside", 250.0, 80.0}}) {
    for (double t : {3e-5, 2e-3}) {
      Model m;
      m.x0 = p.x;
      m.y0 = p.y;
      const FieldComponents c = at(m, t);
      m.x0 = -p.x;
      const FieldComponents mx = at(m, t);
      m.x0 = p.x;
      m.y0 = -p.y;
      const FieldComponents my = at(m, t);
      m.x0 = p.y;
      m.y0 = p.x;
      const FieldComponents sw = at(m, t);
      // The opposite sides' integrals see the same distances: exact.
      EXPECT_EQ(mx.bx, -c.bx) << p.name;
      EXPECT_EQ(mx.bxdt, -c.bxdt) << p.name;
      EXPECT_EQ(mx.bxdtdc, -c.bxdtdc) << p.name;
      EXPECT_EQ(my.by, -c.by) << p.name;
      EXPECT_EQ(my.bydt, -c.bydt) << p.name;
      EXPECT_EQ(sw.by, c.bx) << p.name;
      EXPECT_EQ(sw.bx, c.by) << p.name;
      EXPECT_EQ(sw.bydt, c.bxdt) << p.name;
      // Nodes placed from the other end of a side round differently.
      EXPECT_LT(rel_diff(my.bx, c.bx), 1e-9) << p.name;
      EXPECT_LT(rel_diff(mx.by, c.by), 1e-9) << p.name;
      EXPECT_LT(rel_diff(mx.bz, c.bz), 1e-9) << p.name;
      EXPECT_LT(rel_diff(my.bzdt, c.bzdt), 1e-9) << p.name;
      EXPECT_LT(rel_diff(sw.bz, c.bz), 1e-9) << p.name;
    }
  }
}

// A loop of 1 m^2 seen from 100 m is a vertical magnetic dipole of moment
// A per ampere, whose horizontal field on the surface of a halfspace after
// switch-off is (Ward and Hohmann)
//   B_rho = mu0 A theta^2 / (2 pi rho) e^(-x) (I1(x) - I2(x)),  x = theta^2 rho^2 / 2,
// outward from the loop.  The dipole approximation is good to (side / rho)^2.
TEST(HalfspaceXY, SmallLoopIsAVerticalDipole) {
  Model m;
  m.a = 0.5;
  m.b = 0.5;
  for (double sigma : {0.003, 0.05}) {
    for (double t : {1e-5, 1e-4, 1e-3}) {
      for (const auto& [x0, y0] : {std::pair{100.0, 0.0}, std::pair{60.0, -80.0}}) {
        m.x0 = x0;
        m.y0 = y0;
        m.sigma = sigma;
        const FieldComponents c = at(m, t);
        const double rho = std::hypot(x0, y0);
        const double theta = test::theta_of(sigma, t);
        const double x = theta * theta * rho * rho / 2.0;
        const double brho = kMu0 * 1.0 * theta * theta / (2.0 * 3.141592653589793 * rho) *
                            std::exp(-x) * (std::cyl_bessel_i(1.0, x) - std::cyl_bessel_i(2.0, x));
        EXPECT_LT(rel_diff(c.bx, brho * x0 / rho), 3e-4) << sigma << " " << t << " " << x0;
        if (y0 != 0.0) {
          EXPECT_LT(rel_diff(c.by, brho * y0 / rho), 3e-4) << sigma << " " << t << " " << y0;
        }
      }
    }
  }
}

TEST(HalfspaceXY, PointOutwardFromTheLoopInside) {
  // Induced currents follow the loop current after switch-off; their
  // horizontal field at the surface points away from the loop centre where
  // the vertical field points up.
  Model m;
  m.x0 = 40.0;
  m.y0 = 25.0;
  const FieldComponents c = at(m, 1e-3);
  EXPECT_GT(c.bz, 0.0);
  EXPECT_GT(c.bx, 0.0);
  EXPECT_GT(c.by, 0.0);
}

// Right after switch-off the ground holds the field at its static value:
// B tends to the Biot-Savart field of the loop, which in the loop's own plane
// is vertical.
TEST(Halfspace, EarlyTimeBIsTheStaticField) {
  for (const Position& p : kPositions) {
    Model m;
    m.x0 = p.x;
    m.y0 = p.y;
    // theta = 560 /m: a diffusion length of 2 mm.
    const FieldComponents c = at(m, 1e-14);
    const double bs = biot_savart_bz(m.a, m.b, p.x, p.y);
    EXPECT_LT(rel_diff(c.bz, bs), 1e-3) << p.name;
    EXPECT_LT(std::fabs(c.bx), 1e-3 * std::fabs(bs)) << p.name;
    EXPECT_LT(std::fabs(c.by), 1e-3 * std::fabs(bs)) << p.name;
  }
}

// -dB/dt output against a five-point difference of B in t (step 1e-2 t,
// truncation error of order 1e-8), and the scaling identity dB/dsigma =
// (t / sigma) (-dB/dt) of every B component; for -dB/dt itself, sigma
// d(-dB/dt)/dsigma = dB/dt - t d(-dB/dt)/dt.  The horizontal integrals
// converge to 1 %; their error is far smaller and smooth in t, but not below
// about 1e-5.
TEST(Halfspace, TimeDerivativeAndScalingIdentity) {
  for (const Position& p : kPositions) {
    for (double sigma : {0.003, 0.05}) {
      for (double t : {5e-5, 1e-3}) {
        Model m;
        m.x0 = p.x;
        m.y0 = p.y;
        m.sigma = sigma;
        const double h = 1e-2 * t;
        const FieldComponents c = at(m, t), up = at(m, t + h), dn = at(m, t - h);
        const FieldComponents up2 = at(m, t + 2 * h), dn2 = at(m, t - 2 * h);
        const std::string where = std::string(p.name) + " " + std::to_string(sigma) + " " +
                                  std::to_string(t);
        const std::array<double, 3> B = {c.bx, c.by, c.bz}, BDC = {c.bxdc, c.bydc, c.bzdc};
        const std::array<double, 3> DT = {c.bxdt, c.bydt, c.bzdt};
        const std::array<double, 3> DTDC = {c.bxdtdc, c.bydtdc, c.bzdtdc};
        const std::array<double, 3> Bup = {up.bx, up.by, up.bz}, Bdn = {dn.bx, dn.by, dn.bz};
        const std::array<double, 3> DTup = {up.bxdt, up.bydt, up.bzdt};
        const std::array<double, 3> DTdn = {dn.bxdt, dn.bydt, dn.bzdt};
        const std::array<double, 3> Bup2 = {up2.bx, up2.by, up2.bz};
        const std::array<double, 3> Bdn2 = {dn2.bx, dn2.by, dn2.bz};
        const std::array<double, 3> DTup2 = {up2.bxdt, up2.bydt, up2.bzdt};
        const std::array<double, 3> DTdn2 = {dn2.bxdt, dn2.bydt, dn2.bzdt};
        const auto d_dt = [h](double u1, double d1, double u2, double d2) {
          return (8.0 * (u1 - d1) - (u2 - d2)) / (12.0 * h);
        };
        for (int k = 0; k < 3; ++k) {
          if (B[k] == 0.0) continue;  // a horizontal component at the centre
          const double scale = std::fabs(DT[k]) + 1e-3 * std::fabs(B[k]) / t;
          EXPECT_LT(std::fabs(-d_dt(Bup[k], Bdn[k], Bup2[k], Bdn2[k]) - DT[k]), 1e-4 * scale)
              << where << " component " << k;
          EXPECT_LT(rel_diff(BDC[k], (t / sigma) * DT[k]), 1e-5) << where << " component " << k;
          const double dDT_dt = d_dt(DTup[k], DTdn[k], DTup2[k], DTdn2[k]);
          EXPECT_LT(std::fabs(sigma * DTDC[k] - (-DT[k] - t * dDT_dt)),
                    1e-4 * (std::fabs(DT[k]) + std::fabs(t * dDT_dt)))
              << where << " component " << k;
        }
      }
    }
  }
}

// --- Turn-off ramp ------------------------------------------------------------

// The mean over the window [t - r/2, t + r/2] by the trapezoid rule, with
// the point counts and weights worked out by hand for d = t - r/2.
TEST(HalfspaceRamp, PointCountsAndWeights) {
  Model m;
  m.x0 = 30.0;
  m.y0 = 150.0;
  m.sigma = 0.02;
  const auto step = [&](double t) {
    Model s = m;
    s.ramp = 0.0;
    return at(s, t);
  };
  struct Case {
    const char* name;
    double t, r;
    std::vector<std::pair<double, double>> points;  // (time, weight)
  };
  const double t = 1e-3;
  const std::vector<Case> cases = {
      {"no ramp", t, 0.0, {{t, 1.0}}},
      // r < d/10 with d = t - r/2: r < 2t/21.
      {"just below a tenth", t, 0.95 * 2 * t / 21, {{t, 1.0}}},
      // d/10 <= r < d/3: three points spaced r/2, weights 1/4, 1/2, 1/4.
      {"a fifth", t, 2 * t / 11, {{t - t / 11, 0.25}, {t, 0.5}, {t + t / 11, 0.25}}},
      // r = d = 2t/3: m = 1, four points spaced r/3 from d, weights 1/6,
      // 1/3, 1/3, 1/6.
      {"equal to the start",
       t,
       2 * t / 3,
       {{2 * t / 3, 1.0 / 6}, {2 * t / 3 + 2 * t / 9, 1.0 / 3},
        {2 * t / 3 + 4 * t / 9, 1.0 / 3}, {2 * t / 3 + 6 * t / 9, 1.0 / 6}}},
  };
  for (const Case& c : cases) {
    Model r = m;
    r.ramp = c.r;
    const FieldComponents got = at(r, c.t);
    FieldComponents want;
    for (const auto& [tk, wk] : c.points) {
      const FieldComponents s = step(tk);
      want.bx += wk * s.bx;
      want.bz += wk * s.bz;
      want.bydt += wk * s.bydt;
      want.bzdtdc += wk * s.bzdtdc;
    }
    EXPECT_LT(rel_diff(got.bx, want.bx), 1e-12) << c.name;
    EXPECT_LT(rel_diff(got.bz, want.bz), 1e-12) << c.name;
    EXPECT_LT(rel_diff(got.bydt, want.bydt), 1e-12) << c.name;
    EXPECT_LT(rel_diff(got.bzdtdc, want.bzdtdc), 1e-12) << c.name;
  }
}

// A window [d, d + r] that starts before switch-off (d < 0): the mean of the
// ramp response, with the field held at its static value (vertical, 0 for X
// and Y) while the current is on.  The references integrate the step-off
// response over (0, d + r] on 4000 nodes of t = (d + r) u^2, which follow
// the 1/sqrt(t) rise of dB/dt at switch-off: Z's -dB/dt from its own corner
// terms (the window uses B at the window's end and the static field), B
// against the window's coarser 128-node rule.  (The horizontal -dB/dt
// kernels are not a reference this close to switch-off: their Bessel
// polynomials beyond x = 700 carry an error of order 4e-7 x.)
TEST(HalfspaceRamp, WindowFromSwitchOffIsTheMeanRampResponse) {
  Model m;
  m.x0 = 30.0;
  m.y0 = 40.0;
  m.sigma = 0.02;
  const double r = 1e-3, t = 0.3e-3, d = t - r / 2, Tend = d + r;
  m.ramp = r;
  const FieldComponents w = at(m, t);
  Model s = m;
  s.ramp = 0.0;
  FieldComponents I;
  const int n = 4000;
  for (int j = 1; j <= n; ++j) {
    const double u = (j - 0.5) / n;
    const FieldComponents c = at(s, Tend * u * u);
    const double wj = 2.0 * Tend * u / n / r;
    I.bx += wj * c.bx;
    I.bz += wj * c.bz;
    I.bzdt += wj * c.bzdt;
  }
  const double bz_static = biot_savart_bz(m.a, m.b, m.x0, m.y0);
  const double p_on = -d / r;
  EXPECT_LT(rel_diff(w.bx, I.bx), 1e-4);
  EXPECT_LT(rel_diff(w.bz, p_on * bz_static + I.bz), 1e-4);
  EXPECT_LT(rel_diff(w.bzdt, I.bzdt), 1e-3);
  // X and Y: the static field in the plane of the loop is 0.
  const FieldComponents end = at(s, Tend);
  EXPECT_EQ(w.bxdt, -end.bx / r);
  EXPECT_EQ(w.bydt, -end.by / r);
}

TEST(HalfspaceRamp, TimesAtOrBeforeSwitchOffGiveZero) {
  Model m;
  m.x0 = 30.0;
  m.ramp = 1e-3;
  load(m);
  for (double t : {0.0, -2e-4, -1.0}) {
    const double T[1] = {t};
    double out[10];
    for (double& o : out) o = 7.0;
    S_HALFSPACE(1, 1, 1, 1, {T, 1}, 1.0, 0, nullptr, &out[0], &out[1], nullptr, nullptr,
                &out[4], &out[5], &out[6], &out[7], nullptr, nullptr);
    for (int k : {0, 1, 4, 5, 6, 7}) EXPECT_EQ(out[k], 0.0) << t << " output " << k;
  }
}

// --- Two-point difference, quasi-B, total field ---------------------------------

TEST(Halfspace, TwoPointDifference) {
  Model m;
  m.x0 = 60.0;
  m.y0 = -20.0;
  const double t = 4e-4;
  // Coinciding points: every component and derivative is 0 (and no 0/0).
  load(m);
  const double zero_offsets[4] = {0.0, 0.0, 200.0, 200.0};
  const double T[1] = {t};
  double out[6];
  S_HALFSPACE(1, 1, 1, 1, {T, 1}, 1.0, 4, zero_offsets, &out[0], &out[1], nullptr, nullptr,
              &out[2], &out[3], &out[4], &out[5], nullptr, nullptr);
  for (double o : out) EXPECT_EQ(o, 0.0);
  // Offsets (50, 10): the response at (x0, y0) minus the one at (x0 - 50, y0 - 10).
  const double tmi[4] = {50.0, 10.0, 200.0, 200.0};
  load(m);
  const FieldComponents diff = halfspace_components(t, 1, 1, 4, tmi, kAll);
  const FieldComponents here = at(m, t);
  Model there = m;
  there.x0 -= 50.0;
  there.y0 -= 10.0;
  const FieldComponents back = at(there, t);
  EXPECT_EQ(diff.bx, here.bx - back.bx);
  EXPECT_EQ(diff.bzdt, here.bzdt - back.bzdt);
  EXPECT_EQ(diff.bydtdc, here.bydtdc - back.bydtdc);
  // NCX -1 (a horizontal component without Z): Z is not modelled.
  load(m);
  const FieldComponents no_z = halfspace_components(t, -1, 0, 4, tmi, kAll);
  EXPECT_EQ(no_z.bz, 0.0);
  EXPECT_EQ(no_z.bzdt, 0.0);
  EXPECT_EQ(no_z.bx, diff.bx);
}

TEST(Halfspace, QuasiBSumsTimeWeightedDbdtWithoutRamp) {
  Model m;
  m.x0 = 40.0;
  m.y0 = 10.0;
  m.ramp = 2e-4;  // not used by quasi-B
  const std::vector<double> times = {1e-4, 3e-4, 1e-3, 3e-3};
  const int n = static_cast<int>(times.size());
  for (int NT : {1, 3, n}) {
    std::array<double, 3> q{}, dq{};
    for (int j = NT; j <= n; ++j) {
      Model s = m;
      s.ramp = 0.0;
      const FieldComponents c = at(s, times[j - 1]);
      q = {q[0] + times[j - 1] * c.bxdt, q[1] + times[j - 1] * c.bydt,
           q[2] + times[j - 1] * c.bzdt};
      dq = {dq[0] + times[j - 1] * c.bxdtdc, dq[1] + times[j - 1] * c.bydtdc,
            dq[2] + times[j - 1] * c.bzdtdc};
    }
    const double Q = std::hypot(q[0], q[1], q[2]);
    load(m);
    double got = 0.0, got_dc = 0.0;
    S_HALFSPACE(NT, 3, 1, 1, {times.data(), n}, 0.0, 0, nullptr, nullptr, nullptr, &got, &got_dc,
                nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    // 1e12 |sum t dB/dt|: 1e6 per sum and 1e6 on output.
    EXPECT_LT(rel_diff(got, 1e12 * Q), 1e-13) << NT;
    EXPECT_LT(rel_diff(got_dc, 1e12 * (q[0] * dq[0] + q[1] * dq[1] + q[2] * dq[2]) / Q), 1e-12)
        << NT;
  }
}

TEST(Halfspace, TotalFieldAnomalyIsTheProjectionOnTheAmbientField) {
  // For an ambient field far stronger than the loop's, the anomaly of the
  // total-field magnitude is the loop's field along the ambient direction.
  Model m;
  m.x0 = 70.0;
  m.y0 = -40.0;
  load(m);
  EmrecState& st = emrec_state();
  st.UNIT_MULT = 1.0e12;  // pT/A
  const double t = 5e-4;
  const FieldComponents c = halfspace_components(t, 1, 1, 0, nullptr, kAll);
  const double dir[3] = {0.6, 0.0, 0.8};
  const double tmi[4] = {dir[0], dir[1], dir[2], 1.0e9};
  const double T[1] = {t};
  double BS = 0.0, BSDC = 0.0;
  S_HALFSPACE(1, 2, 1, 1, {T, 1}, 10.0, 3, tmi, nullptr, nullptr, nullptr, nullptr, nullptr,
              nullptr, nullptr, nullptr, &BS, &BSDC);
  EXPECT_LT(rel_diff(BS, 1e12 * (dir[0] * c.bx + dir[2] * c.bz)), 1e-5);
  EXPECT_LT(rel_diff(BSDC, 1e12 * (dir[0] * c.bxdc + dir[2] * c.bzdc)), 1e-5);
  // Without a transmitter current there is no anomaly per ampere.
  S_HALFSPACE(1, 2, 1, 1, {T, 1}, 0.0, 3, tmi, nullptr, nullptr, nullptr, nullptr, nullptr,
              nullptr, nullptr, nullptr, &BS, &BSDC);
  EXPECT_EQ(BS, 0.0);
  EXPECT_EQ(BSDC, 0.0);
}

TEST(Halfspace, OutputsAndTheirScaling) {
  Model m;
  m.x0 = 150.0;
  m.y0 = 60.0;
  m.resp_norm = 250.0;
  const double t = 2e-4;
  const FieldComponents c = at(m, t);
  const double T[1] = {t};
  double B, BDC, BDT, BDTDC, BX, BXDC;
  // NCX 1, NCY 0: |B| and |dB/dt| of X and Z.
  load(m);
  S_HALFSPACE(1, 1, 1, 0, {T, 1}, 0.0, 0, nullptr, &B, &BDC, nullptr, nullptr, &BDT, &BDTDC, &BX,
              &BXDC, nullptr, nullptr);
  EXPECT_LT(rel_diff(B, 1e6 * std::hypot(c.bx, c.bz)), 1e-14);
  EXPECT_LT(rel_diff(BDC, 1e6 * (c.bx * c.bxdc + c.bz * c.bzdc) / std::hypot(c.bx, c.bz)), 1e-13);
  EXPECT_LT(rel_diff(BDT, 250.0 * 1e6 * std::hypot(c.bxdt, c.bzdt)), 1e-14);
  EXPECT_LT(rel_diff(BX, 250.0 * 1e6 * c.bxdt), 1e-14);
  EXPECT_LT(rel_diff(BXDC, 250.0 * 1e6 * c.bxdtdc), 1e-14);
  // NCX 0, NCY 0: Z alone.
  load(m);
  S_HALFSPACE(1, 2, 0, 0, {T, 1}, 0.0, 0, nullptr, &B, &BDC, nullptr, nullptr, &BDT, &BDTDC, &BX,
              &BXDC, nullptr, nullptr);
  EXPECT_LT(rel_diff(B, 1e6 * std::fabs(c.bz)), 1e-14);
  EXPECT_LT(rel_diff(BDT, 250.0 * 1e6 * std::fabs(c.bzdt)), 1e-14);
  EXPECT_EQ(BX, 0.0);
}

TEST(Halfspace, NoHalfspaceNoResponse) {
  for (double sigma : {0.0, -0.01, std::nan("")}) {
    Model m;
    m.x0 = 20.0;
    m.sigma = sigma;
    load(m);
    const double T[1] = {1e-3};
    double B = 1.0, BDC = 1.0, BDT = 1.0, BDTDC = 1.0;
    S_HALFSPACE(1, 1, 1, 1, {T, 1}, 0.0, 0, nullptr, &B, &BDC, nullptr, nullptr, &BDT, &BDTDC,
                nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(B, 0.0);
    EXPECT_EQ(BDC, 0.0);
    EXPECT_EQ(BDT, 0.0);
    EXPECT_EQ(BDTDC, 0.0);
  }
}

TEST(SQuasiB, SumsOverLaterGates) {
  const double T[3] = {1e-3, 2e-3, 3e-3};
  const double V[3] = {4.0, 5.0, 6.0};
  double Q[3] = {-1.0, -1.0, -1.0};
  S_QUASIB({T, 3}, {V, 3}, {Q, 3});
  // By hand: 3e-3 1e6 6 = 18000; + 2e-3 1e6 5 = 28000; + 1e-3 1e6 4 = 32000.
  EXPECT_DOUBLE_EQ(Q[2], 18000.0);
  EXPECT_DOUBLE_EQ(Q[1], 28000.0);
  EXPECT_DOUBLE_EQ(Q[0], 32000.0);
  S_QUASIB({T, 0}, {V, 0}, {Q, 0});  // empty: nothing to sum, nothing written
}

TEST(SEmrec, LoadsTheModelAndReturnsTheXDbdt) {
  EmrecState& st = emrec_state();
  st = EmrecState{};
  st.SIG_START = -0.5;
  st.UNIT_MULT = 1e12;
  st.MODE_VEC = {1, 2, 3, 4};
  st.INV_ITMAX = 17;
  float bx = 0.0f, bxdc = 0.0f;
  S_EMREC(1, 1, 1, 500.0f, 1000.0f, 200.0f, 150.0f, 0.02f, 640.0f, 1010.0f, 1.0, 1, 300.0f,
          0.8f, 1e-4f, bx, bxdc);
  EXPECT_EQ(st.HALF_X, 100.0);
  EXPECT_EQ(st.HALF_Y, 75.0);
  EXPECT_EQ(st.RX_DX, 140.0);
  EXPECT_EQ(st.RX_DY, 10.0);
  EXPECT_EQ(st.SIG_HS, static_cast<double>(0.02f));
  EXPECT_EQ(st.RESP_NORM, 300.0);
  EXPECT_EQ(st.RAMP_LEN, static_cast<double>(1e-4f));
  EXPECT_EQ(st.SIG_START, -0.5);
  EXPECT_EQ(st.UNIT_MULT, 1e12);
  EXPECT_EQ(st.INV_ITMAX, 17);
  EXPECT_EQ(st.MODE_VEC[3], 4.0);
  const FieldComponents c =
      halfspace_components(static_cast<double>(0.8f) * 0.001, 1, 1, 1, nullptr, kAll);
  EXPECT_EQ(bx, static_cast<float>(c.bxdt * 300.0 * 1e6));
  EXPECT_EQ(bxdc, static_cast<float>(c.bxdtdc * 300.0 * 1e6));
  EXPECT_NE(bx, 0.0f);
  S_EMREC(1, 0, 0, 500.0f, 1000.0f, 200.0f, 150.0f, 0.02f, 640.0f, 1010.0f, 1.0, 1, 300.0f,
          0.8f, 1e-4f, bx, bxdc);
  EXPECT_EQ(bx, 0.0f);
  EXPECT_EQ(bxdc, 0.0f);
}

}  // namespace
}  // namespace varn::emrec
