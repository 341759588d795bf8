// B-field soundings of receivers outside the loop, through the whole
// processing call, at the example's controls (MINDELTA 0.1, PCERR 5,
// ITMAX 20, SIG_ST 0.01): every point, the first one included, at the
// halfspace conductivity.
//
// Outside the loop a positive B datum has two roots: the halfspace on the
// late side of the response's turning point, and a far higher conductivity
// on its early side.  When the whole window is late, no channel lies before
// the turning point to anchor the branch walk, and its first channel has
// both branches fitted; the lower tau is the far root, and the walk goes on
// along the late branch from the next channel, so a first point taken there
// would stand alone, 2 to 20,000 times the ground.  Receivers inside the
// loop, where both branches are one root, keep the lower tau.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <ostream>

#include "support/sounding_tolerance.hpp"
#include "support/synthetic_line.hpp"

namespace varn::core {
namespace {

using test_support::HalfspaceLine;
using test_support::StationFrame;

struct OutsideBCase {
  const char* name;
  float side;       // m
  double sigma;     // S/m
  float east;       // receiver east of its loop's centre, m
  bool moving;      // a moving loop (ISURV 3), else fixed (ISURV 1)
  int IMODE;        // 5: UTEM
  float t_first, t_last;  // ms
};

void PrintTo(const OutsideBCase& c, std::ostream* os) { *os << c.name; }

class OutsideBLine : public ::testing::TestWithParam<OutsideBCase> {};

TEST_P(OutsideBLine, FirstPointFollowsItsSounding) {
  const OutsideBCase& c = GetParam();
  HalfspaceLine line;
  line.side = c.side;
  line.sigma = c.sigma;
  line.ngates = 21;
  line.t_first = c.t_first;
  line.t_last = c.t_last;
  line.IDAT = -2;
  line.IMODE = c.IMODE;
  line.PCERR = 5.0f;
  line.rx_east = {c.east};
  line.rx_north = {0.0f};
  auto a = test_support::make_request_arrays();
  const int nstn = c.moving ? 3 : 1;
  if (c.moving) {
    test_support::fill_moving_loop_line(line, nstn, 50.0f, 3, *a);
  } else {
    test_support::fill_fixed_loop_line(line, *a);
  }
  a->CUTOFF = 1.0e-6f;
  a->ITMAX = 20;
  a->SIG_ST = 0.01f;
  a->MINDELTA.fill(0.1f);
  a->call_varn_dll();
  ASSERT_EQ(a->IERR, 0);

  const float half = c.side / 2.0f;
  const StationFrame f = c.moving ? StationFrame{0.0f, 0.0f, c.east, 0.0f}
                                  : StationFrame{half, half, half + c.east, half};
  const test_support::Gates g = test_support::line_gates(line);
  for (int i = 1; i <= nstn; ++i) {
    SCOPED_TRACE(::testing::Message() << "station " << i);
    // Every gate: the walk takes one branch of each.
    ASSERT_EQ(a->NTOT_OUT(i), line.ngates);
    for (int k = 1; k <= a->NTOT_OUT(i); ++k) {
      const std::size_t gate = test_support::gate_at(g, a->TIM_OUT(i, k));
      ASSERT_LT(gate, g.t.size()) << "a point between gates at " << a->TIM_OUT(i, k) << " ms";
      const double ratio = a->COND_OUT(i, k) / 1000.0 / c.sigma;
      EXPECT_LE(std::fabs(ratio - 1.0), test_support::gate_tolerance(line, g, gate, f))
          << "gate " << gate + 1 << " at " << ratio << " times the ground";
    }
  }
}

// The lines of the report: receivers 1 m outside a side and 1.5 half-sides
// from the centre, fixed and moving loops, UTEM, a small loop over
// resistive ground and a late window; and receivers inside the loop, whose
// branches are one root.
INSTANTIATE_TEST_SUITE_P(
    Cases, OutsideBLine,
    ::testing::Values(
        OutsideBCase{"fixed_400m_3mSm_1m_out", 400.0f, 0.003, 201.0f, false, 2, 0.05f, 20.0f},
        OutsideBCase{"fixed_400m_3mSm_half_sides_out", 400.0f, 0.003, 300.0f, false, 2, 0.05f,
                     20.0f},
        OutsideBCase{"fixed_400m_30mSm_1m_out", 400.0f, 0.03, 201.0f, false, 2, 0.05f, 20.0f},
        OutsideBCase{"moving_200m_10mSm_1m_out", 200.0f, 0.01, 101.0f, true, 2, 0.05f, 20.0f},
        OutsideBCase{"moving_200m_3mSm_half_sides_out", 200.0f, 0.003, 150.0f, true, 2, 0.05f,
                     20.0f},
        OutsideBCase{"utem_400m_3mSm_1m_out", 400.0f, 0.003, 201.0f, false, 5, 0.05f, 20.0f},
        OutsideBCase{"fixed_20m_0p3mSm_half_sides_out", 20.0f, 0.0003, 15.0f, false, 2, 0.05f,
                     20.0f},
        OutsideBCase{"fixed_100m_3mSm_late_window", 100.0f, 0.003, 75.0f, false, 2, 1.0f,
                     100.0f},
        OutsideBCase{"inside_fixed_400m_3mSm_centre", 400.0f, 0.003, 0.0f, false, 2, 0.05f,
                     20.0f},
        OutsideBCase{"inside_moving_200m_10mSm_1m_in", 200.0f, 0.01, 99.0f, true, 2, 0.05f,
                     20.0f}),
    [](const ::testing::TestParamInfo<OutsideBCase>& p) { return p.param.name; });

}  // namespace
}  // namespace varn::core
