#include "core/sharpen/sharp2_alt.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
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

// Where the profile starts: IMINC the first point with a usable depth and
// conductivity, IMIN the shallowest point of the first half of the profile
// and MINZ its depth, which the rescaled profile keeps.
struct ProfileStart {
  int IMINC = 0, IMIN = 0;
  double MINZ = 0.0;
};

// Stage 1: the start of the profile; nothing when no usable point comes
// before the last point.  Without a positive conductivity at IMINC the first
// point stands in for the shallowest.
std::optional<ProfileStart> profile_start(FortranView1<const double> Z,
                                          FortranView1<const double> SIG, int ISTART, int NPTS) {
  ProfileStart s;
  s.IMINC = ISTART;
  while (s.IMINC <= NPTS && !(SIG(s.IMINC) >= 0.0 && Z(s.IMINC) >= 0.0)) ++s.IMINC;
  if (s.IMINC >= NPTS) return std::nullopt;

  s.IMIN = s.IMINC;
  s.MINZ = Z(s.IMINC);
  if (SIG(s.IMINC) > 0.0) {
    double zmin = kDeepest;
    const int last = std::min(s.IMINC + (NPTS - s.IMINC + 1) / 2, NPTS);
    for (int k = s.IMINC; k <= last; ++k) {
      if (Z(k) <= zmin && !is_sharp_fill(Z(k))) {
        zmin = Z(k);
        s.IMIN = k;
      }
    }
    s.MINZ = Z(s.IMIN);
  }
  return s;
}

// The link of this station's depths to the previous station's.
struct Link {
  double ZPREV = SHARP_FILL;  // previous station's input depth of the linked point
  double DZ0 = 0.0;           // this station's input depth minus ZPREV
  double ZMIND1 = SHARP_FILL; // previous station's output depth of that point
};

// Stage 2: the link through the later of the two stations' shallowest
// points (input position max(IMIN, IMIN1)), read from the table the previous
// station left; none when both are the same point or the table holds no
// depth there.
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

// Stage 3: the link table starts afresh with this station's input depths of
// its first points.
void remember_input_depths(FortranView1<const double> Z, int ISTART, int NPTS,
                           FortranView1<double> VALSMISC2) {
  VALSMISC2.fill(SHARP_FILL);
  for (int k = ISTART; k <= std::min(NPTS, kLinkedPoints); ++k) VALSMISC2(k) = Z(k);
}

// Stage 4: depth rescaling with the conductivity contrast (diffusion depth
// scales with 1/sqrt(sigma)), then the shift that keeps IMIN at its depth.
// Only points with a positive depth and conductivity take part.
void rescale_depths(FortranView1<double> Z, FortranView1<const double> SIG, const ProfileStart& s,
                    int NPTS, int extent) {
  std::vector<double> DZ(static_cast<std::size_t>(extent) + 1, 0.0);
  std::vector<int> KCHECK(static_cast<std::size_t>(extent) + 1, 0);
  KCHECK[static_cast<std::size_t>(s.IMINC)] = 1;
  int p = s.IMINC;
  for (int k = s.IMINC + 1; k <= NPTS; ++k) {
    if (!(Z(k) > 0.0 && SIG(k) > 0.0)) continue;
    DZ[static_cast<std::size_t>(k)] = Z(k) - Z(p) * std::sqrt(SIG(p) / SIG(k));
    KCHECK[static_cast<std::size_t>(k)] = 1;
    p = k;
  }
  p = s.IMINC;
  for (int k = s.IMINC + 1; k <= NPTS; ++k) {
    if (KCHECK[static_cast<std::size_t>(k)] != 1) continue;
    Z(k) = Z(p) + DZ[static_cast<std::size_t>(k)];
    p = k;
  }
  const double DEL = Z(s.IMIN) - s.MINZ;
  for (int k = s.IMINC; k <= NPTS; ++k) {
    if (KCHECK[static_cast<std::size_t>(k)] == 1) Z(k) = Z(k) - DEL;
  }
}

// The points the thinning keeps: their conductivities (SIGA(1..n), capped),
// their input positions, and the input positions of the last kept point and
// of the one before it.
struct KeptPoints {
  std::vector<double> SIGA;
  std::vector<int> kept_at;
  int n = 0;
  int LAST = 0, PREVLAST = 0;
};

// Stage 5: thinning.  The kept points go into ZD, SIGD (1..n) and to the
// trace; every other point after IMINC becomes SHARP_FILL in Z and SIG.
KeptPoints thin(FortranView1<double> Z, FortranView1<double> SIG, int IMINC, int NPTS,
                FortranView1<double> ZD, FortranView1<double> SIGD, int extent) {
  KeptPoints kept;
  kept.SIGA.assign(static_cast<std::size_t>(extent) + 1, SHARP_FILL);
  kept.kept_at.assign(1, IMINC);
  int n = 1;
  ZD(1) = Z(IMINC);
  SIGD(1) = kept.SIGA[1] = std::clamp(SIG(IMINC), 0.0, kSharpCondMax);
  fortio::write_line(kSharpeningTraceUnit, (fortio::ListWrite() << " ").str());
  fortio::write_line(kSharpeningTraceUnit,
                     (fortio::ListWrite() << "Depths & conductivities in SHARP2_ALT:").str());
  trace_point(1, ZD(1), SIGD(1));
  kept.LAST = kept.PREVLAST = IMINC;
  for (int k = IMINC + 1; k <= NPTS; ++k) {
    if (Z(k) > 0.0 && Z(k) - ZD(n) > kMinDepthIncrease * ZD(n)) {
      ++n;
      ZD(n) = Z(k);
      SIGD(n) = kept.SIGA[static_cast<std::size_t>(n)] = std::clamp(SIG(k), 0.0, kSharpCondMax);
      kept.kept_at.push_back(k);
      trace_point(n, ZD(n), SIGD(n));
      kept.PREVLAST = kept.LAST;
      kept.LAST = k;
    } else {
      Z(k) = SIG(k) = SHARP_FILL;
    }
  }
  kept.n = n;
  return kept;
}

// Stage 6: with more than two kept points, each conductivity moves along its
// forward depth gradient; the deepest kept point has no forward neighbour
// and is dropped.
void forward_gradient_step(KeptPoints& kept, FortranView1<const double> ZD,
                           FortranView1<double> SIGD) {
  if (kept.n <= 2) return;
  for (int j = 1; j <= kept.n - 1; ++j) {
    const double a = kept.SIGA[static_cast<std::size_t>(j)],
                 b = kept.SIGA[static_cast<std::size_t>(j + 1)];
    SIGD(j) = a + (b - a) / (ZD(j + 1) - ZD(j)) * (ZD(j) - ZD(1));
  }
  kept.n = kept.n - 1;
  kept.LAST = kept.PREVLAST;
}

// Stage 7: a three-point running mean over more than three points; the mean
// at n uses entry n + 1, which still holds the conductivity of the dropped
// point.
void smooth(const KeptPoints& kept, FortranView1<double> SIGD, int extent) {
  if (kept.n <= 3) return;
  int NW = 3;
  RAV(SIGD, NW, 1, kept.n, extent);
}

// Stage 8: the kept points back into their input positions, at 75 % of the
// depth, and the whole profile copied out.
void write_back(const KeptPoints& kept, FortranView1<double> Z, FortranView1<double> SIG,
                FortranView1<double> ZD, FortranView1<double> SIGD, int extent) {
  for (int j = 1; j <= kept.n; ++j) {
    const int w = kept.kept_at[static_cast<std::size_t>(j - 1)];
    SIG(w) = std::min(SIGD(j), kSharpCondMax);
    Z(w) = kDepthScale * ZD(j);
  }
  for (int k = 1; k <= extent; ++k) {
    SIGD(k) = SIG(k);
    ZD(k) = Z(k);
  }
}

// Stage 9: the depth shift that ties this station to the previous one (the
// linked point's change of input depth minus its change of output depth),
// added to every point with a positive depth; a point it lifts more than a
// metre above the surface is dropped.  A station with the same shallowest
// point as the previous one lets the shift fade.  A linked point that the
// thinning dropped has no output depth (its entry holds SHARP_FILL), and
// the station keeps the shift as it was.
void carry_shift(const Link& link, int IMIN, int IMIN1, int NPTS, FortranView1<double> ZD,
                 FortranView1<double> SIGD, int extent, double& SHIFT) {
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
}

// Stage 10: this station's output depths of its first points, for the next
// station's link.
void remember_output_depths(FortranView1<const double> ZD, int ISTART, int NPTS,
                            FortranView1<double> VALSMISC2) {
  for (int k = ISTART; k <= std::min(NPTS, kLinkedPoints); ++k) VALSMISC2(k + kLinkedPoints) = ZD(k);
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
                FortranView1<double> ZD, FortranView1<double> SIGD, int& NOUT, int& IMIN1,
                FortranView1<double> VALSMISC2, double& SHIFT) {
  const int extent = std::min({Z.extent(), SIG.extent(), ZD.extent(), SIGD.extent()});
  VARN_EXPECTS(ISTART >= 1 && NPTS <= extent && VALSMISC2.extent() == kLinkTableSize);
  ZD.fill(SHARP_FILL);
  SIGD.fill(SHARP_FILL);
  NOUT = 0;

  const std::optional<ProfileStart> start = profile_start(Z, SIG, ISTART, NPTS);
  if (!start) return;
  const Link link = link_to_previous(Z, start->IMIN, IMIN1, VALSMISC2);
  remember_input_depths(Z, ISTART, NPTS, VALSMISC2);
  rescale_depths(Z, SIG, *start, NPTS, extent);
  KeptPoints kept = thin(Z, SIG, start->IMINC, NPTS, ZD, SIGD, extent);
  forward_gradient_step(kept, ZD, SIGD);
  smooth(kept, SIGD, extent);
  write_back(kept, Z, SIG, ZD, SIGD, extent);
  carry_shift(link, start->IMIN, IMIN1, NPTS, ZD, SIGD, extent, SHIFT);
  remember_output_depths(ZD, ISTART, NPTS, VALSMISC2);
  NOUT = kept.LAST;
  IMIN1 = start->IMIN;
}

}  // namespace varn::core
