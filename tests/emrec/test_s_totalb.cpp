// The total-field station driver: unit words, the static field below which
// B-field gates are fitted, the settings kept from the first station, and
// stations without a fit.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string_view>
#include <vector>

#include "emrec/emrec_state.hpp"
#include "emrec/s_totalb.hpp"
#include "emrec/synthetic_total_field.hpp"
#include "emrec_test_util.hpp"

namespace varn::emrec {
namespace {

using std::string_view_literals::operator""sv;

TEST(STotalb, UnitWords) {
  struct Case {
    std::string_view prefix;
    double mult;
  };
  const Case cases[] = {
      {"milli", 1e3},  {"micro", 1e6}, {"nano ", 1e9}, {"pico ", 1e12}, {"femto", 1e15},
      // Each letter somewhere in the word, in any order; the first word wins.
      {"orcim", 1e6},  {"ocip ", 1e12}, {"nanop", 1e9},
      {"\0\0\0\0\0"sv, 1e6}, {"volts", 1e6}, {"     ", 1e6},
  };
  for (const Case& c : cases) EXPECT_EQ(unit_multiplier(c.prefix), c.mult) << c.prefix;
}

TEST(STotalb, StaticVerticalFieldIsTheBiotSavartField) {
  struct Position {
    double x, y;
  };
  for (const Position& p : {Position{0, 0}, Position{40, -25}, Position{300, 50},
                            Position{150, 300}, Position{-150, -40}, Position{-400, 150}}) {
    const double bz = test::biot_savart_bz(150.0, 150.0, p.x, p.y);
    EXPECT_NEAR(static_vertical_field(150.0, 150.0, p.x, p.y, 1e12), 1e12 * bz,
                1e-7 * std::fabs(1e12 * bz))
        << p.x << " " << p.y;
  }
}

// One station of a synthetic line handed straight to S_TOTALB.  Building it
// leaves the module state as at process start.
struct Station {
  // These vectors hold per-gate copies of the synthetic request arrays. The views set in `in`
  // point into their storage, so they must keep their size for the Station's lifetime.
  std::vector<float> t, w, x, y, z;
  std::array<float, 4> aux{};
  std::vector<float> ASIG, ADEP;
  TotalbStation in;

  // The first n_scaled gates have all three components multiplied by scale_first, and the rest are
  // copied unscaled. For example, scale_first = 1000 with n_scaled = 3 lifts gates 1 to 3 only.
  Station(const test_support::TotalFieldLine& h, float scale_first = 1.0f, int n_scaled = 0) {
    auto a = test_support::make_request_arrays();
    test_support::fill_total_field_line(h, *a);
    for (int k = 1; k <= h.ngates; ++k) {
      const float s = k <= n_scaled ? scale_first : 1.0f;
      t.push_back(a->TIMES_INVARN(k));
      w.push_back(a->CHW_IN(k));
      // A NULL_REAL horizontal component is passed on as 0 rather than scaled. Z is scaled as it
      // stands.
      x.push_back(a->VX_DATA(1, k) == NULL_REAL ? 0.0f : s * a->VX_DATA(1, k));
      y.push_back(a->VY_DATA(1, k) == NULL_REAL ? 0.0f : s * a->VY_DATA(1, k));
      z.push_back(s * a->VZ_DATA(1, k));
    }
    // AUXVEC is indexed from 1, as are the request arrays above, while aux is a zero-based
    // std::array.
    for (int k = 1; k <= 4; ++k) aux[static_cast<std::size_t>(k - 1)] = a->AUXVEC(k);
    const int n = h.ngates;
    ASIG.assign(static_cast<std::size_t>(n), 0.0f);
    ADEP.assign(static_cast<std::size_t>(n), 0.0f);
    in.GATE_TIM = {t.data(), n};
    in.GATE_CHW = {w.data(), n};
    in.X_DATA = {x.data(), n};
    in.Y_DATA = {y.data(), n};
    in.Z_DATA = {z.data(), n};
    in.XCEN = h.a;
    in.YCEN = h.b;
    // The loop spans 2a by 2b with its centre at (a, b). The receiver position is therefore the
    // centre shifted by the first receiver offset in rx.
    in.XLEN = 2.0f * h.a;
    in.YLEN = 2.0f * h.b;
    in.XREC = h.a + h.rx[0].first;
    in.YREC = h.b + h.rx[0].second;
    in.TXI = h.TXI;
    in.RXAREA = h.RXAREA;
    // The fit starts at half the synthetic line's conductivity.
    in.SIG_ST = static_cast<float>(h.sigma / 2.0);
    in.PERT = 0.5f;
    in.TOL = 1e-5f;
    in.PCERR = h.PCERR;
    in.CUTOFF = 0.0f;
    in.RAMP = h.ramp_ms / 1000.0f;
    in.AUXVEC = {aux.data(), 4};
    in.ITMAX = 30;
    in.I_STN = 1;
    in.IDAT = h.IDAT;
    in.IMODE = h.IMODE;
    in.NCX = h.NCX;
    in.NCY = h.NCY;
    // IDAT -2 lines are given the "pico " unit word, and all others are given "micro".
    in.UNIT_PREFIX = h.IDAT == -2 ? "pico "sv : "micro"sv;
  }
  // ASIG and ADEP receive one value per gate, so their views take the gate-time extent.
  void run() { S_TOTALB(in, {ASIG.data(), in.GATE_TIM.extent()}, {ADEP.data(), in.GATE_TIM.extent()}); }
};

// This line has IDAT -2, eight gates and a single receiver offset by (40, -25) from the loop
// centre. It is shared by the B-field tests below.
test_support::TotalFieldLine b_field_line() {
  test_support::TotalFieldLine h;
  h.IDAT = -2;
  h.ngates = 8;
  h.rx = {{40.0f, -25.0f}};
  return h;
}

// B-field gates whose magnitude exceeds the loop's static field at the
// receiver are the primary field's, not the ground's: the earliest ones
// (as many as exceed it) are not fitted.
TEST(STotalb, EarlyBFieldGatesAboveTheStaticFieldAreDropped) {
  struct Case {
    const char* name;
    float scale;
    int n_scaled;
    // Gates from first_fitted through 8 are expected to be fitted. A value of 0 means no gate is
    // fitted.
    int first_fitted;  // 0: none
  };
  // Scaling the first three gates by 1000 lifts exactly those above the static field, so fitting
  // starts at gate 4. A factor of 1e6 on all eight lifts every gate above it.
  for (const Case& c : {Case{"below the static field", 1.0f, 0, 1},
                        Case{"three gates above", 1000.0f, 3, 4},
                        Case{"every gate above", 1.0e6f, 8, 0}}) {
    Station s(b_field_line(), c.scale, c.n_scaled);
    s.run();
    for (int k = 1; k <= 8; ++k) {
      const bool fitted = c.first_fitted != 0 && k >= c.first_fitted;
      const float a = s.ASIG[static_cast<std::size_t>(k - 1)];
      if (fitted) {
        // A fitted gate recovers the line's conductivity of 0.01 within 1e-4 and gets a positive
        // depth. Unfitted gates get NULL_REAL in both outputs.
        EXPECT_NEAR(a, 0.01f, 1e-4f) << c.name << " gate " << k;
        EXPECT_GT(s.ADEP[static_cast<std::size_t>(k - 1)], 0.0f) << c.name << " gate " << k;
      } else {
        EXPECT_EQ(a, NULL_REAL) << c.name << " gate " << k;
        EXPECT_EQ(s.ADEP[static_cast<std::size_t>(k - 1)], NULL_REAL) << c.name << " gate " << k;
      }
    }
  }
}

TEST(STotalb, NoCurrentNoAnomalyFit) {
  test_support::TotalFieldLine h;
  h.IDAT = -2;
  h.IMODE = 3;
  h.ngates = 6;
  h.rx = {{40.0f, -25.0f}};
  h.ambient = test_support::ambient_field(0.0f, -60.0f, 55000.0f);
  Station with(h);
  // Both stations are built before either runs, because building a Station resets the module
  // state.
  Station without(h);
  with.run();
  EXPECT_NEAR(with.ASIG[2], 0.01f, 1e-4f);
  // With zero transmitter current, every gate is expected to come back NULL_REAL in both ASIG and
  // ADEP, even though the same line fits when the current is present.
  without.in.TXI = 0.0;
  without.run();
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(without.ASIG[static_cast<std::size_t>(k)], NULL_REAL);
    EXPECT_EQ(without.ADEP[static_cast<std::size_t>(k)], NULL_REAL);
  }
}

// The first station stores PCERR, ITMAX, PERT, TOL and CUTOFF, and the second station's differing
// values leave them unchanged. SIG_START, RAMP_LEN and UNIT_MULT follow the latest station.
TEST(STotalb, FitSettingsOfTheFirstStationStay) {
  // (Building a station resets the module state: both are built first.)
  test_support::TotalFieldLine h = b_field_line();
  Station first(h);
  Station second(h);
  first.in.PCERR = 2.0f;
  first.in.ITMAX = 7;
  first.run();
  second.in.PCERR = 0.5f;
  second.in.PERT = 0.1f;
  second.in.TOL = 0.2f;
  second.in.CUTOFF = 3.0f;
  second.in.ITMAX = 40;
  second.in.SIG_ST = -0.004f;
  second.in.RAMP = 1e-4f;
  second.in.UNIT_PREFIX = "\0\0\0\0\0"sv;
  second.run();
  const EmrecState& st = emrec_state();
  EXPECT_EQ(st.INV_PCERR, 2.0);
  EXPECT_EQ(st.INV_ITMAX, 7);
  // PERT 0.5, TOL 1e-5 and CUTOFF 0 are the Station constructor's values, which the first station
  // ran with. TOL is compared as the float widened to double.
  EXPECT_EQ(st.INV_PERT, 0.5);
  EXPECT_EQ(st.INV_TOL, static_cast<double>(1e-5f));
  EXPECT_EQ(st.INV_CUTOFF, 0.0);
  // Everything else is the latest station's.
  EXPECT_EQ(st.SIG_START, static_cast<double>(-0.004f));
  EXPECT_EQ(st.RAMP_LEN, static_cast<double>(1e-4f));
  // The all-NUL word from the second station is unrecognised and yields 1e6, as in UnitWords.
  EXPECT_EQ(st.UNIT_MULT, 1e6);
}

// A station with zero gates still marks the settings as stored, and it leaves all N_BKSIG
// background entries at NULL_REAL.
TEST(STotalb, AStationWithoutGates) {
  Station s(b_field_line());
  s.in.GATE_TIM = {s.t.data(), 0};
  s.in.GATE_CHW = {s.w.data(), 0};
  s.in.X_DATA = {s.x.data(), 0};
  s.in.Y_DATA = {s.y.data(), 0};
  s.in.Z_DATA = {s.z.data(), 0};
  // The output views also have extent 0, matching the empty gate views.
  S_TOTALB(s.in, {s.ASIG.data(), 0}, {s.ADEP.data(), 0});
  const EmrecState& st = emrec_state();
  EXPECT_TRUE(st.settings_stored);
  for (int k = 1; k <= N_BKSIG; ++k) EXPECT_EQ(st.BKSIG(k), NULL_REAL);
}

}  // namespace
}  // namespace varn::emrec
