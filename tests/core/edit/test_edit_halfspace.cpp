// The editing stage on estimates of synthetic halfspace lines.
#include <gtest/gtest.h>

#include <cmath>

#include "core/core_work.hpp"
#include "core/edit/edit_sig3.hpp"
#include "support/stage_runner.hpp"
#include "support/synthetic_line.hpp"

namespace varn::core {
namespace {

using test_support::HalfspaceLine;

struct Line {
  std::unique_ptr<test_support::RequestArrays> a = test_support::make_request_arrays();
  std::unique_ptr<CoreWorkArrays> w = std::make_unique<CoreWorkArrays>();
  LineGeometry g;
  int ierr = 0;
  void run(int iedit) {
    a->IEDIT = iedit;
    CallScalars cs;
    ierr = test_support::run_estimation_stages(*a, *w, g, cs);
    auto r = a->request();
    EDIT_SIG3(r, *w, g, plan_for(r.IMODE, r.IDAT, r.ISURV, 0));
  }
};

struct HalfspaceCase {
  const char* name;
  float rx_east;    // receiver offset from the loop centre, m
  int IDAT;
  int min_points;   // sounding length to expect at least
  double tol;       // relative conductivity error of every point but the outliers
  int outliers;     // points the branch choice may take from the other branch
};

// Over a halfspace of 0.01 S/m both branches of a channel estimate, one of
// them the halfspace itself; the edited sounding must return 10 mS/m.
// Outside the loop the dB/dt soundings include critical points (linear
// interpolation between channels, hence the 2 %); the B-field walk of an
// outside receiver takes one channel's other branch.
const HalfspaceCase kHalfspace[] = {
    {"centre_dbdt", 0.0f, -1, 25, 0.01, 0},       {"centre_b", 0.0f, -2, 25, 0.01, 0},
    {"offcentre_dbdt", 40.0f, -1, 25, 0.01, 0},   {"offcentre_b", 40.0f, -2, 25, 0.01, 0},
    {"outside150_dbdt", 150.0f, -1, 10, 0.02, 0}, {"outside150_b", 150.0f, -2, 25, 0.01, 1},
    {"outside300_dbdt", 300.0f, -1, 10, 0.02, 0}, {"outside300_b", 300.0f, -2, 25, 0.01, 1},
};

TEST(EditHalfspace, SoundingsReturnTheHalfspaceConductivity) {
  for (const auto& c : kHalfspace) {
    HalfspaceLine h;
    h.sigma = 0.01;
    h.rx_east = {c.rx_east};
    h.rx_north = {0.0f};
    h.IDAT = c.IDAT;
    h.PCERR = 0.1f;
    Line L;
    test_support::fill_fixed_loop_line(h, *L.a);
    L.a->SIG_ST = 0.05f;
    L.a->ITMAX = 50;
    L.run(1);
    ASSERT_EQ(L.ierr, 0) << c.name;
    const int n = L.a->NTOT_OUT(1);
    EXPECT_GE(n, c.min_points) << c.name;
    int outliers = 0, critical = 0;
    for (int k = 1; k <= n; ++k) {
      if (std::fabs(L.a->COND_OUT(1, k) / 10.0 - 1.0) > c.tol) ++outliers;
      if (k > 1) {
        EXPECT_GT(L.a->TIM_OUT(1, k), L.a->TIM_OUT(1, k - 1)) << c.name << " " << k;
        EXPECT_GT(L.a->DEP_OUT(1, k), L.a->DEP_OUT(1, k - 1)) << c.name << " " << k;
      }
      bool on_channel = false;
      for (int j = 1; j <= h.ngates; ++j)
        on_channel = on_channel || std::fabs(L.a->TIM_OUT(1, k) / L.a->TIMES_INVARN(j) - 1.0f) < 1e-5f;
      if (!on_channel) ++critical;
    }
    EXPECT_LE(outliers, c.outliers) << c.name;
    if (c.rx_east > 100.0f && c.IDAT == -1) {
      EXPECT_GE(critical, 1) << c.name << ": outside dB/dt soundings gain critical points";
    } else if (c.IDAT == -2) {
      EXPECT_EQ(critical, 0) << c.name;
    }
  }
}

}  // namespace
}  // namespace varn::core
