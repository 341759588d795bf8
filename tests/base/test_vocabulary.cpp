// The meaning of the control values: each test of a data type, mode, survey
// geometry or sharpening selector over the values it names, their neighbours
// and the extreme 32-bit values a library caller can pass.
#include <gtest/gtest.h>

#include <climits>

#include "base/vocabulary.hpp"

namespace varn {
namespace {

// Data types: |IDAT| 1 dB/dt, 2 B field, 3 quasi-B, in either scaling; no
// other value is a data type (0 and |IDAT| 4 included).  INT_MIN has no
// magnitude as a 32-bit integer and must still come out as no data type.
TEST(Vocabulary, DataTypes) {
  const struct {
    int IDAT;
    bool dbdt, b_field, quasi_b;
  } cases[] = {
      {-1, true, false, false},      {1, true, false, false},       {-2, false, true, false},
      {2, false, true, false},       {-3, false, false, true},      {3, false, false, true},
      {0, false, false, false},      {4, false, false, false},      {-4, false, false, false},
      {INT_MIN, false, false, false}, {INT_MIN + 1, false, false, false},
      {INT_MAX, false, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_dbdt(c.IDAT), c.dbdt) << "IDAT " << c.IDAT;
    EXPECT_EQ(is_b_field(c.IDAT), c.b_field) << "IDAT " << c.IDAT;
    EXPECT_EQ(is_quasi_b(c.IDAT), c.quasi_b) << "IDAT " << c.IDAT;
    EXPECT_EQ(is_data_type(c.IDAT), c.dbdt || c.b_field || c.quasi_b) << "IDAT " << c.IDAT;
  }
  // The named values are the per-ampere and the normalised types.
  EXPECT_TRUE(is_dbdt(idat::kDbdtPerAmp) && is_dbdt(idat::kDbdtPpm));
  EXPECT_TRUE(is_b_field(idat::kBFieldPerAmp) && is_b_field(idat::kBFieldPpm));
  EXPECT_TRUE(is_quasi_b(idat::kQuasiBPerAmp));
}

// Modes: a line may select 0, 1, 2, 3, 4, 5, 12, -12, 20 and 22.  A call
// also takes 21 and the negative mates -1, -2, -5, -12, -20, -21, -22 (they
// estimate nothing), but not -3 or -4 (the halfspace modes have no negative
// mates).  The halfspace module runs 0, 3 and 4.
TEST(Vocabulary, Modes) {
  const struct {
    int IMODE;
    bool line, call, halfspace;
  } cases[] = {
      {0, true, true, true},          {1, true, true, false},      {2, true, true, false},
      {3, true, true, true},          {4, true, true, true},       {5, true, true, false},
      {12, true, true, false},        {-12, true, true, false},    {20, true, true, false},
      {22, true, true, false},        {21, false, true, false},    {-1, false, true, false},
      {-2, false, true, false},       {-5, false, true, false},    {-20, false, true, false},
      {-21, false, true, false},      {-22, false, true, false},   {-3, false, false, false},
      {-4, false, false, false},      {6, false, false, false},    {11, false, false, false},
      {13, false, false, false},      {23, false, false, false},   {INT_MIN, false, false, false},
      {INT_MAX, false, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_line_mode(c.IMODE), c.line) << "IMODE " << c.IMODE;
    EXPECT_EQ(is_call_mode(c.IMODE), c.call) << "IMODE " << c.IMODE;
    EXPECT_EQ(is_halfspace_mode(c.IMODE), c.halfspace) << "IMODE " << c.IMODE;
  }
}

// Survey geometries: 1 fixed loop, 2 moving loop with the receiver inside
// it, 3 moving loop with the receiver at a fixed offset, 4 coincident loop,
// 5 central loop; no other value is a geometry.  A fixed loop gives each
// station's receiver its own geometry; every moving loop (2 to 5) repeats
// station 1's.  The loops that carry a receiver of their own at one offset
// are 2, 3 and 5 (the coincident loop is its own receiver); the receivers
// that share the loop's centre are those of 4 and 5.
TEST(Vocabulary, SurveyGeometries) {
  const struct {
    int ISURV;
    bool geometry, fixed, moving, in_loop, coincident, central, offset, centred;
  } cases[] = {
      // ISURV    geom   fixed  moving in_loop coinc  central offset centred
      {1,         true,  true,  false, false,  false, false,  false, false},
      {2,         true,  false, true,  true,   false, false,  true,  false},
      {3,         true,  false, true,  false,  false, false,  true,  false},
      {4,         true,  false, true,  false,  true,  false,  false, true},
      {5,         true,  false, true,  false,  false, true,   true,  true},
      {0,         false, false, false, false,  false, false,  false, false},
      {6,         false, false, false, false,  false, false,  false, false},
      {-1,        false, false, false, false,  false, false,  false, false},
      {-2,        false, false, false, false,  false, false,  false, false},
      {-4,        false, false, false, false,  false, false,  false, false},
      {-5,        false, false, false, false,  false, false,  false, false},
      {INT_MIN,   false, false, false, false,  false, false,  false, false},
      {INT_MAX,   false, false, false, false,  false, false,  false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_survey_geometry(c.ISURV), c.geometry) << "ISURV " << c.ISURV;
    EXPECT_EQ(is_fixed_loop(c.ISURV), c.fixed) << "ISURV " << c.ISURV;
    EXPECT_EQ(is_moving_loop(c.ISURV), c.moving) << "ISURV " << c.ISURV;
    EXPECT_EQ(is_in_loop(c.ISURV), c.in_loop) << "ISURV " << c.ISURV;
    EXPECT_EQ(is_coincident_loop(c.ISURV), c.coincident) << "ISURV " << c.ISURV;
    EXPECT_EQ(is_central_loop(c.ISURV), c.central) << "ISURV " << c.ISURV;
    EXPECT_EQ(keeps_receiver_offset(c.ISURV), c.offset) << "ISURV " << c.ISURV;
    EXPECT_EQ(receiver_centred_on_loop(c.ISURV), c.centred) << "ISURV " << c.ISURV;
  }
  // The names are the values of the keyword table.
  EXPECT_EQ(isurv::kFixedLoop, 1);
  EXPECT_EQ(isurv::kInLoop, 2);
  EXPECT_EQ(isurv::kFixedOffset, 3);
  EXPECT_EQ(isurv::kCoincidentLoop, 4);
  EXPECT_EQ(isurv::kCentralLoop, 5);
}

// Sharpening: 0 and every negative value mean none, 1, 2 and 11 select a
// sharpening, any other positive value is none of them.  Only the
// C-sharpening and the alternative sharpening write the sharpening trace.
TEST(Vocabulary, SharpeningSelectors) {
  const struct {
    int ISHARP;
    bool selector, traces;
  } cases[] = {
      {0, true, false},        {-1, true, false},  {INT_MIN, true, false}, {1, true, false},
      {2, true, true},         {11, true, true},   {3, false, false},      {10, false, false},
      {12, false, false},      {INT_MAX, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_sharpening_selector(c.ISHARP), c.selector) << "ISHARP " << c.ISHARP;
    EXPECT_EQ(traces_sharpening(c.ISHARP), c.traces) << "ISHARP " << c.ISHARP;
  }
}

TEST(Vocabulary, IsOneOf) {
  EXPECT_TRUE(is_one_of(3, {1, 2, 3}));
  EXPECT_FALSE(is_one_of(4, {1, 2, 3}));
  EXPECT_FALSE(is_one_of(0, {}));
  EXPECT_TRUE(is_one_of(INT_MIN, {0, INT_MIN}));
}

}  // namespace
}  // namespace varn
