/*
 * Tests the culling of vertical and total-field decays and the quasi-B sums built from them. The
 * Line fixture owns one set of request arrays and work arrays, gives every channel a known time
 * and width, and clears ICRIT; set_z loads one station's Z decay and cull_z runs CULL_DATA5 on a
 * request view of the arrays. Culling packs the kept channels to the front and writes their times
 * and widths into the work arrays, so later checks read positions in the packed order. CALC_QUASIB
 * is only called after culling has filled those work-array times.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "core/core_work.hpp"
#include "core/prepare/cull.hpp"
#include "support/request_fixture.hpp"

namespace varn::core {
namespace {

using test_support::make_request_arrays;
using test_support::RequestArrays;

struct Line {
  std::unique_ptr<RequestArrays> a = make_request_arrays();
  std::unique_ptr<CoreWorkArrays> w = std::make_unique<CoreWorkArrays>();
  // Channel k gets time 0.1·k ms and width 0.01·k, so a packed channel's time or width shows which
  // input channel it came from: a packed TIMES of 0.5 means input channel 5.
  Line() {
    for (int k = 1; k <= MAX_CHANNELS; ++k) {
      a->TIMES_INVARN(k) = 0.1f * static_cast<float>(k);
      a->CHW_IN(k) = 0.01f * static_cast<float>(k);
    }
    // Filling ICRIT with ICRIT_NONE lets a test tell a found peak or turning channel apart from no
    // finding at all.
    w->ICRIT.fill(ICRIT_NONE);
  }
  void set_z(int i, const std::vector<float>& v) {
    // NSTN is only ever raised, so loading station 1 after station 2 still leaves both counted.
    a->NSTN = std::max(a->NSTN, i);
    a->NCHNLZ(i) = static_cast<int>(v.size());
    for (std::size_t k = 0; k < v.size(); ++k) a->VZ_DATA(i, static_cast<int>(k) + 1) = v[k];
  }
  void cull_z() {
    auto r = a->request();
    CULL_DATA5(r, *w);
  }
};

TEST(CullData5, NullChannelsArePackedWithTheirTimes) {
  Line l;
  // The value -9999998.6 is also culled as null. Input channels 1, 3 and 5 survive, which is why
  // packed channel 3 carries time 0.5 and width 0.05.
  l.set_z(1, {10.0f, -9999999.0f, 8.0f, -9999998.6f, 6.0f});
  l.a->CUTOFF = 0.5f;
  l.cull_z();
  EXPECT_EQ(l.a->NCHNLZ(1), 3);
  EXPECT_EQ(l.a->VZ_DATA(1, 2), 8.0f);
  EXPECT_EQ(l.a->VZ_DATA(1, 3), 6.0f);
  EXPECT_EQ(l.a->VZ_DATA(1, 4), 0.0f);  // beyond the kept channels
  EXPECT_FLOAT_EQ(l.w->TIMES(1, 2), 0.3f);
  EXPECT_FLOAT_EQ(l.w->TIMES(1, 3), 0.5f);
  EXPECT_FLOAT_EQ(l.w->CHW(1, 3), 0.05f);
}

struct TruncationCase {
  const char* name;
  std::vector<float> decay;
  float cutoff;
  int isurv;
  int kept;
  int peak;     // ICRIT(1,3), ICRIT_NONE when absent
  int turning;  // ICRIT(1,2)
};

// GoogleTest calls this overload to print a parameter when a case fails, so the message shows the
// decay and the expected peak and turning channels.
void PrintTo(const TruncationCase& c, std::ostream* os) {
  const auto channel = [](int k) {
    return k == ICRIT_NONE ? std::string("none") : std::to_string(k);
  };
  *os << c.name << ": decay {";
  for (std::size_t k = 0; k < c.decay.size(); ++k) *os << (k == 0 ? "" : ", ") << c.decay[k];
  *os << "}, CUTOFF " << c.cutoff << ", ISURV " << c.isurv << ": " << c.kept
      << " kept, peak " << channel(c.peak) << ", turning " << channel(c.turning);
}

class CullTruncation : public ::testing::TestWithParam<TruncationCase> {};

TEST_P(CullTruncation, KeepsTheChannelsWorthFitting) {
  const auto& c = GetParam();
  Line l;
  l.set_z(1, c.decay);
  l.a->CUTOFF = c.cutoff;
  l.a->ISURV = c.isurv;
  l.cull_z();
  EXPECT_EQ(l.a->NCHNLZ(1), c.kept);
  EXPECT_EQ(l.w->ICRIT(1, 3), c.peak);
  EXPECT_EQ(l.w->ICRIT(1, 2), c.turning);
}

// With ISURV 1, a peak at channel 5 keeps all 10 channels. ISURV 4 cuts before the rise at channel
// 8, leaving 7. A peak at channel 6 is cut to 7 even with ISURV 1.
const std::vector<float> kPeakAt5RiseAt8 = {1, 2, 3, 4, 9, 8, 7, 7.5f, 6, 5};
const std::vector<float> kPeakAt6RiseAt8 = {1, 2, 3, 4, 5, 9, 7, 7.5f, 6, 5};

INSTANTIATE_TEST_SUITE_P(
    Decays, CullTruncation,
    ::testing::Values(
        TruncationCase{"decreasing_keeps_all", {10, 8, 6, 4, 2}, 1.0f, 1, 5, 1, ICRIT_NONE},
        TruncationCase{"cut_at_cutoff", {10, 8, 6, 0.5f, 2}, 1.0f, 1, 3, 1, ICRIT_NONE},
        // Channel 1 is not tested: channel 2 below CUTOFF leaves nothing.
        TruncationCase{"channel2_below_cutoff", {10, 0.5f, 6}, 1.0f, 1, 0, ICRIT_NONE,
                       ICRIT_NONE},
        TruncationCase{"single_channel", {10}, 1.0f, 1, 1, ICRIT_NONE, ICRIT_NONE},
        // An early peak is not cut at the rise, except for coincident loops.
        TruncationCase{"peak5_rise8_isurv1", kPeakAt5RiseAt8, 0.1f, 1, 10, 5, ICRIT_NONE},
        TruncationCase{"peak5_rise8_isurv4", kPeakAt5RiseAt8, 0.1f, 4, 7, 5, ICRIT_NONE},
        TruncationCase{"peak6_rise8_isurv1", kPeakAt6RiseAt8, 0.1f, 1, 7, 6, ICRIT_NONE},
        // Equal values around the peak: the later channel is the peak.
        TruncationCase{"equal_peak_takes_later", {5, 9, 9, 4}, 0.1f, 1, 4, 3, ICRIT_NONE},
        // A decay that starts negative.
        TruncationCase{"negative_short_untouched", {-3, -2, -1, 0.5f, 0.2f}, 0.1f, 1, 5,
                       ICRIT_NONE, ICRIT_NONE},
        TruncationCase{"negative_never_above_cutoff", {-3, -2, -1, -0.5f, -0.2f, -0.1f, 0.05f},
                       0.1f, 1, 7, ICRIT_NONE, ICRIT_NONE},
        // Turns at channel 6, peaks at 7, rises again at 9.
        TruncationCase{"negative_turns_peaks_rises",
                       {-5, -4, -3, -2, -1, 2, 6, 4, 4.5f, 3}, 0.1f, 1, 8, 7, 6},
        // Turns at 6 and is cut where it sinks below CUTOFF again.
        TruncationCase{"negative_turns_then_cut", {-5, -4, -3, -2, -1, 3, 2, 0.05f, 1}, 0.1f,
                       1, 7, 6, 6}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CullData5, ZeroDataEndsAPositiveDecayAboveItsCutoff) {
  Line l;
  // CUTOFF is far below every value, so the cut after channel 2 comes from ZERO_DATA and not from
  // the cutoff.
  l.set_z(1, {10.0f, 8.0f, ZERO_DATA, 4.0f});
  l.a->CUTOFF = 2.0e-6f;
  l.cull_z();
  EXPECT_EQ(l.a->NCHNLZ(1), 2);
}

TEST(CullTotalField, CountCheckFailsWithoutChangingAnything) {
  Line l;
  l.a->NSTN = 2;
  l.a->NCX = 1;
  l.a->NCY = 0;
  // Station 1: 12 X, 0 Y, 12 Z passes; station 2: 12 X, 11 Z fails.
  l.a->NCHNLX(1) = 12; l.a->NCHNLY(1) = 0; l.a->NCHNLZ(1) = 12;
  l.a->NCHNLX(2) = 12; l.a->NCHNLY(2) = 0; l.a->NCHNLZ(2) = 11;
  l.a->VZ_DATA(1, 1) = -9999999.0f;
  auto r = l.a->request();
  // A nonzero return leaves even station 1's null channel in place, so the count check runs before
  // anything is culled.
  EXPECT_EQ(CULL_TOTAL_FIELD(r, *l.w), 13);
  EXPECT_EQ(l.a->NCHNLZ(1), 12);
  EXPECT_EQ(l.a->VZ_DATA(1, 1), -9999999.0f);
  // With Y also at 11 the station passes.
  l.a->NCHNLY(2) = 11;
  auto r2 = l.a->request();
  EXPECT_EQ(CULL_TOTAL_FIELD(r2, *l.w), 0);
}

TEST(CullTotalField, XWithoutZUsesTheAbsoluteXValue) {
  Line l;
  l.a->NSTN = 1;
  // With NCX at -1, the Z array is set to 0 on every channel, while X is truncated on its absolute
  // value: 10, 8, 6, then 0.5 falls below CUTOFF 1.
  l.a->NCX = -1;
  l.a->NCY = 0;
  l.a->CUTOFF = 1.0f;
  const float x[] = {-10, -8, -6, -0.5f, -3};
  for (int k = 1; k <= 5; ++k) {
    l.a->VX_DATA(1, k) = x[k - 1];
    l.a->VZ_DATA(1, k) = 100.0f;
  }
  l.a->NCHNLX(1) = 5; l.a->NCHNLY(1) = 5; l.a->NCHNLZ(1) = 5;
  auto r = l.a->request();
  ASSERT_EQ(CULL_TOTAL_FIELD(r, *l.w), 0);
  for (int k = 1; k <= 5; ++k) EXPECT_EQ(l.a->VZ_DATA(1, k), 0.0f);
  // |X| sinks below 1 at channel 4.
  EXPECT_EQ(l.a->NCHNLX(1), 3);
  EXPECT_EQ(l.a->NCHNLZ(1), 3);
  EXPECT_EQ(l.a->VX_DATA(1, 3), -6.0f);
  EXPECT_EQ(l.a->VX_DATA(1, 4), 0.0f);
}

TEST(CullTotalField, ThreeComponentMagnitudeAndNullRemoval) {
  Line l;
  l.a->NSTN = 1;
  l.a->NCX = 1;
  l.a->NCY = 1;
  l.a->CUTOFF = 1.0f;
  // Channel 2 has a null Y and is dropped; the magnitude (3,4,12 -> 13)
  // decreases to below 1 at the fifth kept channel.
  const float X[] = {3, 1, 3, 0.3f, 0.3f, 0.1f, 9};
  const float Y[] = {4, -9999999.0f, 4, 0.4f, 0.4f, 0.1f, 9};
  const float Z[] = {12, 1, 6, 1.2f, 0.5f, 0.1f, 9};
  for (int k = 1; k <= 7; ++k) {
    l.a->VX_DATA(1, k) = X[k - 1];
    l.a->VY_DATA(1, k) = Y[k - 1];
    l.a->VZ_DATA(1, k) = Z[k - 1];
  }
  l.a->NCHNLX(1) = l.a->NCHNLY(1) = l.a->NCHNLZ(1) = 7;
  auto r = l.a->request();
  ASSERT_EQ(CULL_TOTAL_FIELD(r, *l.w), 0);
  // Kept before truncation: channels 1,3,4,5,6,7; magnitudes 13, 7.8, 1.3, 0.71, ...
  EXPECT_EQ(l.a->NCHNLZ(1), 3);
  EXPECT_EQ(l.a->NCHNLX(1), 3);
  EXPECT_EQ(l.a->NCHNLY(1), 3);
  // Packed channel 2 holds input channel 3, with Y value 4 and time 0.3.
  EXPECT_EQ(l.a->VY_DATA(1, 2), 4.0f);
  EXPECT_FLOAT_EQ(l.w->TIMES(1, 2), 0.3f);
  EXPECT_EQ(l.w->ICRIT(1, 3), 1);
}

// Each channel holds the sum of time times value from that channel to the last, with the times
// converted from ms to seconds. For channel 2 that is 0.0002·4 + 0.0003·2 = 0.0014. For positive
// data the sums therefore never increase with the channel number.
TEST(CalcQuasiB, SumsTimeWeightedValuesFromEachChannelOn) {
  Line l;
  l.set_z(1, {8.0f, 4.0f, 2.0f});
  l.a->CUTOFF = 0.1f;
  l.cull_z();
  auto r = l.a->request();
  CALC_QUASIB(r, *l.w);
  // Times 0.1, 0.2, 0.3 ms.
  const float t1 = 0.1f * 0.001f, t2 = 0.2f * 0.001f, t3 = 0.3f * 0.001f;
  EXPECT_FLOAT_EQ(l.w->QUASIBZ_DATA(1, 3), t3 * 2.0f);
  EXPECT_FLOAT_EQ(l.w->QUASIBZ_DATA(1, 2), t2 * 4.0f + t3 * 2.0f);
  EXPECT_FLOAT_EQ(l.w->QUASIBZ_DATA(1, 1), t1 * 8.0f + t2 * 4.0f + t3 * 2.0f);
  EXPECT_GE(l.w->QUASIBZ_DATA(1, 1), l.w->QUASIBZ_DATA(1, 2));
}

}  // namespace
}  // namespace varn::core
