// Total-field peaks along a line and the depths of their sources.
#include "frontend/shared/source_depth.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/internal_error.hpp"
#include "frontend/shared/prepare_line.hpp"

namespace varn::frontend {
namespace {

// A change of the total of at most this much between neighbouring stations
// is neither a rise nor a fall: flat tops and null repeats are plateaus.
constexpr float kStep = 1.0e-5f;

// Start value of the last valid total: larger than any total, so that the
// first valid station is never a rise.  Repeats of it are not totals.
constexpr float kNoTotalYet = 1.0e10f;
constexpr float kTotalLimit = 9.0e9f;

// After a peak a new rise is needed before the next one.
constexpr float kNeedRise = -1.0e10f;

// A slope below this (in total per metre) is too flat to interpolate the
// half-level crossing on; the crossing is then put at the station.
constexpr float kFlatSlope = 1.0e-6f;

// Depth from the half-width at half maximum w of a peak: 1.06 w from one
// side, 0.53 (wL + wR) from the mean of both sides.
constexpr float kDepthPerHalfWidth = 1.06f;
constexpr float kDepthPerWidth = 0.53f;

struct Peak {
  float total = 0.0f;  // total field at the peak
  int rise = 0;        // station where the rise to the peak ended
  int end = 0;         // last station before the fall
};

// Position along the line where the total crosses the half level H between
// stations s - 1 and s.  Left of a peak the rise is interpolated from s;
// right of it the fall from s - 1.  Stations at one position (repeat
// readings) give no slope: the crossing is put at the station.
//
// The slope per metre has the sign of the line's direction: on a line run
// towards decreasing coordinate a rise has a negative slope.  Both sides
// therefore test its magnitude, so that a line gives the same depths
// whichever way it was surveyed (on a line run towards increasing
// coordinate the slope of a rise is never negative, and the test is the same
// as g > kFlatSlope).
float left_crossing(const std::vector<float>& T, const std::vector<float>& X, int s, float H) {
  const float dx = X[s] - X[s - 1];
  if (dx == 0.0f) return X[s];
  const float g = (T[s] - T[s - 1]) / dx;
  return std::fabs(g) > kFlatSlope ? X[s] - (T[s] - H) / g : X[s];
}

float right_crossing(const std::vector<float>& T, const std::vector<float>& X, int s, float H) {
  const float dx = X[s] - X[s - 1];
  if (dx == 0.0f) return X[s - 1];
  const float g = (T[s] - T[s - 1]) / dx;
  return std::fabs(g) > kFlatSlope ? X[s - 1] - (T[s - 1] - H) / g : X[s - 1];
}

}  // namespace

void FIND_TOT_MAX(int LINEDIR_SRC, int NSTN, int NCHMAX, const StationCoordinates& COORDEN,
                  const StationChannelArray& VZ_DATA, const StationChannelArray& HDATA,
                  PeakArray& X_TOT_MAX, PeakArray& SDEPTH, FortranArray1<int, MAX_CHANNELS>& NPEAK) {
  VARN_EXPECTS(LINEDIR_SRC == 1 || LINEDIR_SRC == 2);
  X_TOT_MAX.fill(SHARP_FILL);
  NPEAK.fill(0);
  const int nstn = std::clamp(NSTN, 0, MAX_STATIONS);
  const int nch = std::min(NCHMAX, MAX_CHANNELS);
  if (nch < 1 || nstn < 1) return;

  // Position along the line and the total of the current channel, 1-based.
  std::vector<float> X(static_cast<std::size_t>(nstn) + 1, 0.0f);
  for (int i = 1; i <= nstn; ++i) X[i] = COORDEN(i, LINEDIR_SRC);
  std::vector<float> TOTAL(static_cast<std::size_t>(nstn) + 1, SHARP_FILL);
  std::vector<Peak> peaks;
  peaks.reserve(kMaxPeaks);

  for (int j = 1; j <= nch; ++j) {
    // 1. Totals; R is the first station that rises above the one before.
    float prev = kNoTotalYet;
    int R = 0;
    float E = 0.0f;  // the last rise
    for (int i = 1; i <= nstn; ++i) {
      TOTAL[i] = SHARP_FILL;
      const float vz = VZ_DATA(i, j);
      if (is_null(vz)) {
        if (prev < kTotalLimit) TOTAL[i] = prev;
        continue;
      }
      const float hd = HDATA(i, j);
      TOTAL[i] = std::sqrt(vz * vz + hd * hd);
      // The first station has nothing before it to rise from.
      if (R == 0 && i >= 2 && TOTAL[i] - prev > kStep) {
        R = i;
        E = TOTAL[i] - TOTAL[i - 1];
      }
      prev = TOTAL[i];
    }

    // 2. Leading nulls take the first valid total.
    for (int i = nstn - 1; i >= 1; --i) {
      if (std::round(static_cast<double>(TOTAL[i])) < 0.0) TOTAL[i] = TOTAL[i + 1];
    }

    // 3. Peaks: a fall after a rise, the stations in between a flat top.
    peaks.clear();
    int bound_after_last = nstn;  // where the last kept peak's right side ends
    if (R >= 1) {
      int P = R;
      float d_before = 0.0f;  // never read at R, which is a rise
      for (int i = R; i <= nstn; ++i) {
        const float d = TOTAL[i] - TOTAL[i - 1];
        if (d > kStep) {
          E = d;
          P = i;
        } else if (d < -kStep && E > kStep && d_before >= -kStep) {
          if (static_cast<int>(peaks.size()) == kMaxPeaks) {
            // Not kept, but its rise still bounds the last kept peak's side.
            bound_after_last = P;
            break;
          }
          peaks.push_back({TOTAL[P], P, i - 1});
          X_TOT_MAX(j, static_cast<int>(peaks.size())) = (X[P] + X[i - 1]) * 0.5f;
          E = kNeedRise;
        }
        d_before = d;
      }
    }

    // 4. Depths from the half-widths, each side searched only up to the
    // neighbouring peak.
    const int p = static_cast<int>(peaks.size());
    for (int q = 1; q <= p; ++q) {
      const Peak& pk = peaks[static_cast<std::size_t>(q - 1)];
      const float H = 0.5f * pk.total;
      const float at = X_TOT_MAX(j, q);

      float WL = SHARP_FILL;
      if (pk.rise >= 2) {
        const int first = q == 1 ? 2 : std::max(peaks[static_cast<std::size_t>(q - 2)].end, 2);
        for (int s = first; s <= pk.rise; ++s) {
          if (TOTAL[s] >= H && TOTAL[s - 1] <= H) WL = std::fabs(at - left_crossing(TOTAL, X, s, H));
        }
      }

      float WR = SHARP_FILL;
      const int last = q < p ? peaks[static_cast<std::size_t>(q)].rise : bound_after_last;
      for (int s = pk.end + 1; s <= last; ++s) {
        if (TOTAL[s] <= H && TOTAL[s - 1] >= H) WR = std::fabs(at - right_crossing(TOTAL, X, s, H));
      }

      if (WL > 0.0f && WR > 0.0f) {
        SDEPTH(j, q) = kDepthPerWidth * (WL + WR);
      } else if (WR > 0.0f) {
        SDEPTH(j, q) = kDepthPerHalfWidth * WR;
      } else if (WL > 0.0f) {
        SDEPTH(j, q) = kDepthPerHalfWidth * WL;
      } else {
        SDEPTH(j, q) = SHARP_FILL;
      }
    }
    NPEAK(j) = p;
  }
}

int ISORT(int N, FortranView1<const float> X, FortranView1<int> IX) {
  for (int i = 1; i <= N; ++i) IX(i) = i;
  for (int pass = 1; pass <= N + 1; ++pass) {
    bool swapped = false;
    for (int j = 1; j <= N - 1; ++j) {
      if (X(IX(j)) < X(IX(j + 1))) {
        std::swap(IX(j), IX(j + 1));
        swapped = true;
      }
    }
    if (!swapped) return 0;
  }
  return 1;
}

}  // namespace varn::frontend
