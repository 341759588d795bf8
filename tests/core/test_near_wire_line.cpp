// Receivers within a metre or two of a side of a fixed loop, through the
// whole processing call: every station keeps its sounding at the halfspace
// conductivity.
//
// Near the wire the curves of dB/dt data do not start with the signs the
// critical-time search expects (the conductivity derivative changes sign a
// first time before the start of the grid), so such a station has no
// critical times; its channels' second branches must still be tried, or the
// merge, which takes only channels with both branches fitted, leaves it
// empty.  Inside the loop the conductivity derivative of the B field never
// changes sign, but late on the grid its curve is rounding noise that flips
// sign; a flip taken for a critical time starts the second branches far off
// the data, and the B editor then takes nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <ostream>
#include <vector>

#include "support/synthetic_line.hpp"

namespace varn::core {
namespace {

using test_support::HalfspaceLine;
using test_support::RequestArrays;

// A 200 m loop over 10 mS/m with exact data in 20 gates from 0.05 to 20 ms
// (gate-integrated, INST 1), processed with PCERR 5, MINDELTA 0 and the
// example's iteration limit of 20.  Receivers (east, north of the loop
// centre): 1.5 m and 1 m inside the east side, 0.5 m outside it, and 1 m
// inside the north side.
constexpr float kEast[] = {98.5f, 99.0f, 100.5f, -30.0f};
constexpr float kNorth[] = {0.0f, 0.0f, 0.0f, 99.0f};
constexpr double kSigma = 0.01;  // S/m

HalfspaceLine near_wire_line(int IDAT) {
  HalfspaceLine h;
  h.sigma = kSigma;
  h.ngates = 20;
  h.t_first = 0.05f;
  h.t_last = 20.0f;
  h.INST = 1;
  h.IDAT = IDAT;
  h.PCERR = 5.0f;
  h.rx_east.assign(std::begin(kEast), std::end(kEast));
  h.rx_north.assign(std::begin(kNorth), std::end(kNorth));
  return h;
}

struct NearWireCase {
  const char* name;
  int IDAT;
  float SIG_ST;
  int min_points;  // per station
};

void PrintTo(const NearWireCase& c, std::ostream* os) {
  *os << c.name << ": IDAT " << c.IDAT << ", SIG_ST " << c.SIG_ST;
}

class NearWireLine : public ::testing::TestWithParam<NearWireCase> {};

// The channel value of gate k at conductivity sigma, as the fits model it.
float modelled(const HalfspaceLine& line, const test_support::Gates& g, std::size_t k,
               double sigma, float east, float north) {
  HalfspaceLine h = line;
  h.sigma = sigma;
  const float c = h.side / 2.0f;
  return test_support::model_value(h, c, c, c + east, c + north, g.t[k], g.w[k]);
}

// Tolerance of the conductivity of gate k.  A fit ends once its model is
// within PCERR percent of the datum, which leaves the conductivity within
// (1 - PCERR/100)^(-1/|S|) - 1 of the truth, S = d ln V / d ln sigma the
// datum's sensitivity at the truth (0.49 to 1.5 for dB/dt here, 0.9 to 1.5
// for B: up to 11 and 6 %); 10 % on top for the curvature of ln V.
double tolerance(const HalfspaceLine& line, const test_support::Gates& g, std::size_t k,
                 float east, float north) {
  const double h = 0.01;
  const double up = modelled(line, g, k, kSigma * (1.0 + h), east, north);
  const double down = modelled(line, g, k, kSigma * (1.0 - h), east, north);
  const double S = std::log(up / down) / std::log((1.0 + h) / (1.0 - h));
  return 1.1 * (std::pow(1.0 - line.PCERR / 100.0, -1.0 / std::fabs(S)) - 1.0);
}

// Every station keeps all its gates but at most one, each at the halfspace
// conductivity within its tolerance, or, at the earliest gates, at another
// root of its datum: there the datum of a receiver this near the wire is
// also met by a far higher conductivity (a B receiver 0.5 m outside the wire
// at the first gate: 10 mS/m and 5.1 S/m), and the editor may take that one.
TEST_P(NearWireLine, EveryStationKeepsItsSoundingAtTheHalfspace) {
  const NearWireCase& c = GetParam();
  const HalfspaceLine line = near_wire_line(c.IDAT);
  auto a = test_support::make_request_arrays();
  test_support::fill_fixed_loop_line(line, *a);
  a->CUTOFF = 1.0e-6f;
  a->ITMAX = 20;
  a->SIG_ST = c.SIG_ST;
  a->IEDIT = 1;
  a->MINDELTA.fill(0.0f);
  a->call_varn_dll();
  ASSERT_EQ(a->IERR, 0);

  const test_support::Gates g = test_support::line_gates(line);
  for (int i = 1; i <= a->NSTN; ++i) {
    const float east = kEast[i - 1], north = kNorth[i - 1];
    SCOPED_TRACE(::testing::Message() << "receiver (" << east << ", " << north << ")");
    EXPECT_GE(a->NTOT_OUT(i), c.min_points);
    for (int k = 1; k <= a->NTOT_OUT(i); ++k) {
      // The gate of the point: the B editor hands on times through their
      // logarithm, so match to a part in 1e5.
      std::size_t gate = g.t.size();
      for (std::size_t q = 0; q < g.t.size(); ++q) {
        if (std::fabs(a->TIM_OUT(i, k) / g.t[q] - 1.0f) < 1.0e-5f) gate = q;
      }
      ASSERT_LT(gate, g.t.size()) << "a point between gates at " << a->TIM_OUT(i, k) << " ms";
      const double sigma = a->COND_OUT(i, k) / 1000.0;
      const double error = std::fabs(sigma / kSigma - 1.0);
      if (error <= tolerance(line, g, gate, east, north)) continue;
      EXPECT_LT(g.t[gate], 0.1f) << "gate " << gate + 1 << " at " << sigma << " S/m";
      const float datum = modelled(line, g, gate, kSigma, east, north);
      const float model = modelled(line, g, gate, sigma, east, north);
      EXPECT_LE(std::fabs(model - datum), 0.05f * std::fabs(datum))
          << "gate " << gate + 1 << " at " << sigma << " S/m is no root of its datum";
    }
  }
}

// The start SIG_ST 0.01 S/m of the reported lines is the halfspace itself;
// at 0.02 S/m every fit has to travel.  dB/dt stations keep 19 of the 20
// gates: with both branches of every channel at one conductivity the merge
// never keeps the last one.
INSTANTIATE_TEST_SUITE_P(
    Cases, NearWireLine,
    ::testing::Values(NearWireCase{"dbdt_start_at_halfspace", -1, 0.01f, 19},
                      NearWireCase{"dbdt_start_above", -1, 0.02f, 19},
                      NearWireCase{"b_field_start_at_halfspace", -2, 0.01f, 20},
                      NearWireCase{"b_field_start_above", -2, 0.02f, 20}),
    [](const ::testing::TestParamInfo<NearWireCase>& p) { return p.param.name; });

}  // namespace
}  // namespace varn::core
