#include "core/sharpen/sharp2_alt.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "fortio/fortran_format.hpp"
#include "fortio/numbered_output.hpp"
#include "base/vocabulary.hpp"
#include "core/sharpen/sharp_common.hpp"

namespace varn::core {

namespace {

// Points kept with their input and output depths for the next station.
constexpr int kLinkedPoints = 20;
// A point is kept when it lies more than 1 % deeper than the last kept one.
constexpr double kMinDepthIncrease = 0.01;
// The sharpened layers sit at 75 % of the rescaled apparent depths.
constexpr double kDepthScale = 0.75;
// A station with the same shallowest point as the previous one keeps 90 % of
// the previous depth shift: the link fades along a uniform stretch.
constexpr double kShiftDecay = 0.9;
// A shifted point more than a metre above the surface is dropped.
constexpr double kHighestDepth = -1.0;  // m
// Start of the search for the shallowest point, m: deeper than any sounding.
constexpr double kDeepest = 1.0e10;

// Entry i of the link table; an index beyond it names no point of the
// previous station.
double table(FortranView1<const double> VALSMISC2, int i) {
  return i >= 1 && i <= VALSMISC2.extent() ? VALSMISC2(i) : static_cast<double>(SHARP_FILL);
}

void trace_point(int i, double z, double sig) {
  fortio::write_line(kSharpeningTraceUnit,
                     (fortio::ListWrite() << "I=" << static_cast<std::int32_t>(i) << "  Z=" << z
                                          << "  SIG=" << sig)
                         .str());
}

// The link of this station's depths to the previous station's.
struct Link {
  double ZPREV = SHARP_FILL;  // previous station's input depth of the linked point
  double DZ0 = 0.0;           // this station's input depth minus ZPREV
  double ZMIND1 = SHARP_FILL; // previous station's output depth of that point
};

Link link_to_previous(FortranView1<const double> Z, int IMIN, int IMIN1,
                      FortranView1<const double> VALSMISC2) {
  Link k;
  if (IMIN1 < IMIN && table(VALSMISC2, IMIN) > 0.0) {
    k.ZPREV = table(VALSMISC2, IMIN);
    k.DZ0 = Z(IMIN) - k.ZPREV;
    const double out = table(VALSMISC2, IMIN + kLinkedPoints);
    k.ZMIND1 = out > 0.0 ? out : static_cast<double>(SHARP_FILL);
  }
  if (IMIN < IMIN1 && IMIN1 < kNoPreviousStation && IMIN1 <= Z.extent() && Z(IMIN1) > 0.0) {
    k.ZPREV = table(VALSMISC2, IMIN1);
    k.DZ0 = Z(IMIN1) - k.ZPREV;
    const double out = table(VALSMISC2, IMIN1 + kLinkedPoints);
    if (out > 0.0) k.ZMIND1 = out;
  }
  return k;
}

}  // namespace

void RAV(FortranView1<double> V, int& NW, int I1, int I2, int N) {
  if (NW % 2 == 0) NW = NW + 1;
  if (I2 < I1) return;
  const int h = NW / 2;
  VARN_EXPECTS(NW >= 1 && I1 >= 1 && I2 <= N && N <= V.extent() && h < N);
  // VNEW(t) for t = 1 - h .. N + h, stored from index 0.
  std::vector<double> vnew(static_cast<std::size_t>(N + 2 * h));
  const auto at = [h](int t) { return static_cast<std::size_t>(t - 1 + h); };
  for (int t = 1; t <= N; ++t) vnew[at(t)] = V(t);
  for (int m = 1; m <= h; ++m) {
    vnew[at(1 - m)] = 2.0 * V(1) - V(1 + m);
    vnew[at(N + m)] = 2.0 * V(N) - V(N - m);
  }
  for (int i = I1; i <= I2; ++i) {
    double sum = 0.0;
    for (int t = i - h; t <= i + h; ++t) sum += vnew[at(t)];
    V(i) = sum / static_cast<double>(NW);
  }
}

void SHARP2_ALT(FortranView1<double> Z, FortranView1<double> SIG, int ISTART, int NPTS,
                FortranView1<double> ZD, FortranView1<double> SIGD, int& NOUT,
                [[maybe_unused]] Sharpener ISHARP, int& IMIN1, FortranView1<double> VALSMISC2,
                double& SHIFT) {
  const int extent = std::min({Z.extent(), SIG.extent(), ZD.extent(), SIGD.extent()});
  // The sharpening dispatch has chosen this sharpening; it calls no other
  // selector here.
  VARN_EXPECTS(ISHARP == Sharpener::Alternative);
  VARN_EXPECTS(ISTART >= 1 && NPTS <= extent && VALSMISC2.extent() == kLinkTableSize);
  ZD.fill(SHARP_FILL);
  SIGD.fill(SHARP_FILL);
  NOUT = 0;

  // IMINC: the first point with a usable depth and conductivity, before the
  // last point.
  int IMINC = ISTART;
  while (IMINC <= NPTS && !(SIG(IMINC) >= 0.0 && Z(IMINC) >= 0.0)) ++IMINC;
  if (IMINC >= NPTS) return;

  // IMIN: the shallowest point of the first half of the profile.  Without a
  // positive conductivity at IMINC the first point stands in for it.
  int IMIN = IMINC;
  double MINZ = Z(IMINC);
  if (SIG(IMINC) > 0.0) {
    double zmin = kDeepest;
    const int last = std::min(IMINC + (NPTS - IMINC + 1) / 2, NPTS);
    for (int k = IMINC; k <= last; ++k) {
      if (Z(k) <= zmin && !is_sharp_fill(Z(k))) {
        zmin = Z(k);
        IMIN = k;
      }
    }
    MINZ = Z(IMIN);
  }

  const Link link = link_to_previous(Z, IMIN, IMIN1, VALSMISC2);
  VALSMISC2.fill(SHARP_FILL);
  for (int k = ISTART; k <= std::min(NPTS, kLinkedPoints); ++k) VALSMISC2(k) = Z(k);

  // Depth rescaling with the conductivity contrast (diffusion depth scales
  // with 1/sqrt(sigma)), then the shift that keeps IMIN at its depth.
  std::vector<double> DZ(static_cast<std::size_t>(extent) + 1, 0.0);
  std::vector<int> KCHECK(static_cast<std::size_t>(extent) + 1, 0);
  KCHECK[static_cast<std::size_t>(IMINC)] = 1;
  int p = IMINC;
  for (int k = IMINC + 1; k <= NPTS; ++k) {
    if (!(Z(k) > 0.0 && SIG(k) > 0.0)) continue;
    DZ[static_cast<std::size_t>(k)] = Z(k) - Z(p) * std::sqrt(SIG(p) / SIG(k));
    KCHECK[static_cast<std::size_t>(k)] = 1;
    p = k;
  }
  p = IMINC;
  for (int k = IMINC + 1; k <= NPTS; ++k) {
    if (KCHECK[static_cast<std::size_t>(k)] != 1) continue;
    Z(k) = Z(p) + DZ[static_cast<std::size_t>(k)];
    p = k;
  }
  const double DEL = Z(IMIN) - MINZ;
  for (int k = IMINC; k <= NPTS; ++k) {
    if (KCHECK[static_cast<std::size_t>(k)] == 1) Z(k) = Z(k) - DEL;
  }

  // Thinning.
  std::vector<double> SIGA(static_cast<std::size_t>(extent) + 1, SHARP_FILL);
  std::vector<int> kept_at(1, IMINC);
  int n = 1;
  ZD(1) = Z(IMINC);
  SIGD(1) = SIGA[1] = std::clamp(SIG(IMINC), 0.0, kSharpCondMax);
  fortio::write_line(kSharpeningTraceUnit, (fortio::ListWrite() << " ").str());
  fortio::write_line(kSharpeningTraceUnit,
                     (fortio::ListWrite() << "Depths & conductivities in SHARP2_ALT:").str());
  trace_point(1, ZD(1), SIGD(1));
  int LAST = IMINC, PREVLAST = IMINC;
  for (int k = IMINC + 1; k <= NPTS; ++k) {
    if (Z(k) > 0.0 && Z(k) - ZD(n) > kMinDepthIncrease * ZD(n)) {
      ++n;
      ZD(n) = Z(k);
      SIGD(n) = SIGA[static_cast<std::size_t>(n)] = std::clamp(SIG(k), 0.0, kSharpCondMax);
      kept_at.push_back(k);
      trace_point(n, ZD(n), SIGD(n));
      PREVLAST = LAST;
      LAST = k;
    } else {
      Z(k) = SIG(k) = SHARP_FILL;
    }
  }

  // Forward-gradient step; the deepest kept point has no forward neighbour
  // and is dropped.
  if (n > 2) {
    for (int j = 1; j <= n - 1; ++j) {
      const double a = SIGA[static_cast<std::size_t>(j)], b = SIGA[static_cast<std::size_t>(j + 1)];
      SIGD(j) = a + (b - a) / (ZD(j + 1) - ZD(j)) * (ZD(j) - ZD(1));
    }
    n = n - 1;
    LAST = PREVLAST;
  }
  // Smoothing; the mean at n uses entry n + 1, which still holds the
  // conductivity of the dropped point.
  if (n > 3) {
    int NW = 3;
    RAV(SIGD, NW, 1, n, extent);
  }

  // Back into the input positions, at 75 % of the depth.
  for (int j = 1; j <= n; ++j) {
    const int w = kept_at[static_cast<std::size_t>(j - 1)];
    SIG(w) = std::min(SIGD(j), kSharpCondMax);
    Z(w) = kDepthScale * ZD(j);
  }
  for (int k = 1; k <= extent; ++k) {
    SIGD(k) = SIG(k);
    ZD(k) = Z(k);
  }

  // The depth shift that ties this station to the previous one: the linked
  // point's change of input depth minus its change of output depth.  A
  // linked point that the thinning dropped has no output depth (its entry
  // holds SHARP_FILL), and the station keeps the shift as it was.
  if (IMIN1 == IMIN) {
    SHIFT = kShiftDecay * SHIFT;
  } else if (link.ZPREV > 0.0 && link.ZMIND1 > 0.0) {
    const int linked = IMIN1 < IMIN ? IMIN : IMIN1;
    if (linked <= extent && !is_sharp_fill(ZD(linked))) {
      SHIFT = link.DZ0 - (ZD(linked) - link.ZMIND1);
    }
  }
  for (int k = 1; k <= NPTS; ++k) {
    if (!(ZD(k) > 0.0)) continue;
    ZD(k) = ZD(k) + SHIFT;
    if (ZD(k) < kHighestDepth) SIGD(k) = SHARP_FILL;
  }

  for (int k = ISTART; k <= std::min(NPTS, kLinkedPoints); ++k) VALSMISC2(k + kLinkedPoints) = ZD(k);
  NOUT = LAST;
  IMIN1 = IMIN;
}

}  // namespace varn::core
