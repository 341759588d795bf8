// Receivers within a metre or two of a side of a loop, through the whole
// processing call: every station keeps its sounding at the halfspace
// conductivity.
//
// Near the wire the curves of dB/dt data do not start with the signs the
// critical-time search expects (the conductivity derivative changes sign a
// first time before the start of the grid), so such a station has no
// critical times; its channels' second branches must still be tried, or the
// merge, which takes only channels with both branches fitted, leaves it
// empty.  Tried from the first branch's conductivity, they confirm it, and
// the two branches lie no distance apart: the MINDELTA test must then weigh
// the datum's own second root, or a MINDELTA above 0 empties the station
// (and a moving-loop line near its own side loses every station).  Inside the loop the conductivity derivative of the B field never
// changes sign, but late on the grid its curve is rounding noise that flips
// sign; a flip taken for a critical time starts the second branches far off
// the data, and the B editor then takes nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <ostream>
#include <vector>

#include "support/sounding_tolerance.hpp"
#include "support/synthetic_line.hpp"

namespace varn::core {
namespace {

using test_support::HalfspaceLine;
using test_support::RequestArrays;
using test_support::StationFrame;

// A 200 m loop over 10 mS/m with exact data in 20 gates from 0.05 to 20 ms
// (gate-integrated, INST 1), processed with PCERR 5 and the example's
// iteration limit of 20.  Fixed loop: receivers (east, north of the loop
// centre) 1.5 m and 1 m inside the east side, 0.5 m outside it, and 1 m
// inside the north side.  Moving loop (ISURV 3): four stations 50 m apart,
// each receiver 1 m inside the east side of its own loop.
constexpr float kEast[] = {98.5f, 99.0f, 100.5f, -30.0f};
constexpr float kNorth[] = {0.0f, 0.0f, 0.0f, 99.0f};
constexpr float kMovingEast = 99.0f;
constexpr int kMovingStations = 4;
constexpr double kSigma = 0.01;  // S/m

HalfspaceLine near_wire_line(int IDAT, bool moving) {
  HalfspaceLine h;
  h.sigma = kSigma;
  h.ngates = 20;
  h.t_first = 0.05f;
  h.t_last = 20.0f;
  h.INST = 1;
  h.IDAT = IDAT;
  h.PCERR = 5.0f;
  if (moving) {
    h.rx_east = {kMovingEast};
    h.rx_north = {0.0f};
  } else {
    h.rx_east.assign(std::begin(kEast), std::end(kEast));
    h.rx_north.assign(std::begin(kNorth), std::end(kNorth));
  }
  return h;
}

struct NearWireCase {
  const char* name;
  int IDAT;
  float SIG_ST;
  float MINDELTA;
  bool moving;     // the moving-loop line, else the fixed loop
  int min_points;  // per station
};

void PrintTo(const NearWireCase& c, std::ostream* os) {
  *os << c.name << ": IDAT " << c.IDAT << ", SIG_ST " << c.SIG_ST << ", MINDELTA "
      << c.MINDELTA << (c.moving ? ", moving loop" : ", fixed loop");
}

class NearWireLine : public ::testing::TestWithParam<NearWireCase> {};

StationFrame station_frame(const HalfspaceLine& line, bool moving, int i) {
  if (moving) return {0.0f, 0.0f, kMovingEast, 0.0f};
  const float c = line.side / 2.0f;
  return {c, c, c + kEast[i - 1], c + kNorth[i - 1]};
}

// Every station keeps all its gates but at most one, each at the halfspace
// conductivity within its tolerance, or, at the earliest gates, at another
// root of its datum: there the datum of a receiver this near the wire is
// also met by a far higher conductivity (a B receiver 0.5 m outside the wire
// at the first gate: 10 mS/m and 5.1 S/m), and the editor may take that one.
TEST_P(NearWireLine, EveryStationKeepsItsSoundingAtTheHalfspace) {
  const NearWireCase& c = GetParam();
  const HalfspaceLine line = near_wire_line(c.IDAT, c.moving);
  auto a = test_support::make_request_arrays();
  if (c.moving) {
    test_support::fill_moving_loop_line(line, kMovingStations, 50.0f, 3, *a);
  } else {
    test_support::fill_fixed_loop_line(line, *a);
  }
  a->CUTOFF = 1.0e-6f;
  a->ITMAX = 20;
  a->SIG_ST = c.SIG_ST;
  a->IEDIT = 1;
  a->MINDELTA.fill(c.MINDELTA);
  a->call_varn_dll();
  ASSERT_EQ(a->IERR, 0);

  const test_support::Gates g = test_support::line_gates(line);
  for (int i = 1; i <= a->NSTN; ++i) {
    const StationFrame f = station_frame(line, c.moving, i);
    SCOPED_TRACE(::testing::Message() << "station " << i << ", receiver ("
                                      << f.xr - f.xc << ", " << f.yr - f.yc << ")");
    EXPECT_GE(a->NTOT_OUT(i), c.min_points);
    for (int k = 1; k <= a->NTOT_OUT(i); ++k) {
      const std::size_t gate = test_support::gate_at(g, a->TIM_OUT(i, k));
      ASSERT_LT(gate, g.t.size()) << "a point between gates at " << a->TIM_OUT(i, k) << " ms";
      const double sigma = a->COND_OUT(i, k) / 1000.0;
      const double error = std::fabs(sigma / kSigma - 1.0);
      if (error <= test_support::gate_tolerance(line, g, gate, f)) continue;
      EXPECT_LT(g.t[gate], 0.1f) << "gate " << gate + 1 << " at " << sigma << " S/m";
      const float datum = test_support::modelled_gate(line, g, gate, kSigma, f);
      const float model = test_support::modelled_gate(line, g, gate, sigma, f);
      EXPECT_LE(std::fabs(model - datum), 0.05f * std::fabs(datum))
          << "gate " << gate + 1 << " at " << sigma << " S/m is no root of its datum";
    }
  }
}

// The start SIG_ST 0.01 S/m of the reported lines is the halfspace itself;
// at 0.02 S/m every fit has to travel.  dB/dt stations keep 19 of the 20
// gates: with both branches of every channel at one conductivity the merge
// never keeps the last one.  The example's MINDELTA of 0.1 keeps them all:
// the datum's second root lies well away from the first at every gate.
INSTANTIATE_TEST_SUITE_P(
    Cases, NearWireLine,
    ::testing::Values(
        NearWireCase{"dbdt_start_at_halfspace", -1, 0.01f, 0.0f, false, 19},
        NearWireCase{"dbdt_start_above", -1, 0.02f, 0.0f, false, 19},
        NearWireCase{"dbdt_example_mindelta", -1, 0.01f, 0.1f, false, 19},
        NearWireCase{"dbdt_example_mindelta_start_above", -1, 0.02f, 0.1f, false, 19},
        NearWireCase{"dbdt_moving_loop_near_its_own_side", -1, 0.01f, 0.1f, true, 19},
        NearWireCase{"dbdt_moving_loop_start_above", -1, 0.02f, 0.1f, true, 19},
        NearWireCase{"b_field_start_at_halfspace", -2, 0.01f, 0.0f, false, 20},
        NearWireCase{"b_field_start_above", -2, 0.02f, 0.0f, false, 20}),
    [](const ::testing::TestParamInfo<NearWireCase>& p) { return p.param.name; });

}  // namespace
}  // namespace varn::core
