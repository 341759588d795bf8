// Along-line Hilbert transform: a discrete convolution with the kernel
// 1/(pi x), truncated to h stations on either side.
#include "frontend/shared/hilbert.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "base/internal_error.hpp"
#include "frontend/shared/line_data.hpp"

namespace varn::frontend {
namespace {

// The transform's own single-precision pi.
constexpr float kPi = 3.1415927f;

// Amplitude scale of the truncated filter: its coefficients are normalised to
// unit energy (1/sqrt(S)) and then scaled by pi/1.13, a fixed empirical
// divisor of the source-mapping method.  With h = 5 the result is about 1.63
// times the plain discrete transform (1/pi) sum f(x - k)/k.
constexpr float kAmplitudeDivisor = 1.13f;

// Extreme values of a channel's readings start beyond any measured value.
constexpr float kNoValue = 1.0e10f;

bool is_null_sample(float v, float NULL_) {
  // Rounded in double: a value that is not a number or lies beyond the
  // integer range must not be taken to an integer.
  return std::round(static_cast<double>(v)) == std::round(static_cast<double>(NULL_));
}

// A missing reading: the null, or a value below the exporting software's
// missing-value mark that reached the transform without being made null.
bool is_missing_sample(float v, float NULL_) {
  return is_null_sample(v, NULL_) || v < kInvalidBelow;
}

// Bridges the missing samples of one channel, V(1..nstn), for the filter's
// input: a gap between two readings takes the straight line between them,
// by station index, and a gap before the first or after the last reading
// takes that reading.  The filter weights its samples by their distance in
// stations (1/k at k stations) and knows nothing of their positions, so the
// bridge is drawn in the same coordinate; on an evenly spaced line it is the
// bridge by position as well.  A missing value would otherwise enter the
// sum as a reading of 0 (or of its mark), which on a decay profile spanning
// decades is a wrong value, and would spoil the odd reflection at an end.
// Returns false, changing nothing, when the channel has no reading at all.
bool bridge_missing_samples(std::vector<float>& V, int nstn, float NULL_) {
  int last = 0;  // the latest reading so far
  for (int i = 1; i <= nstn; ++i) {
    if (is_missing_sample(V[static_cast<std::size_t>(i)], NULL_)) continue;
    const float v = V[static_cast<std::size_t>(i)];
    if (last == 0) {
      for (int g = 1; g < i; ++g) V[static_cast<std::size_t>(g)] = v;  // before the first reading
    } else if (i - last > 1) {
      const float u = V[static_cast<std::size_t>(last)];
      const float span = static_cast<float>(i - last);
      for (int g = last + 1; g < i; ++g) {
        V[static_cast<std::size_t>(g)] = u + (v - u) * (static_cast<float>(g - last) / span);
      }
    }
    last = i;
  }
  if (last == 0) return false;
  const float v = V[static_cast<std::size_t>(last)];
  for (int g = last + 1; g <= nstn; ++g) V[static_cast<std::size_t>(g)] = v;  // after the last one
  return true;
}

// A reflected sample beyond the clip level C is replaced by +-C.
float clipped(float v, float C) {
  if (std::fabs(v) > C) return v >= 0.0f ? C : -C;
  return v;
}

}  // namespace

void HILBERT(int& NFILT, int NSTN, const FortranArray1<int, MAX_STATIONS>& NCHANARRAY,
             const StationChannelArray& VDATA, int LOOP_DIR, float NULL_, StationChannelArray& HDATA,
             int& IERR) {
  VARN_EXPECTS(LOOP_DIR == 1 || LOOP_DIR == -1);
  // Half length; a length below 2 (or a negative one) leaves an empty filter.
  const int h = NFILT >= 2 ? NFILT / 2 : 0;
  NFILT = 2 * h + 1;
  if (NSTN < NFILT) {
    IERR = 1;
    return;
  }
  IERR = 0;
  const int nstn = std::min(NSTN, MAX_STATIONS);

  // Filter coefficients HFILT(1..2h+1): -LOOP_DIR/k on the near side,
  // LOOP_DIR/k on the far side, the centre unused.
  std::vector<float> HFILT(static_cast<std::size_t>(2 * h + 2), 0.0f);  // index 0 unused
  float S = 0.0f;
  for (int k = 1; k <= h; ++k) {
    const float c = static_cast<float>(LOOP_DIR) / static_cast<float>(k);
    HFILT[static_cast<std::size_t>(h + 1 + k)] = c;
    HFILT[static_cast<std::size_t>(h + 1 - k)] = -c;
    S = S + 2.0f * (c * c);
  }

  int M = INT_MIN;
  for (int i = 1; i <= nstn; ++i) M = std::max(M, NCHANARRAY(i));
  if (M <= 0) return;
  M = std::min(M, MAX_CHANNELS);

  if (h == 0) {
    // No neighbours to convolve with: the transform of an empty filter is 0.
    for (int j = 1; j <= M; ++j) {
      for (int i = 1; i <= nstn; ++i) HDATA(i, j) = 0.0f;
    }
    return;
  }
  const float W = ((1.0f / std::sqrt(S)) * kPi) / kAmplitudeDivisor;

  // One channel of the data, missing samples bridged (index 0 unused).  The
  // bridged copy is the filter's input only: VDATA keeps its missing values.
  std::vector<float> V(static_cast<std::size_t>(nstn) + 1, 0.0f);
  for (int j = 1; j <= M; ++j) {
    float vmin = kNoValue, vmax = -kNoValue;
    for (int i = 1; i <= nstn; ++i) {
      const float v = VDATA(i, j);
      V[static_cast<std::size_t>(i)] = v;
      if (is_missing_sample(v, NULL_)) continue;
      vmin = std::min(vmin, v);
      vmax = std::max(vmax, v);
    }
    if (!bridge_missing_samples(V, nstn, NULL_)) {
      // A channel without a single reading has nothing to transform.
      for (int i = 1; i <= nstn; ++i) HDATA(i, j) = 0.0f;
      continue;
    }
    // The bridge stays within the readings' range: the clip level is theirs.
    const float C = std::max(std::fabs(vmin), std::fabs(vmax));
    const auto at = [&V](int i) { return V[static_cast<std::size_t>(i)]; };

    // A sample that reads as the null adds nothing; after the bridge a
    // sample can come out as one only by coincidence.
    for (int i = 1; i <= nstn; ++i) {
      float sum = 0.0f;
      for (int m = 1; m <= h; ++m) {
        // Near side: station i - h + m - 1, coefficient m.
        const int p = i - h + m - 1;
        const float left = p >= 1 ? at(p) : clipped(2.0f * at(1) - at(2 - p), C);
        if (!is_null_sample(left, NULL_)) {
          sum = sum + left * HFILT[static_cast<std::size_t>(m)];
        }
        // Far side: station i + h + 1 - m, coefficient 2h + 2 - m.
        const int q = i + h + 1 - m;
        const float right =
            q <= nstn ? at(q) : clipped(2.0f * at(nstn) - at(2 * nstn - q), C);
        if (!is_null_sample(right, NULL_)) {
          sum = sum + right * HFILT[static_cast<std::size_t>(2 * h + 2 - m)];
        }
      }
      HDATA(i, j) = (sum * W) / kPi;
    }
  }
}

}  // namespace varn::frontend
