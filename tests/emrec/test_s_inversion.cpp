// The per-gate fit: recovery of the halfspace that made the data, the start
// values (the station before, the start conductivity), the gate order, the
// data-error floor, the step and iteration limits, and the carry-over of
// every gate of a 200-gate station.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "emrec/s_halfspace.hpp"
#include "emrec/s_inversion.hpp"
#include "emrec_test_util.hpp"

namespace varn::emrec {
namespace {

using test::load;
using test::Model;

// A station's gates: log-spaced times (s) with widths of a third of the time.
struct Gates {
  std::vector<double> TM, CHWM, OBS;
  std::vector<float> ASIG;
  int n() const { return static_cast<int>(TM.size()); }
};

Gates gates(int n, double t0 = 1e-4, double t1 = 1e-2) {
  Gates g;
  for (int k = 0; k < n; ++k) {
    const double t = t0 * std::pow(t1 / t0, n > 1 ? static_cast<double>(k) / (n - 1) : 0.0);
    g.TM.push_back(t);
    g.CHWM.push_back(t / 3.0);
  }
  g.OBS.assign(g.TM.size(), 0.0);
  g.ASIG.assign(g.TM.size(), 0.0f);
  return g;
}

// The mean of |B| (MODE 2) or |dB/dt| (MODE 1) over gate k at conductivity
// sigma, Z component only: weights 1/4, 1/2, 1/4 at start, middle and end.
double datum(int MODE, const Gates& g, int k, double sigma) {
  EmrecState& st = emrec_state();
  const double keep = st.SIG_HS;
  st.SIG_HS = sigma;
  double P = 0.0;
  const double w[3] = {0.25, 0.5, 0.25};
  for (int s = 0; s < 3; ++s) {
    const double t = g.TM[static_cast<std::size_t>(k - 1)] +
                     (s - 1) * g.CHWM[static_cast<std::size_t>(k - 1)] / 2.0;
    double p = 0.0, d = 0.0;
    if (MODE == 1) {
      S_HALFSPACE(1, 1, 0, 0, {&t, 1}, 0.0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, &p,
                  &d, nullptr, nullptr, nullptr, nullptr);
    } else {
      S_HALFSPACE(1, 2, 0, 0, {&t, 1}, 0.0, 0, nullptr, &p, &d, nullptr, nullptr, nullptr,
                  nullptr, nullptr, nullptr, nullptr, nullptr);
    }
    P += w[s] * p;
  }
  st.SIG_HS = keep;
  return P;
}

struct Settings {
  int ITMAX = 30;
  double PERT = 0.5, TOL = 1e-6, PCERR = 0.1, CUTOFF = 0.0;
  double SIG_START = 0.01;
};

EmrecState& set_up(const Settings& s) {
  Model m;
  m.x0 = 30.0;
  m.y0 = -20.0;
  m.resp_norm = 100.0;
  EmrecState& st = load(m);
  st.INV_ITMAX = s.ITMAX;
  st.INV_PERT = s.PERT;
  st.INV_TOL = s.TOL;
  st.INV_PCERR = s.PCERR;
  st.INV_CUTOFF = s.CUTOFF;
  st.SIG_START = s.SIG_START;
  st.UNIT_MULT = 1e12;
  return st;
}

void fit(int MODE, Gates& g, int ICH0 = 1) {
  const std::array<double, 4> tmi{};
  S_INVERSION(7, MODE, 0, 0, 0, ICH0, g.n(), {g.OBS.data(), g.n()}, {g.TM.data(), g.n()}, 0.0,
              {g.CHWM.data(), g.n()}, tmi, {g.ASIG.data(), g.n()});
}

TEST(SInversion, RecoversTheHalfspaceAndKeepsItForTheNextStation) {
  for (int MODE : {1, 2}) {
    Settings s;
    s.SIG_START = 0.004;
    EmrecState& st = set_up(s);
    Gates g = gates(12);
    for (int k = 1; k <= g.n(); ++k) g.OBS[static_cast<std::size_t>(k - 1)] = datum(MODE, g, k, 0.02);
    fit(MODE, g);
    for (int k = 1; k <= g.n(); ++k) {
      // Converged within 0.1 % of the datum, which pins sigma to about 0.2 %.
      EXPECT_NEAR(g.ASIG[static_cast<std::size_t>(k - 1)], 0.02, 0.02 * 0.005) << MODE << " " << k;
      EXPECT_EQ(st.BKSIG(k), g.ASIG[static_cast<std::size_t>(k - 1)]);
    }
    for (int k = g.n() + 1; k <= N_BKSIG; ++k) EXPECT_EQ(st.BKSIG(k), NULL_REAL) << k;
    EXPECT_EQ(st.INV_FLAG, kFlagConverged);
  }
}

TEST(SInversion, StartValues) {
  // With no step allowed (ITMAX 0) a gate fits only when its start value
  // does: data made at 0.03 S/m tell which start value was taken.
  struct Case {
    const char* name;
    int MODE;
    double SIG_START;
    int ICH0;
    bool carried_set;
    bool fits;
  };
  const Case cases[] = {
      {"B field, previous station's value", 2, 0.01, 3, true, true},
      {"B field, previous station had no value", 2, 0.01, 3, false, false},
      {"B field, negative start: no carry-over", 2, -0.01, 3, true, false},
      {"dB/dt: no carry-over", 1, 0.01, 3, true, false},
      {"B field, gate beyond the 100th", 2, 0.01, 150, true, true},
      {"start value itself", 2, 0.03, 3, false, true},
  };
  for (const Case& c : cases) {
    Settings s;
    s.ITMAX = 0;
    s.SIG_START = c.SIG_START;
    EmrecState& st = set_up(s);
    Gates g = gates(c.ICH0);
    const int k = c.ICH0;
    g.OBS[static_cast<std::size_t>(k - 1)] = datum(c.MODE, g, k, 0.03);
    st.BKSIG(k) = c.carried_set ? 0.03f : NULL_REAL;
    fit(c.MODE, g, k);
    if (c.fits) {
      EXPECT_EQ(g.ASIG[static_cast<std::size_t>(k - 1)], 0.03f) << c.name;
    } else {
      EXPECT_EQ(g.ASIG[static_cast<std::size_t>(k - 1)], NULL_REAL) << c.name;
    }
    for (int j = 1; j < k; ++j) EXPECT_EQ(g.ASIG[static_cast<std::size_t>(j - 1)], NULL_REAL);
  }
}

TEST(SInversion, GateOrderFollowsTheSignOfTheStartConductivity) {
  // Each gate's data are 15 % more conductive than the one before it (in
  // the order given); with at most two steps of 10 % a gate fits only from
  // its neighbour's result, so the chain converges only when fitted in its
  // own order.  In the other order each gate starts again from the start
  // value after the failure before it: only the gate made at that value and
  // its neighbour fit.
  for (double SIG_START : {0.01, -0.01}) {
    for (bool rising : {true, false}) {
      Settings s;
      s.ITMAX = 2;
      s.PERT = 0.1;
      s.SIG_START = SIG_START;
      set_up(s);
      Gates g = gates(5, 5e-4, 2e-3);
      for (int k = 1; k <= 5; ++k) {
        const int step = rising ? k - 1 : 5 - k;
        g.OBS[static_cast<std::size_t>(k - 1)] = datum(2, g, k, 0.01 * std::pow(1.15, step));
      }
      fit(2, g);
      int fitted = 0;
      for (float a : g.ASIG) fitted += a != NULL_REAL;
      const bool own_order = rising == (SIG_START > 0.0);
      EXPECT_EQ(fitted, own_order ? 5 : 2) << SIG_START << " " << rising;
    }
  }
}

TEST(SInversion, DataErrorFloorIsHalfTheNoiseLevel) {
  // PCERR 0: every gate's error is CUTOFF / 2.
  for (double offset : {0.9, 1.1}) {
    Settings s;
    s.ITMAX = 0;
    s.PCERR = 0.0;
    s.SIG_START = 0.02;
    s.CUTOFF = 2.0;  // error 1 in data units
    set_up(s);
    Gates g = gates(1, 1e-3);
    g.OBS[0] = datum(2, g, 1, 0.02) + offset;
    fit(2, g);
    EXPECT_EQ(g.ASIG[0] != NULL_REAL, offset < 1.0) << offset;
  }
}

TEST(SInversion, ZeroDataErrorAndDegenerateLimitsEndEveryGate) {
  struct Case {
    const char* name;
    int ITMAX;
    double TOL, PCERR, CUTOFF;
    double data_sigma;  // the halfspace of the data
    bool fits;
  };
  const Case cases[] = {
      // No data error: an exact datum is a misfit of 0; another one is an
      // infinite misfit (no step allowed here; Newton steps may reach it).
      {"zero error, exact datum", 5, 1e-6, 0.0, 0.0, 0.02, true},
      {"zero error, other datum", 0, 1e-6, 0.0, 0.0, 0.025, false},
      // A negative iteration limit takes no step; a tolerance of 0 or less
      // keeps stepping until the fit or the iteration limit.
      {"negative ITMAX", -3, 1e-6, 0.1, 0.0, 0.025, false},
      {"zero TOL", 40, 0.0, 0.1, 0.0, 0.025, true},
      {"negative TOL", 40, -1.0, 0.1, 0.0, 0.025, true},
  };
  for (const Case& c : cases) {
    Settings s;
    s.ITMAX = c.ITMAX;
    s.TOL = c.TOL;
    s.PCERR = c.PCERR;
    s.CUTOFF = c.CUTOFF;
    s.SIG_START = 0.02;
    set_up(s);
    Gates g = gates(1, 1e-3);
    g.OBS[0] = datum(2, g, 1, c.data_sigma);
    fit(2, g);
    EXPECT_EQ(g.ASIG[0] != NULL_REAL, c.fits) << c.name;
    if (c.fits) {
      EXPECT_NEAR(g.ASIG[0], c.data_sigma, 0.01 * c.data_sigma) << c.name;
    }
  }
}

TEST(SInversion, AboveTenSiemensAGateFailsAndTheNextStartsAgain) {
  // dB/dt data (no carry-over), 1 % data error.
  Settings s;
  s.SIG_START = 9.5;
  s.PERT = 0.2;
  s.PCERR = 1.0;
  s.ITMAX = 10;
  set_up(s);
  Gates g = gates(3, 2e-4, 8e-4);
  // Gate 1 needs 12 S/m: the first step (limited to 20 %) passes 10 S/m
  // without fitting.
  g.OBS[0] = datum(1, g, 1, 12.0);
  // Gate 2 fits its start value exactly: only if it starts again from 9.5.
  g.OBS[1] = datum(1, g, 2, 9.5);
  // Gate 3 fits at 10.3 S/m, above 10, in one step from 9.5: accepted.
  g.OBS[2] = datum(1, g, 3, 10.3);
  fit(1, g);
  EXPECT_EQ(g.ASIG[0], NULL_REAL);
  EXPECT_EQ(g.ASIG[1], 9.5f);
  EXPECT_NEAR(g.ASIG[2], 10.3, 0.1);
  EXPECT_GT(g.ASIG[2], 10.0f);
}

TEST(SInversion, AGateSampledAtOrBeforeSwitchOffHasNoFit) {
  Settings s;
  s.SIG_START = 0.02;
  set_up(s);
  Gates g = gates(2, 1e-4, 1e-3);
  g.OBS[1] = datum(2, g, 2, 0.02);
  g.CHWM[0] = 3e-4;  // gate 1 opens at -5e-5 s
  g.OBS[0] = 1.0;
  fit(2, g);
  EXPECT_EQ(g.ASIG[0], NULL_REAL);
  EXPECT_EQ(g.ASIG[1], 0.02f);
}

TEST(SInversion, EveryGateOfA200GateStationIsCarriedOver) {
  Settings s;
  s.ITMAX = 0;
  s.SIG_START = 0.02;
  EmrecState& st = set_up(s);
  Gates g = gates(N_BKSIG, 1e-4, 2e-2);
  for (int k = 1; k <= g.n(); ++k) {
    // Every other gate fits its start value; the rest cannot.
    g.OBS[static_cast<std::size_t>(k - 1)] = k % 2 == 0 ? datum(1, g, k, 0.02) : -1.0;
  }
  fit(1, g);
  for (int k = 1; k <= N_BKSIG; ++k) {
    EXPECT_EQ(st.BKSIG(k), k % 2 == 0 ? 0.02f : NULL_REAL) << k;
  }
  // A start gate outside 1..200 reads as no value.
  EXPECT_EQ(bksig_at(st, 0), NULL_REAL);
  EXPECT_EQ(bksig_at(st, N_BKSIG + 1), NULL_REAL);
  EXPECT_EQ(bksig_at(st, N_BKSIG), 0.02f);
}

}  // namespace
}  // namespace varn::emrec
