// Tests of the analytic halfspace response against physics that does not come
// from its code: the static field of the loop (Biot-Savart), the late-time
// limit at the loop centre, the time derivative linking the B and dB/dt
// forms, finite differences in conductivity, symmetry, and corner-term values
// evaluated in 60-digit arithmetic.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <vector>

#include "base/constants.hpp"
#include "core/model/hhs_analytic.hpp"

namespace varn::core {
namespace {

using namespace hhs_detail;

constexpr int kDbdt = -1;  // IDAT of dB/dt data
constexpr int kB = -2;     // IDAT of B data

struct Loop {
  float xc, yc, sx, sy;
};
constexpr Loop kSquare{0.0f, 0.0f, 200.0f, 200.0f};

struct Out {
  float resp;
  float dresp;
};

Out run(const Loop& L, float sigma, float xr, float yr, float time_ms, int idat, float ramp = 0.0f,
        float scale = 1.0f) {
  Out o{-12345.0f, -12345.0f};
  HHS_ANALYTIC_SUB2(L.xc, L.yc, L.sx, L.sy, sigma, xr, yr, scale, time_ms, o.resp, o.dresp, 7,
                    idat, ramp);
  return o;
}

// Receiver offsets from the loop sides (the geometry of the corner sums).
struct Offsets {
  double XS1, YS1, XS2, YS2;
};
Offsets offsets(const Loop& L, float xr, float yr) {
  return {double(xr) - L.xc + double(L.sx) / 2, double(yr) - L.yc + double(L.sy) / 2,
          double(xr) - L.xc - double(L.sx) / 2, double(yr) - L.yc - double(L.sy) / 2};
}

// Distance from the receiver to the nearest side line: below 1 m the dB/dt
// corner terms of that side use their first-order expansion in the offset a,
// whose relative error is of order (a theta)^2.
double nearest_side_line(const Offsets& o) {
  return std::min(std::min(std::fabs(o.XS1), std::fabs(o.XS2)),
                  std::min(std::fabs(o.YS1), std::fabs(o.YS2)));
}

// theta = sqrt(mu0 sigma / (4 t)).
double theta_of(double sigma, double t) { return std::sqrt(kMu0 * sigma / (4.0 * t)); }
// Delay at which a halfspace of conductivity sigma has the given theta.
double time_of(double sigma, double theta) { return kMu0 * sigma / (4.0 * theta * theta); }

// B-form and dB/dt-form responses in double precision, in the units of RESP
// (pT/A; uV/A with receiver area 1 m^2).
double b_resp(const Offsets& o, double sigma, double t) {
  return -1e6 * MUTIND(o.XS1, o.YS1, o.XS2, o.YS2, theta_of(sigma, t), 1.0, sigma, kB);
}
double dbdt_resp(const Offsets& o, double sigma, double t) {
  return 1e6 * MUTIND(o.XS1, o.YS1, o.XS2, o.YS2, theta_of(sigma, t), 1.0, sigma, kDbdt);
}

// Vertical magnetic field (T/A) in the loop's plane, by Biot-Savart: the
// field of each straight side of a counter-clockwise loop, integrated in
// closed form.  For a side from P1 along unit vector u to P2 and a point P,
// with w1 = P - P1, w2 = P - P2, c = (u x w1)_z:
//   Bz = mu0/(4 pi) (u.w1/|w1| - u.w2/|w2|) / c,
// and 0 for a point on the side's line outside it (c = 0).
double biot_savart_bz(const Loop& L, double x, double y) {
  const double x0 = L.xc - L.sx / 2.0, x1 = L.xc + L.sx / 2.0;
  const double y0 = L.yc - L.sy / 2.0, y1 = L.yc + L.sy / 2.0;
  const double vx[5] = {x0, x1, x1, x0, x0};
  const double vy[5] = {y0, y0, y1, y1, y0};
  double bz = 0.0;
  for (int k = 0; k < 4; ++k) {
    const double len = std::hypot(vx[k + 1] - vx[k], vy[k + 1] - vy[k]);
    const double ux = (vx[k + 1] - vx[k]) / len, uy = (vy[k + 1] - vy[k]) / len;
    const double w1x = x - vx[k], w1y = y - vy[k];
    const double w2x = x - vx[k + 1], w2y = y - vy[k + 1];
    const double c = ux * w1y - uy * w1x;
    if (c == 0.0) continue;
    bz += ((ux * w1x + uy * w1y) / std::hypot(w1x, w1y) -
           (ux * w2x + uy * w2y) / std::hypot(w2x, w2y)) /
          c;
  }
  return 1e-7 * bz;  // mu0 / (4 pi) = 1e-7 T m / A
}

struct Position {
  const char* name;
  float x, y;
};

// Receivers around the 200 m square loop centred at the origin.
const Position kPositions[] = {
    {"centre", 0.0f, 0.0f},
    {"off-centre inside", 40.0f, -25.0f},
    {"outside, one loop width", 300.0f, 0.0f},
    {"outside, two loop widths", 500.0f, 150.0f},
    {"on the extension of a side (x = 100)", 100.0f, 250.0f},
    {"on the extension of a side (y = -100)", -260.0f, -100.0f},
    {"0.5 m inside a side", 99.5f, 0.0f},
    {"0.5 m outside a side", 100.5f, 0.0f},
    {"0.5 m inside, off the middle", -30.0f, 99.5f},
    {"3 m inside a side", 97.0f, 10.0f},
    {"3 m outside a side", 103.0f, -10.0f},
};

// ---------------------------------------------------------------------------
// Static field and early time.

TEST(HhsAnalytic, StaticCornerSumIsTheBiotSavartField) {
  for (const auto& p : kPositions) {
    const Offsets o = offsets(kSquare, p.x, p.y);
    const double bz = biot_savart_bz(kSquare, p.x, p.y);
    // MUTIND is -1e6 Bz in the B form's units.
    EXPECT_NEAR(MUTIND_STATIC(o.XS1, o.YS1, o.XS2, o.YS2), -1e6 * bz, 1e-12 * std::fabs(1e6 * bz))
        << p.name;
  }
}

// Right after switch-off the currents induced in the ground hold the field
// at its static value: B(t -> 0+) is the Biot-Savart field of the loop.
TEST(HhsAnalytic, EarlyTimeBFieldIsTheStaticField) {
  const float sigma = 1000.0f;  // S/m
  const float time_ms = 1e-6f;  // theta about 560 /m
  for (const auto& p : kPositions) {
    const double expected = 1e12 * biot_savart_bz(kSquare, p.x, p.y);  // pT/A
    const Out o = run(kSquare, sigma, p.x, p.y, time_ms, kB);
    // The approach to the static field is of relative order 1/(a theta)^2,
    // 1.3e-5 for a = 0.5 m; float output carries 6e-8.
    EXPECT_NEAR(o.resp, expected, 5e-5 * std::fabs(expected)) << p.name;
  }
}

// ---------------------------------------------------------------------------
// Late time at the centre: B = (4/15) mu0 A theta^3 / pi^(3/2) T/A.

TEST(HhsAnalytic, LateTimeCentreFieldTendsToTheSeriesLimit) {
  const Loop loop{10.0f, -20.0f, 300.0f, 120.0f};
  const double area = 300.0 * 120.0;
  struct Case {
    float sigma, time_ms;
    double tolerance;
    const char* why;
  };
  const Case cases[] = {
      // theta r = 9e-4: inside the late-time series, the limit itself.
      {0.01f, 1.0e5f, 1e-6, "series regime: float rounding only"},
      // theta r = 0.03: next terms of the expansion are about 0.5 (theta r)^2.
      {0.01f, 100.0f, 1e-3, "expansion regime: (theta r)^2 terms"},
      {1.0f, 1.0e4f, 1e-3, "expansion regime: (theta r)^2 terms"},
  };
  for (const auto& c : cases) {
    const double theta = theta_of(c.sigma, c.time_ms * 1e-3);
    const double limit = 1e12 * (4.0 / 15.0) * kMu0 * area * theta * theta * theta /
                         std::pow(3.141592653589793, 1.5);
    const Out o = run(loop, c.sigma, loop.xc, loop.yc, c.time_ms, kB);
    EXPECT_NEAR(o.resp / limit, 1.0, c.tolerance) << c.why;
  }
}

// ---------------------------------------------------------------------------
// The dB/dt form is the time derivative of the B form.

// d/dt of B (pT/A per s) equals -1e6 times the dB/dt response (uV/A for
// 1 m^2), checked by a centred difference of the double-precision sums.
TEST(HhsAnalytic, TimeDerivativeOfBIsTheDbdtResponse) {
  const double sigma = 0.05;
  // theta from early (theta L = 10) to late (theta L = 0.04) times.
  const double thetas[] = {0.05, 0.01, 3e-3, 1e-3, 2e-4};
  for (const auto& p : kPositions) {
    const Offsets o = offsets(kSquare, p.x, p.y);
    for (double theta : thetas) {
      const double t = time_of(sigma, theta);
      const double dt = 1e-4 * t;
      const double dbdt_fd = (b_resp(o, sigma, t + dt) - b_resp(o, sigma, t - dt)) / (2 * dt);
      const double expected = -1e6 * dbdt_resp(o, sigma, t);
      // Scale of the response: B/t.  The difference carries 1e-8 of it from
      // truncation and rounding.  The dB/dt closed form of the terms of a
      // side 3 m away loses digits at a theta = 6e-4 (1.5e-5 of the total
      // at theta = 2e-4).  Within a metre of a side the dB/dt form uses its
      // first-order expansion in a, of relative error (a theta)^2 per corner
      // term (6e-4 at a = 0.5 m, theta = 0.05; 1.3e-3 of the total).
      const double scale = std::fabs(b_resp(o, sigma, t)) / t + std::fabs(expected);
      const double form_error = nearest_side_line(o) < 1.0 ? 3e-3 : 3e-5;
      EXPECT_NEAR(dbdt_fd, expected, 1e-6 * scale + form_error * std::fabs(expected))
          << p.name << ", theta " << theta;
    }
  }
}

// The same through the single-precision interface.
TEST(HhsAnalytic, TimeDerivativeThroughTheInterface) {
  const float sigma = 0.05f;
  const float times_ms[] = {0.1f, 1.0f, 10.0f};
  for (const auto& p : kPositions) {
    for (float time_ms : times_ms) {
      const float dt = 0.01f * time_ms;
      const double fd = (double(run(kSquare, sigma, p.x, p.y, time_ms + dt, kB).resp) -
                         run(kSquare, sigma, p.x, p.y, time_ms - dt, kB).resp) /
                        (2e-3 * dt);  // per second
      const Out d = run(kSquare, sigma, p.x, p.y, time_ms, kDbdt);
      const double b = run(kSquare, sigma, p.x, p.y, time_ms, kB).resp;
      // Float RESP resolves 6e-8 of B, i.e. 3e-6 of B/t over a 2 % step;
      // truncation (dt/t)^2 is 1e-4 of the derivative.
      const double scale = std::fabs(b) / (1e-3 * time_ms) + std::fabs(1e6 * d.resp);
      EXPECT_NEAR(fd, -1e6 * double(d.resp), 3e-4 * scale) << p.name << ", " << time_ms << " ms";
    }
  }
}

// ---------------------------------------------------------------------------
// Conductivity derivatives.

TEST(HhsAnalytic, DzdsigIsTheConductivityDerivativeOfMutind) {
  const double t = 1e-3;
  for (const auto& p : kPositions) {
    const Offsets o = offsets(kSquare, p.x, p.y);
    for (double sigma : {0.003, 0.1, 3.0}) {
      const double ds = 1e-3 * sigma;
      const auto m = [&](double s, int idat) {
        return MUTIND(o.XS1, o.YS1, o.XS2, o.YS2, theta_of(s, t), 1.0, s, idat);
      };
      const double d_b = DZDSIG(o.XS1, o.YS1, o.XS2, o.YS2, theta_of(sigma, t), 1.0, sigma, t, kB);
      const double d_e =
          DZDSIG(o.XS1, o.YS1, o.XS2, o.YS2, theta_of(sigma, t), 1.0, sigma, t, kDbdt);
      const double fd_b = (m(sigma + ds, kB) - m(sigma - ds, kB)) / (2 * ds);
      const double fd_e = (m(sigma + ds, kDbdt) - m(sigma - ds, kDbdt)) / (2 * ds);
      // B form: DZDSIG is dMUTIND/dsigma.  dB/dt form: without the 1/sigma
      // factor of MUTIND, which is added back as -MUTIND/sigma.
      const double scale_b = std::fabs(m(sigma, kB)) / sigma + std::fabs(d_b);
      const double scale_e = std::fabs(m(sigma, kDbdt)) / sigma + std::fabs(d_e);
      // Truncation of the difference: 1e-6.  The dB/dt closed form of a
      // term 3 m from a side carries 1e-6 rounding at a theta = 3e-3, which
      // the difference amplifies to 2e-5.  Within a metre of a side the
      // first-order F1 (in MUTIND for dB/dt, in DZDSIG for B) is set against
      // exact terms: (a theta)^2, up to 3e-4 at theta = 0.03 m^-1.
      const double first_order = nearest_side_line(o) < 1.0 ? 1e-3 : 0.0;
      EXPECT_NEAR(d_b, fd_b, 5e-5 * scale_b + first_order * std::fabs(d_b))
          << p.name << " " << sigma;
      EXPECT_NEAR(d_e - m(sigma, kDbdt) / sigma, fd_e,
                  5e-5 * scale_e + first_order * std::fabs(d_e))
          << p.name << " " << sigma;
    }
  }
}

// DRESP has dRESP/dSIGMA's sign for dB/dt and the opposite sign for B.
TEST(HhsAnalytic, DrespSignConventions) {
  for (const auto& p : kPositions) {
    for (float sigma : {0.01f, 0.3f}) {
      for (float time_ms : {0.05f, 2.0f}) {
        const float ds = 1e-3f * sigma;
        for (int idat : {kDbdt, 1, kB, 2, 3}) {
          const Out o = run(kSquare, sigma, p.x, p.y, time_ms, idat);
          const double fd = (double(run(kSquare, sigma + ds, p.x, p.y, time_ms, idat).resp) -
                             run(kSquare, sigma - ds, p.x, p.y, time_ms, idat).resp) /
                            (2.0 * ds);
          const double sign = (idat == 1 || idat == -1) ? 1.0 : -1.0;
          // Float RESP over a 2e-3 relative step resolves 3e-5 of RESP/sigma.
          // Within a metre of a side, where the near-side terms carry most
          // of the derivative, the first-order F1 parts from the exact
          // derivative by up to 1e-2 at theta = 0.04 (a sign test still).
          const double scale = std::fabs(o.resp) / sigma + std::fabs(o.dresp);
          const double first_order =
              nearest_side_line(offsets(kSquare, p.x, p.y)) < 1.0 ? 1e-2 : 1e-3;
          EXPECT_NEAR(sign * o.dresp, fd, 2e-4 * scale + first_order * std::fabs(o.dresp))
              << p.name << " sigma " << sigma << " t " << time_ms << " IDAT " << idat;
        }
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Symmetry.

TEST(HhsAnalytic, MirrorPositionsGiveEqualResponses) {
  const Loop loop{0.0f, 0.0f, 300.0f, 120.0f};
  const float xs[] = {0.0f, 37.5f, 149.5f, 150.0f, 420.0f};
  const float ys[] = {0.0f, 12.25f, 60.0f, 200.0f};
  for (int idat : {kDbdt, kB}) {
    for (float x : xs) {
      for (float y : ys) {
        const Out ref = run(loop, 0.1f, x, y, 0.5f, idat);
        for (const auto& m : {std::pair{-x, y}, std::pair{x, -y}, std::pair{-x, -y}}) {
          const Out o = run(loop, 0.1f, m.first, m.second, 0.5f, idat);
          // Equal up to the order of the corner sum.
          const double tol_r = 1e-6 * std::fabs(ref.resp) + 1e-30;
          const double tol_d = 1e-6 * std::fabs(ref.dresp) + 1e-30;
          EXPECT_NEAR(o.resp, ref.resp, tol_r) << x << " " << y << " IDAT " << idat;
          EXPECT_NEAR(o.dresp, ref.dresp, tol_d) << x << " " << y << " IDAT " << idat;
        }
      }
    }
  }
  // Turning the loop by 90 degrees with the receiver.
  const Loop turned{0.0f, 0.0f, 120.0f, 300.0f};
  for (int idat : {kDbdt, kB}) {
    const Out a = run(loop, 0.1f, 37.5f, 12.25f, 0.5f, idat);
    const Out b = run(turned, 0.1f, 12.25f, 37.5f, 0.5f, idat);
    EXPECT_NEAR(a.resp, b.resp, 1e-6 * std::fabs(a.resp));
    EXPECT_NEAR(a.dresp, b.dresp, 1e-6 * std::fabs(a.dresp));
  }
}

TEST(HhsAnalytic, ShiftingLoopAndReceiverTogetherChangesNothing) {
  const Loop moved{1000.0f, -2000.0f, 200.0f, 200.0f};
  for (int idat : {kDbdt, kB}) {
    const Out a = run(kSquare, 0.02f, 40.0f, -25.0f, 0.3f, idat, 1e-4f);
    const Out b = run(moved, 0.02f, 1040.0f, -2025.0f, 0.3f, idat, 1e-4f);
    EXPECT_EQ(a.resp, b.resp);
    EXPECT_EQ(a.dresp, b.dresp);
  }
}

// ---------------------------------------------------------------------------
// Ramp rule.

// Mean of step-off evaluations with weights w at delays t (s), as RESP and
// DRESP would hold them.
Out weighted_mean(const Offsets& o, double sigma, const std::vector<double>& t,
                  const std::vector<double>& w, int idat) {
  double K = 0.0, D = 0.0;
  for (size_t i = 0; i < t.size(); ++i) {
    const double theta = theta_of(sigma, t[i]);
    K -= w[i] * MUTIND(o.XS1, o.YS1, o.XS2, o.YS2, theta, 1.0, sigma, idat);
    D += w[i] * DZDSIG(o.XS1, o.YS1, o.XS2, o.YS2, theta, 1.0, sigma, t[i], idat);
  }
  if (idat == 1 || idat == -1) {
    K = -K;
    D = D - K / sigma;
  }
  return {static_cast<float>(K) * 1e6f, static_cast<float>(D) * 1e6f};
}

// Window start as the routine forms it: TIME/1000 - RAMP/2, in double.
double window_start(float time_ms, float ramp) {
  return double(time_ms) * 0.001 - double(ramp) / 2.0;
}

TEST(HhsAnalytic, ShortRampIsASingleEvaluation) {
  for (int idat : {kDbdt, kB}) {
    const Out abrupt = run(kSquare, 0.05f, 40.0f, -25.0f, 1.0f, idat, 0.0f);
    // E = 1 ms - RAMP/2; RAMP just below E/10.
    const float ramp = 9.5e-5f;
    ASSERT_LT(double(ramp), window_start(1.0f, ramp) / 10.0);
    const Out short_ramp = run(kSquare, 0.05f, 40.0f, -25.0f, 1.0f, idat, ramp);
    EXPECT_EQ(short_ramp.resp, abrupt.resp);
    EXPECT_EQ(short_ramp.dresp, abrupt.dresp);
    // A negative ramp is an abrupt switch-off.
    const Out negative = run(kSquare, 0.05f, 40.0f, -25.0f, 1.0f, idat, -1e-3f);
    EXPECT_EQ(negative.resp, abrupt.resp);
    EXPECT_EQ(negative.dresp, abrupt.dresp);
  }
}

TEST(HhsAnalytic, ModerateRampIsTheQuarterHalfQuarterMean) {
  const float time_ms = 1.0f, ramp = 2.0e-4f;  // E = 0.9 ms, E/10 <= RAMP < E/3
  const double E = window_start(time_ms, ramp);
  ASSERT_EQ(ramp_point_count(E, ramp), 3);
  for (const auto& p : kPositions) {
    const Offsets o = offsets(kSquare, p.x, p.y);
    for (int idat : {kDbdt, kB}) {
      const Out got = run(kSquare, 0.05f, p.x, p.y, time_ms, idat, ramp);
      const Out want =
          weighted_mean(o, 0.05f, {E, E + ramp / 2.0, E + ramp}, {0.25, 0.5, 0.25}, idat);
      EXPECT_FLOAT_EQ(got.resp, want.resp) << p.name;
      EXPECT_FLOAT_EQ(got.dresp, want.dresp) << p.name;
      // And it differs from the abrupt switch-off.
      EXPECT_NE(got.resp, run(kSquare, 0.05f, p.x, p.y, time_ms, idat).resp) << p.name;
    }
  }
}

TEST(HhsAnalytic, LongRampIsTheTrapezoidMeanOnNintPlusThreePoints) {
  // RAMP/E = 2.5 exactly: nint rounds half away from zero to 3, so 6 points.
  const float ramp = 0x1.4p-9f;             // 2.5 * 2^-10 s
  const float time_ms = 2.197265625f;       // t = 2.25 * 2^-10 s
  const double E = window_start(time_ms, ramp);
  ASSERT_EQ(E, 0x1p-10);
  ASSERT_EQ(ramp_point_count(E, ramp), 6);
  const Offsets o = offsets(kSquare, 40.0f, -25.0f);
  std::vector<double> t, w;
  for (int i = 0; i < 6; ++i) {
    t.push_back(E + i * (ramp / 5.0));
    w.push_back(i == 0 || i == 5 ? 0.1 : 0.2);
  }
  for (int idat : {kDbdt, kB}) {
    const Out got = run(kSquare, 0.05f, 40.0f, -25.0f, time_ms, idat, ramp);
    const Out want = weighted_mean(o, 0.05f, t, w, idat);
    EXPECT_FLOAT_EQ(got.resp, want.resp);
    EXPECT_FLOAT_EQ(got.dresp, want.dresp);
  }
}

TEST(HhsAnalytic, RampPointCountAtItsBoundaries) {
  struct Case {
    double E, ramp;
    int n;
    const char* why;
  };
  const Case cases[] = {
      {1.0, 0.0, 1, "no ramp"},
      {1.0, std::nextafter(0.1, 0.0), 1, "just below E/10"},
      {1.0, 0.1, 3, "E/10 exactly"},
      {1.0, std::nextafter(1.0 / 3.0, 0.0), 3, "just below E/3"},
      {1.0, 1.0 / 3.0, 3, "E/3 exactly: nint(1/3) + 3"},
      {1.0, 0.49, 3, "nint(0.49) = 0"},
      {1.0, 0.5, 4, "nint(0.5) = 1, half away from zero"},
      {1.0, 1.5, 5, "nint(1.5) = 2"},
      {1.0, 2.5, 6, "nint(2.5) = 3, not 2"},
      {1.0, 997.4, 1000, "nint(997.4) + 3"},
      {1.0, 997.5, 1001, "nint(997.5) + 3 = 1001, the largest rule"},
      {1.0, std::nextafter(998.5, 0.0), 1001, "nint = 998"},
      {1.0, 998.5, 1001, "1002 points capped"},
      {1e-300, 1.0, 1001, "RAMP/E = 1e300 capped without integer overflow"},
      {5e-324, 1e300, 1001, "RAMP/E infinite, capped"},
  };
  for (const auto& c : cases) EXPECT_EQ(ramp_point_count(c.E, c.ramp), c.n) << c.why;
}

TEST(HhsAnalytic, RampThresholdsThroughTheInterfaceAreExact) {
  // RAMP = 2^-10 s and TIME chosen so that E = 10 RAMP exactly.
  const float ramp = 0x1p-10f;
  const float time_ms = 10.25390625f;
  ASSERT_EQ(window_start(time_ms, ramp), 10.0 * 0x1p-10);
  const Offsets o = offsets(kSquare, 40.0f, -25.0f);
  const double E = window_start(time_ms, ramp);
  for (int idat : {kDbdt, kB}) {
    // RAMP = E/10: three points.
    const Out at = run(kSquare, 0.05f, 40.0f, -25.0f, time_ms, idat, ramp);
    const Out want = weighted_mean(o, 0.05f, {E, E + ramp / 2.0, E + ramp}, {0.25, 0.5, 0.25}, idat);
    EXPECT_FLOAT_EQ(at.resp, want.resp);
    // The next float below: one evaluation at t.
    const float below = std::nextafter(ramp, 0.0f);
    ASSERT_LT(double(below), window_start(time_ms, below) / 10.0);
    const Out single = run(kSquare, 0.05f, 40.0f, -25.0f, time_ms, idat, below);
    const Out abrupt = run(kSquare, 0.05f, 40.0f, -25.0f, time_ms, idat);
    EXPECT_EQ(single.resp, abrupt.resp);
    EXPECT_NE(at.resp, abrupt.resp);
  }
}

TEST(HhsAnalytic, RampOfMoreThanAThousandWindowStartsUsesTheLargestRule) {
  // E = 1e-7 s, RAMP = 1e-3 s: nint(RAMP/E) + 3 = 10003 points, capped.
  const float ramp = 1e-3f;
  const float time_ms = 0.5001f;
  const double E = window_start(time_ms, ramp);
  ASSERT_GT(E, 0.0);
  ASSERT_EQ(ramp_point_count(E, ramp), 1001);
  const Offsets o = offsets(kSquare, 0.0f, 0.0f);
  std::vector<double> t, w;
  for (int i = 0; i < 1001; ++i) {
    t.push_back(E + i * (double(ramp) / 1000.0));
    w.push_back(i == 0 || i == 1000 ? 1.0 / 2000.0 : 1.0 / 1000.0);
  }
  for (int idat : {kDbdt, kB}) {
    const Out got = run(kSquare, 0.05f, 0.0f, 0.0f, time_ms, idat, ramp);
    const Out want = weighted_mean(o, 0.05f, t, w, idat);
    EXPECT_FLOAT_EQ(got.resp, want.resp);
    EXPECT_FLOAT_EQ(got.dresp, want.dresp);
  }
}

// ---------------------------------------------------------------------------
// Windows that reach back to or before switch-off.

// With the current still on over part of the window, dB/dt is zero there, so
// the window mean is (1/RAMP) times the integral of dB/dt from 0 to the end
// of the window: (B(0+) - B(Tend)) / RAMP, B(0+) being the static field.
TEST(HhsAnalytic, DbdtWindowStraddlingSwitchOffIsTheFieldChangeOverTheRamp) {
  const float sigma = 0.05f, ramp = 1e-3f;
  for (const auto& p : kPositions) {
    const Offsets o = offsets(kSquare, p.x, p.y);
    for (float time_ms : {0.5f, 0.3f, 0.05f, 1e-4f, -0.4f}) {
      const double Tend = double(time_ms) * 1e-3 + double(ramp) / 2;
      const double b_static = 1e12 * biot_savart_bz(kSquare, p.x, p.y);
      const double expected = 1e-6 * (b_static - b_resp(o, sigma, Tend)) / ramp;
      const Out got = run(kSquare, sigma, p.x, p.y, time_ms, kDbdt, ramp);
      ASSERT_TRUE(std::isfinite(got.resp) && std::isfinite(got.dresp));
      // Float rounding of the result and of the field change.
      const double scale = std::fabs(1e-6 * b_static / ramp);
      EXPECT_NEAR(got.resp, expected, 1e-6 * scale) << p.name << ", " << time_ms << " ms";
    }
  }
}

// The same window mean by brute force: the dB/dt step-off response
// integrated over (0, Tend] by a 20000-point midpoint rule in u, t = Tend u^2,
// for receivers away from the sides (where the dB/dt form is exact at early
// times).
TEST(HhsAnalytic, DbdtWindowStraddlingSwitchOffByQuadrature) {
  const float sigma = 0.05f, ramp = 1e-3f;
  const Position receivers[] = {{"centre", 0.0f, 0.0f},
                                {"off-centre", 40.0f, -25.0f},
                                {"outside", 300.0f, 0.0f}};
  for (const auto& p : receivers) {
    const Offsets o = offsets(kSquare, p.x, p.y);
    for (float time_ms : {0.3f, -0.2f}) {
      const double Tend = double(time_ms) * 1e-3 + double(ramp) / 2;
      const int M = 20000;
      double integral = 0.0;
      for (int j = 1; j <= M; ++j) {
        const double u = (j - 0.5) / M;
        integral += 2.0 * Tend * u / M * dbdt_resp(o, sigma, Tend * u * u);
      }
      const Out got = run(kSquare, sigma, p.x, p.y, time_ms, kDbdt, ramp);
      // Midpoint rule: error below 1e-7 of the integral of |dB/dt|.
      EXPECT_NEAR(got.resp, integral / ramp, 1e-5 * std::fabs(integral / ramp) + 1e-6)
          << p.name << ", " << time_ms << " ms";
    }
  }
}

// The B form with the current still on over part of the window holds the
// static field there; the time derivative of the window mean is still the
// dB/dt window mean.
TEST(HhsAnalytic, BWindowStraddlingSwitchOffDifferentiatesToTheDbdtWindow) {
  const float sigma = 0.05f, ramp = 1e-3f;
  for (const auto& p : kPositions) {
    for (float time_ms : {0.3f, 0.0f, -0.2f}) {
      const float dt = 0.02f;  // ms
      const double fd = (double(run(kSquare, sigma, p.x, p.y, time_ms + dt, kB, ramp).resp) -
                         run(kSquare, sigma, p.x, p.y, time_ms - dt, kB, ramp).resp) /
                        (2e-3 * dt);
      const Out d = run(kSquare, sigma, p.x, p.y, time_ms, kDbdt, ramp);
      const double b_static = 1e12 * biot_savart_bz(kSquare, p.x, p.y);
      // Scale: static field over the ramp.  Float B over a 4e-5 s step
      // resolves 1.5e-6 of it.  The B window integrates the field by a
      // 128-point rule (about 3e-5 relative) while the dB/dt window is in
      // closed form; the difference quotient sees the rule's error change
      // with the window, up to 2e-4 of the scale.
      const double scale = std::fabs(b_static) / ramp;
      EXPECT_NEAR(fd, -1e6 * double(d.resp), 1e-3 * scale) << p.name << ", " << time_ms << " ms";
      // DRESP of the B window: the opposite of dRESP/dSIGMA.
      const float ds = 1e-3f * sigma;
      const Out b = run(kSquare, sigma, p.x, p.y, time_ms, kB, ramp);
      const double fd_sigma =
          (double(run(kSquare, sigma + ds, p.x, p.y, time_ms, kB, ramp).resp) -
           run(kSquare, sigma - ds, p.x, p.y, time_ms, kB, ramp).resp) /
          (2.0 * ds);
      EXPECT_NEAR(-b.dresp, fd_sigma, 1e-3 * (std::fabs(b.resp) / sigma + std::fabs(b.dresp)))
          << p.name << ", " << time_ms << " ms";
    }
  }
}

TEST(HhsAnalytic, WindowWhollyBeforeSwitchOffIsTheStaticField) {
  struct Case {
    float time_ms, ramp;
  };
  const Case cases[] = {{0.0f, 0.0f}, {-1.0f, 0.0f}, {-0.6f, 1e-3f}, {-0.5f, 0.999e-3f}, {-3.0f, -1e-3f}};
  for (const auto& p : kPositions) {
    const double b_static = 1e12 * biot_savart_bz(kSquare, p.x, p.y);
    for (const auto& c : cases) {
      const Out b = run(kSquare, 0.05f, p.x, p.y, c.time_ms, kB, c.ramp);
      EXPECT_NEAR(b.resp, b_static, 1e-6 * std::fabs(b_static)) << p.name;
      EXPECT_EQ(b.dresp, 0.0f) << p.name;
      const Out d = run(kSquare, 0.05f, p.x, p.y, c.time_ms, kDbdt, c.ramp);
      EXPECT_EQ(d.resp, 0.0f) << p.name;
      EXPECT_EQ(d.dresp, 0.0f) << p.name;
    }
  }
}

TEST(HhsAnalytic, EveryWindowGivesFiniteValues) {
  const float times[] = {-1e30f, -5.0f, -0.5f, 0.0f, 1e-30f, 1e-6f, 0.5f, 0.5001f, 3.0f, 1e6f, 1e30f};
  const float ramps[] = {0.0f, -1e-3f, 1e-9f, 1e-3f, 1.0f, 1e30f};
  const float sigmas[] = {1e-30f, 1e-4f, 1.0f, 1e4f, 1e30f};
  for (float time_ms : times) {
    for (float ramp : ramps) {
      for (float sigma : sigmas) {
        for (int idat : {kDbdt, kB}) {
          const Out o = run(kSquare, sigma, 99.5f, 30.0f, time_ms, idat, ramp);
          EXPECT_TRUE(std::isfinite(o.resp) && std::isfinite(o.dresp))
              << time_ms << " " << ramp << " " << sigma << " " << idat;
        }
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Arguments that cannot describe a halfspace.

TEST(HhsAnalytic, NoHalfspaceGivesZero) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (int idat : {kDbdt, kB}) {
    for (float sigma : {0.0f, -0.0f, -0.1f, nan, inf}) {
      const Out o = run(kSquare, sigma, 0.0f, 0.0f, 1.0f, idat);
      EXPECT_EQ(o.resp, 0.0f) << sigma;
      EXPECT_EQ(o.dresp, 0.0f) << sigma;
    }
    for (float bad : {nan, inf, -inf}) {
      EXPECT_EQ(run(kSquare, 0.1f, bad, 0.0f, 1.0f, idat).resp, 0.0f);
      EXPECT_EQ(run(kSquare, 0.1f, 0.0f, 0.0f, bad, idat).resp, 0.0f);
      EXPECT_EQ(run(kSquare, 0.1f, 0.0f, 0.0f, 1.0f, idat, bad).resp, 0.0f);
      EXPECT_EQ(run(kSquare, 0.1f, 0.0f, 0.0f, 1.0f, idat, 0.0f, bad).resp, 0.0f);
      EXPECT_EQ(run(Loop{0.0f, 0.0f, bad, 200.0f}, 0.1f, 0.0f, 0.0f, 1.0f, idat).resp, 0.0f);
    }
  }
}

TEST(HhsAnalytic, OnlyTheMagnitudeOneOfIdatSelectsDbdt) {
  const Out d = run(kSquare, 0.1f, 0.0f, 0.0f, 1.0f, 1);
  EXPECT_EQ(run(kSquare, 0.1f, 0.0f, 0.0f, 1.0f, -1).resp, d.resp);
  const Out b = run(kSquare, 0.1f, 0.0f, 0.0f, 1.0f, 2);
  for (int idat : {-2, 0, 3, 22, INT_MIN, INT_MAX}) {
    const Out o = run(kSquare, 0.1f, 0.0f, 0.0f, 1.0f, idat);
    EXPECT_EQ(o.resp, b.resp) << idat;
    EXPECT_EQ(o.dresp, b.dresp) << idat;
  }
  // SCALE is the receiver area of the dB/dt form only.
  EXPECT_FLOAT_EQ(run(kSquare, 0.1f, 0.0f, 0.0f, 1.0f, 1, 0.0f, 25.0f).resp, 25.0f * d.resp);
  EXPECT_EQ(run(kSquare, 0.1f, 0.0f, 0.0f, 1.0f, 2, 0.0f, 25.0f).resp, b.resp);
}

// ---------------------------------------------------------------------------
// Corner terms.

struct TermCase {
  double a, b, theta, expected;
};

// G evaluated from its closed form in 60-digit arithmetic.
const TermCase kGReference[] = {
    {0.5, 100, 1e-3, -3.0047193566250905e-08},   // near a side, late
    {0.5, -100, 1e-3, 3.0047193566250905e-08},   // the same with b < 0
    {0.5, 100, 1e-4, -3.0089681238742083e-11},   // closed form in double: 77 times too large
    {1, 100, 1e-4, -6.0179362284051314e-11},
    {3, 50, 2e-4, -7.2215223908623279e-10},
    {100, 100, 0.01, -3.5891273263889949e-03},
    {0.5, 100, 1, -4.6076253382980209e-01},
    {0.01, 100, 0.1, -9.9007466674050013e-05},
    {20, -3, 0.05, 3.0111775404086938e-03},
    {0.05, -7, 0.3, 3.6516303724632945e-03},
    {150, 40, 3e-5, -9.7491093895614152e-11},
};

TEST(HhsAnalyticTerms, GMatchesHighPrecisionValues) {
  for (const auto& c : kGReference) {
    // 1e-9 covers the closed form's rounding above a theta = 0.08 and the
    // expansion's truncation below it.  The late-time series (the 3e-5 case)
    // drops relative terms (3/7) (a theta)^2 + (1/7) (b theta)^2 = 8.9e-6.
    const double tol = (c.theta == 3e-5 ? 1e-5 : 1e-9) * std::fabs(c.expected);
    EXPECT_NEAR(G(c.a, c.b, c.theta), c.expected, tol) << c.a << " " << c.b << " " << c.theta;
  }
}

// G is odd in b.  With the late-time test made on b with its sign, a
// negative b took the series while |b| theta was large.
TEST(HhsAnalyticTerms, GIsOddInB) {
  for (double a : {0.5, -3.0, 40.0, 150.0}) {
    for (double b : {0.3, 5.0, 100.0, 400.0}) {
      for (double theta : {1.0, 0.05, 3e-3, 2e-4, 1e-5}) {
        EXPECT_EQ(G(a, -b, theta), -G(a, b, theta)) << a << " " << b << " " << theta;
      }
    }
  }
}

// A receiver on the line of a side: the term with a = 0 is 0, and G is
// continuous there (it is of order a).
TEST(HhsAnalyticTerms, GVanishesContinuouslyOnASideLine) {
  for (double b : {-150.0, -2.0, 0.0, 0.7, 250.0}) {
    for (double theta : {1.0, 0.02, 1e-3, 1e-5}) {
      EXPECT_EQ(G(0.0, b, theta), 0.0);
      const double near = G(1e-6, b, theta);
      EXPECT_LT(std::fabs(near), 1e-5 * (1.0 + std::fabs(G(1.0, b, theta))))
          << b << " " << theta;
    }
  }
}

// The response of a receiver on the extension of a side is the limit of its
// neighbours' responses (the a = 0 terms used to take a = 0.001 m, and the
// rest of the call with them).
TEST(HhsAnalyticTerms, SideExtensionResponseIsTheLimitOfItsNeighbours) {
  for (float time_ms : {0.01f, 1.0f, 30.0f}) {
    for (int idat : {kDbdt, kB}) {
      const Out on = run(kSquare, 0.05f, 100.0f, 250.0f, time_ms, idat);
      const Out in = run(kSquare, 0.05f, std::nextafter(100.0f, 0.0f), 250.0f, time_ms, idat);
      const Out out = run(kSquare, 0.05f, std::nextafter(100.0f, 200.0f), 250.0f, time_ms, idat);
      EXPECT_NEAR(on.resp, in.resp, 1e-5 * std::fabs(on.resp)) << time_ms;
      EXPECT_NEAR(on.resp, out.resp, 1e-5 * std::fabs(on.resp)) << time_ms;
      EXPECT_NEAR(on.dresp, in.dresp, 1e-5 * std::fabs(on.dresp)) << time_ms;
    }
  }
}

// dG/dtheta = -2 F1 / theta^3: the two forms are one field and its time
// derivative.  Checked by a centred difference in theta where F1 is in its
// closed form (|a| >= 1) or its first-order form is accurate (a theta small).
TEST(HhsAnalyticTerms, GAndF1AreTiedByTheThetaDerivative) {
  const TermCase cases[] = {
      {100, 100, 0.01, 0}, {2, 100, 0.01, 0}, {1.5, -20, 0.2, 0}, {0.5, 100, 0.01, 0},
      {-0.3, -40, 5e-3, 0}, {30, 0.5, 0.1, 0}, {3, 50, 0.02, 0}, {0.5, 2, 0.02, 0},
  };
  for (const auto& c : cases) {
    const double h = 1e-5 * c.theta;
    const double fd = (G(c.a, c.b, c.theta + h) - G(c.a, c.b, c.theta - h)) / (2 * h);
    const double want = -2.0 * F1(c.a, c.b, c.theta) / (c.theta * c.theta * c.theta);
    // Difference: 1e-9 of G/theta.  First-order F1 (|a| < 1): (a theta)^2.
    const double tol = 1e-8 * std::fabs(G(c.a, c.b, c.theta) / c.theta) +
                       (std::fabs(c.a) < 1 ? 1e-4 : 1e-7) * std::fabs(want);
    EXPECT_NEAR(fd, want, tol) << c.a << " " << c.b << " " << c.theta;
  }
}

// F1: the closed form for |a| >= 1 and the first-order expansion in a below,
// both evaluated in 60-digit arithmetic.
const TermCase kF1Reference[] = {
    {100, 100, 0.01, 3.7092914587026576e-07},
    {2, 100, 0.01, 1.4587099221644533e-08},
    {1, 3, 1, 5.2071887098014669e-01},
    {-1.5, -20, 0.2, 2.2537797026053554e-03},
    {0.5, 100, 0.01, 3.6477978500658608e-09},
    {0.5, 2, 0.02, 2.8875506401171879e-09},
    {-0.3, -40, 0.005, 3.3531966682833476e-11},
    // Within a millimetre of a corner line: the 1 mm floor of |b| in the
    // bracket used to give 0.14 here instead of 4.5e-15.
    {0.5, 1e-4, 0.01, 4.5135166683809764e-15},
    {0.5, 0.0009, 1, 4.0621642181264573e-04},
};

TEST(HhsAnalyticTerms, F1MatchesHighPrecisionValues) {
  for (const auto& c : kF1Reference) {
    // The closed form (|a| >= 1) cancels to order (a theta)^4: rounding of
    // about 4e-16 / (a theta)^4 relative, 1.4e-9 for a = 2, theta = 0.01.
    const double alpha = std::fabs(c.a) >= 1.0 ? std::fabs(c.a) * c.theta : 1.0;
    const double tol = (1e-9 + 4e-16 / std::pow(alpha, 4)) * std::fabs(c.expected);
    EXPECT_NEAR(F1(c.a, c.b, c.theta), c.expected, tol)
        << c.a << " " << c.b << " " << c.theta;
  }
}

// The switch of F1 is by |a| alone: at theta = 1, b = 3 the first-order form
// just below |a| = 1 gives 0.99, the closed form at 1 gives 0.52.
TEST(HhsAnalyticTerms, F1SwitchesFormAtOneMetre) {
  const double below = std::nextafter(1.0, 0.0);
  EXPECT_NEAR(F1(below, 3.0, 1.0), 0.9907458, 1e-6);
  EXPECT_NEAR(F1(1.0, 3.0, 1.0), 0.5207189, 1e-6);
  EXPECT_NEAR(F1(-below, 3.0, 1.0), -0.9907458, 1e-6);
  EXPECT_NEAR(F1(-1.0, 3.0, 1.0), -0.5207189, 1e-6);
}

// At b = 0 the first-order form is 0/0; the term is odd in b, so 0.
TEST(HhsAnalyticTerms, F1IsZeroAtZeroB) {
  for (double a : {0.0, 0.5, -0.999}) {
    for (double theta : {1.0, 0.01, 1e-4}) {
      EXPECT_EQ(F1(a, 0.0, theta), 0.0);
      EXPECT_EQ(F1(a, -0.0, theta), 0.0);
      const double tiny = F1(a, 1e-9, theta);
      EXPECT_TRUE(std::isfinite(tiny));
      EXPECT_LE(std::fabs(tiny), 1e-8 * std::fabs(F1(a == 0.0 ? 0.5 : a, 1.0, theta)) + 1e-300);
    }
  }
}

TEST(HhsAnalyticTerms, DerivativeTermsFollowFromTheCornerTerms) {
  const TermCase cases[] = {{100, 100, 0.01, 0}, {0.5, -30, 0.003, 0}, {-2, 7, 0.2, 0}};
  for (const auto& c : cases) {
    // DGDSIG = F1 mu0 / (-4 theta^2).
    EXPECT_DOUBLE_EQ(DGDSIG(c.a, c.b, c.theta),
                     F1(c.a, c.b, c.theta) * kMu0 / (-4.0 * c.theta * c.theta));
    // DFDSIG = theta^2 mu0 a exp(-a^2 theta^2) erf(b theta) / (2 T).
    const double T = 2e-3;
    EXPECT_DOUBLE_EQ(DFDSIG(c.a, c.b, c.theta, T),
                     c.theta * c.theta * kMu0 * c.a * std::exp(-c.a * c.a * c.theta * c.theta) *
                         std::erf(c.b * c.theta) / (2 * T));
  }
}

// The sums share erf and exp values between terms; that must not change a
// bit of the result against summing the stand-alone terms.
TEST(HhsAnalyticTerms, SumsAreTheSignedSumsOfTheTerms) {
  const double T = 1e-3;
  for (const auto& p : kPositions) {
    const Offsets o = offsets(kSquare, p.x, p.y);
    for (double theta : {0.05, 1e-3, 1e-5}) {
      for (int idat : {kDbdt, kB}) {
        const bool dbdt = idat == kDbdt;
        const auto term = [&](double a, double b) {
          return dbdt ? F1(a, b, theta) : G(a, b, theta);
        };
        const auto dterm = [&](double a, double b) {
          return dbdt ? DFDSIG(a, b, theta, T) : DGDSIG(a, b, theta);
        };
        const auto sum = [&](auto f) {
          double s = f(o.YS1, o.XS1);
          s = s - f(o.YS1, o.XS2);
          s = s + f(o.XS2, o.YS2);
          s = s - f(o.XS2, o.YS1);
          s = s + f(o.YS2, o.XS2);
          s = s - f(o.YS2, o.XS1);
          s = s + f(o.XS1, o.YS1);
          s = s - f(o.XS1, o.YS2);
          return s;
        };
        const double sigma = 0.2, scale = 3.0;
        const double m = dbdt ? scale / (kTwoPi * sigma) * sum(term) : kBScale * sum(term);
        const double d = dbdt ? scale / (kTwoPi * sigma) * sum(dterm)
                              : 1e6 / (kTwoPi * sigma) * sum(dterm);
        EXPECT_EQ(MUTIND(o.XS1, o.YS1, o.XS2, o.YS2, theta, scale, sigma, idat), m) << p.name;
        EXPECT_EQ(DZDSIG(o.XS1, o.YS1, o.XS2, o.YS2, theta, scale, sigma, T, idat), d) << p.name;
        // The response's sums of a prepared geometry, both at once or MUTIND
        // alone: the same bits.
        const HhsGeometry geo = geometry_of_offsets(o.XS1, o.YS1, o.XS2, o.YS2);
        const Sums both = step_off_sums(geo, theta, T, scale, sigma, dbdt);
        EXPECT_EQ(both.mutind, m) << p.name;
        EXPECT_EQ(both.dzdsig, d) << p.name;
        EXPECT_EQ(step_off_mutind(geo, theta, T, scale, sigma, dbdt), m) << p.name;
      }
    }
  }
}

}  // namespace
}  // namespace varn::core
