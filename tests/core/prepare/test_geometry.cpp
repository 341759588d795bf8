#include <gtest/gtest.h>

#include <cmath>

#include "core/core_work.hpp"
#include "core/prepare/geometry.hpp"
#include "support/request_fixture.hpp"

namespace varn::core {
namespace {

using test_support::make_request_arrays;

TEST(LoopFrame, FirstSideRunningEastOnlyShifts) {
  auto a = make_request_arrays();
  a->NSTN = 2;
  a->set_fixed_loop(2, 1000.0f, 5000.0f, 200.0f);
  a->RXX(1) = 1100.0f; a->RXY(1) = 5100.0f;
  a->RXX(2) = 1350.0f; a->RXY(2) = 5020.0f;
  auto r = a->request();
  auto w = std::make_unique<CoreWorkArrays>();
  const LineGeometry g = set_up_loop_frame(r, *w, AuxVector::Unused);

  EXPECT_FLOAT_EQ(a->RXX(1), 100.0f);
  EXPECT_FLOAT_EQ(a->RXY(1), 100.0f);
  EXPECT_FLOAT_EQ(a->RXX(2), 350.0f);
  EXPECT_FLOAT_EQ(a->RXY(2), 20.0f);
  EXPECT_FLOAT_EQ(w->COORD(2, 1), 350.0f);
  EXPECT_FLOAT_EQ(a->TXX(1, 3), 200.0f);
  EXPECT_FLOAT_EQ(a->TXY(1, 3), 200.0f);
  // The receivers as passed, and the midpoints in the input frame.
  EXPECT_FLOAT_EQ(a->COORDEN(2, 1), 1350.0f);
  EXPECT_FLOAT_EQ(a->COORDEN(2, 2), 5020.0f);
  EXPECT_FLOAT_EQ(a->MIDPT(1, 1), 1100.0f);  // receiver at the loop centre
  EXPECT_FLOAT_EQ(a->MIDPT(1, 2), 5100.0f);
  EXPECT_FLOAT_EQ(a->MIDPT(2, 1), (1100.0f + 1350.0f) * 0.5f);
  EXPECT_FLOAT_EQ(a->MIDPT(2, 2), (5100.0f + 5020.0f) * 0.5f);

  EXPECT_FLOAT_EQ(g.XCEN, 100.0f);
  EXPECT_FLOAT_EQ(g.YCEN, 100.0f);
  EXPECT_FLOAT_EQ(g.XLEN, 200.0f);
  EXPECT_FLOAT_EQ(g.YLEN, 200.0f);
  // A fixed loop has no receiver offset.
  EXPECT_EQ(g.DXOFF, 0.0f);
  EXPECT_EQ(g.DYOFF, 0.0f);
  EXPECT_EQ(g.IDIR, 1);
}

TEST(LoopFrame, FirstSideRunningNorthTurnsNinetyDegrees) {
  auto a = make_request_arrays();
  a->NSTN = 1;
  // Loop 100 m (north) x 60 m (west of the first side).
  const float x0 = 10.0f, y0 = 20.0f;
  a->TXX(1, 1) = x0;         a->TXY(1, 1) = y0;
  a->TXX(1, 2) = x0;         a->TXY(1, 2) = y0 + 100.0f;
  a->TXX(1, 3) = x0 - 60.0f; a->TXY(1, 3) = y0 + 100.0f;
  a->TXX(1, 4) = x0 - 60.0f; a->TXY(1, 4) = y0;
  a->RXX(1) = x0;
  a->RXY(1) = y0 + 10.0f;
  auto r = a->request();
  auto w = std::make_unique<CoreWorkArrays>();
  const LineGeometry g = set_up_loop_frame(r, *w, AuxVector::Unused);
  // (x0, y0 + 10) becomes (10, 0).
  EXPECT_NEAR(a->RXX(1), 10.0f, 1e-5f);
  EXPECT_NEAR(a->RXY(1), 0.0f, 1e-5f);
  EXPECT_NEAR(g.XLEN, 100.0f, 1e-4f);
  EXPECT_NEAR(g.YLEN, 60.0f, 1e-4f);
  EXPECT_NEAR(g.XCEN, 50.0f, 1e-4f);
  EXPECT_NEAR(g.YCEN, 30.0f, 1e-4f);
}

TEST(LoopFrame, MovingLoopOffsetsAndDirection) {
  struct Case {
    int isurv;
    float rx, ry;  // receiver relative to the first vertex of a 100 m loop
    float dxoff, dyoff;
    int idir;
  };
  const Case cases[] = {
      {2, 250.0f, 50.0f, 200.0f, 0.0f, 1},   // offset along x
      {3, 50.0f, -70.0f, 0.0f, 120.0f, 2},   // offset along y
      {5, 80.0f, 80.0f, 30.0f, 30.0f, 1},    // equal offsets: IDIR 1
      {1, 250.0f, 50.0f, 0.0f, 0.0f, 1},     // fixed loop: no offset
      {4, 250.0f, 50.0f, 0.0f, 0.0f, 1},
  };
  for (const auto& c : cases) {
    auto a = make_request_arrays();
    a->NSTN = 1;
    a->ISURV = c.isurv;
    a->set_fixed_loop(1, 0.0f, 0.0f, 100.0f);
    a->RXX(1) = c.rx;
    a->RXY(1) = c.ry;
    auto r = a->request();
    auto w = std::make_unique<CoreWorkArrays>();
    const LineGeometry g = set_up_loop_frame(r, *w, AuxVector::Unused);
    EXPECT_FLOAT_EQ(g.DXOFF, c.dxoff) << "ISURV " << c.isurv;
    EXPECT_FLOAT_EQ(g.DYOFF, c.dyoff) << "ISURV " << c.isurv;
    EXPECT_EQ(g.IDIR, c.idir) << "ISURV " << c.isurv;
  }
}

TEST(LoopFrame, LaterLoopsTurnWithStationOnesFrame) {
  // Station 2's loop is rotated by 90 degrees relative to station 1's; it is
  // still turned by station 1's angle (zero here), so it keeps its own
  // orientation in the frame.
  auto a = make_request_arrays();
  a->NSTN = 2;
  a->set_fixed_loop(1, 0.0f, 0.0f, 100.0f);
  a->TXX(2, 1) = 500.0f; a->TXY(2, 1) = 0.0f;
  a->TXX(2, 2) = 500.0f; a->TXY(2, 2) = 100.0f;
  a->TXX(2, 3) = 400.0f; a->TXY(2, 3) = 100.0f;
  a->TXX(2, 4) = 400.0f; a->TXY(2, 4) = 0.0f;
  auto r = a->request();
  auto w = std::make_unique<CoreWorkArrays>();
  set_up_loop_frame(r, *w, AuxVector::Unused);
  EXPECT_FLOAT_EQ(a->TXX(2, 2), 500.0f);
  EXPECT_FLOAT_EQ(a->TXY(2, 2), 100.0f);
}

// One station whose loop's first side runs north (the frame turns by -90
// degrees), with the auxiliary vector (0, 1, -0.5, 55000); the loop frame
// set up with the auxiliary vector of IMODE imode.
std::unique_ptr<test_support::RequestArrays> turned_loop_frame(int imode) {
  auto a = make_request_arrays();
  a->NSTN = 1;
  a->IMODE = imode;
  a->TXX(1, 1) = 5.0f; a->TXY(1, 1) = 5.0f;
  a->TXX(1, 2) = 5.0f; a->TXY(1, 2) = 105.0f;
  a->TXX(1, 3) = -95.0f; a->TXY(1, 3) = 105.0f;
  a->TXX(1, 4) = -95.0f; a->TXY(1, 4) = 5.0f;
  a->AUXVEC(1) = 0.0f; a->AUXVEC(2) = 1.0f; a->AUXVEC(3) = -0.5f; a->AUXVEC(4) = 55000.0f;
  auto r = a->request();
  auto w = std::make_unique<CoreWorkArrays>();
  set_up_loop_frame(r, *w, plan_for(a->IMODE, a->IDAT, a->ISURV, 0).aux_vector);
  return a;
}

TEST(LoopFrame, AuxiliaryVectorByMode) {
  // IMODE 3: the ambient-field direction turns with the frame, without shift.
  {
    const auto a = turned_loop_frame(3);
    EXPECT_NEAR(a->AUXVEC(1), 1.0f, 1e-6f);  // north becomes the frame's +x
    EXPECT_NEAR(a->AUXVEC(2), 0.0f, 1e-6f);
    EXPECT_EQ(a->AUXVEC(3), -0.5f);
    EXPECT_EQ(a->AUXVEC(4), 55000.0f);
  }
  // IMODE 4: elements 3 and 4 receive the loop extents.
  {
    auto a = make_request_arrays();
    a->NSTN = 1;
    a->IMODE = 4;
    a->TXX(1, 1) = 0.0f;   a->TXY(1, 1) = 0.0f;
    a->TXX(1, 2) = 300.0f; a->TXY(1, 2) = 0.0f;
    a->TXX(1, 3) = 300.0f; a->TXY(1, 3) = 150.0f;
    a->TXX(1, 4) = 0.0f;   a->TXY(1, 4) = 150.0f;
    a->AUXVEC(1) = 50.0f;
    auto r = a->request();
    auto w = std::make_unique<CoreWorkArrays>();
    set_up_loop_frame(r, *w, plan_for(a->IMODE, a->IDAT, a->ISURV, 0).aux_vector);
    EXPECT_EQ(a->AUXVEC(1), 50.0f);
    EXPECT_FLOAT_EQ(a->AUXVEC(3), 300.0f);
    EXPECT_FLOAT_EQ(a->AUXVEC(4), 150.0f);
  }
  // Every other mode leaves it as passed, also under a turned frame.
  for (int imode : {0, 2, -3, -4}) {
    const auto a = turned_loop_frame(imode);
    EXPECT_EQ(a->AUXVEC(1), 0.0f) << imode;
    EXPECT_EQ(a->AUXVEC(2), 1.0f) << imode;
    EXPECT_EQ(a->AUXVEC(3), -0.5f) << imode;
    EXPECT_EQ(a->AUXVEC(4), 55000.0f) << imode;
  }
}

TEST(LoopFrame, NonRectangularLoopUsesMeanAndRanges) {
  auto a = make_request_arrays();
  a->NSTN = 1;
  a->TXX(1, 1) = 0.0f;   a->TXY(1, 1) = 0.0f;
  a->TXX(1, 2) = 100.0f; a->TXY(1, 2) = 0.0f;
  a->TXX(1, 3) = 100.0f; a->TXY(1, 3) = 40.0f;
  a->TXX(1, 4) = 20.0f;  a->TXY(1, 4) = 100.0f;
  auto r = a->request();
  auto w = std::make_unique<CoreWorkArrays>();
  const LineGeometry g = set_up_loop_frame(r, *w, AuxVector::Unused);
  EXPECT_FLOAT_EQ(g.XCEN, 55.0f);  // mean, not mid-range (50)
  EXPECT_FLOAT_EQ(g.YCEN, 35.0f);
  EXPECT_FLOAT_EQ(g.XLEN, 100.0f);
  EXPECT_FLOAT_EQ(g.YLEN, 100.0f);
  // The plotting midpoint uses the mid-range centre (50, 50).
  EXPECT_FLOAT_EQ(a->MIDPT(1, 1), 25.0f);
  EXPECT_FLOAT_EQ(a->MIDPT(1, 2), 25.0f);
}

}  // namespace
}  // namespace varn::core
