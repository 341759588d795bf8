#include "core/sharpen/sharp2.hpp"

#include <algorithm>
#include <vector>

#include "core/sharpen/sharp_common.hpp"

namespace varn::core {

namespace {

// Points closer than this in depth carry no gradient information (and would
// divide the gradient by a vanishing thickness).
constexpr double kMinSpacing = 0.1;  // m

}  // namespace

void SHARP2(FortranView1<double> Z, FortranView1<double> SIG, int ISTART, int NPTS,
            FortranView1<double> ZD, FortranView1<double> SIGD, int& NOUT) {
  VARN_EXPECTS(ISTART >= 1);
  VARN_EXPECTS(NPTS <= Z.extent() && NPTS <= SIG.extent() && NPTS <= ZD.extent() &&
               NPTS <= SIGD.extent());
  NOUT = 0;

  // First point: the first non-negative depth.
  int i0 = ISTART;
  while (i0 <= NPTS && Z(i0) < 0.0) ++i0;
  if (i0 > NPTS) return;
  const double z0 = Z(i0);

  // Thinning, with the conductivities capped.
  int n = 1;
  ZD(1) = Z(i0);
  SIG(1) = SIGD(1) = std::min(SIG(i0), kSharpCondMax);
  for (int k = i0 + 1; k <= NPTS; ++k) {
    if (Z(k) - ZD(n) > kMinSpacing) {
      ++n;
      ZD(n) = Z(k);
      SIG(n) = SIGD(n) = std::min(SIG(k), kSharpCondMax);
    }
  }

  // Gradient step: centred differences inside, one-sided at the ends; the
  // first point (depth z0) does not move.
  if (n > 2) {
    for (int j = 1; j <= n; ++j) {
      const int hi = std::min(j + 1, n), lo = std::max(j - 1, 1);
      SIGD(j) = (SIG(hi) - SIG(lo)) / (ZD(hi) - ZD(lo)) * (ZD(j) - z0) + SIG(j);
    }
  }

  // Three-point running mean over the values before smoothing, the ends
  // extended linearly.
  if (n > 3) {
    std::vector<double> v(static_cast<std::size_t>(n) + 2);
    for (int j = 1; j <= n; ++j) v[static_cast<std::size_t>(j)] = SIGD(j);
    v[0] = 2.0 * v[1] - v[2];
    v[static_cast<std::size_t>(n) + 1] = 2.0 * v[static_cast<std::size_t>(n)] -
                                         v[static_cast<std::size_t>(n) - 1];
    for (int j = 1; j <= n; ++j) {
      const auto u = static_cast<std::size_t>(j);
      SIGD(j) = (v[u - 1] + v[u] + v[u + 1]) / 3.0;
    }
  }

  // Keep the points whose conductivity stayed physical.
  for (int j = 1; j <= n; ++j) {
    if (SIGD(j) >= 0.0 && SIGD(j) <= kSharpCondMax) {
      ++NOUT;
      ZD(NOUT) = ZD(j);
      SIGD(NOUT) = SIGD(j);
    }
  }
}

}  // namespace varn::core
