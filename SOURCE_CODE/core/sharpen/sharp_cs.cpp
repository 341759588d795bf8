#include "core/sharpen/sharp_cs.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "fortio/fortran_format.hpp"
#include "fortio/numbered_output.hpp"
#include "base/vocabulary.hpp"
#include "core/sharpen/sharp_common.hpp"
#include "simplex/smplx.hpp"

namespace varn::core {

namespace {

// A point is kept when it lies more than 14 % deeper than the last kept one:
// closer points cannot be resolved as separate layers by a diffusive
// sounding.  The threshold is the single-precision 0.14.
constexpr double kMinDepthIncrease = static_cast<double>(0.14f);
// The kept depths, which are diffusion depths of apparent conductivities,
// are placed 25 % deeper as the bottoms of the sharpened layers.
constexpr double kLayerDepthScale = 1.25;
// Running maximum of the conductivity used for the tolerances, mS/m: above
// 800 mS/m the tolerance no longer grows with the conductivity.
constexpr double kToleranceCondCap = 800.0;
// Absolute part of the tolerance, mS/m, and its share of the conductivity
// below 1 mS/m.
constexpr double kToleranceFloor = 0.1;
// A tolerance below this (only when every conductivity so far is below
// 0.001 mS/m, a million ohm-metres) would give the point an unbounded weight
// in the misfit row; it is held here.
constexpr double kMinTolerance = 1.0e-4;  // mS/m
// Layer conductivities of a solution are at least this, mS/m.
constexpr double kMinLayerCond = 0.01;
int pivot_limit(const CSharpProgram& lp) { return kCSharpPivotsPerRowAndColumn * (lp.NCON + lp.NVAR); }

double clamp_cond(double v) { return std::clamp(v, 0.0, kSharpCondMax); }

void trace_header() {
  fortio::write_line(kSharpeningTraceUnit, (fortio::ListWrite() << " ").str());
  fortio::write_line(kSharpeningTraceUnit,
                     (fortio::ListWrite() << "Depths & conductivities submitted to BASE_CSHARP:").str());
}

void trace_point(int i, double z, double sig) {
  fortio::write_line(kSharpeningTraceUnit,
                     (fortio::ListWrite() << "I=" << static_cast<std::int32_t>(i) << "  Z=" << z
                                          << "  SIG=" << sig)
                         .str());
}

// Tolerances of the pass: 0.1 mS/m (or 10 % below 1 mS/m) plus PCT % of the
// running maximum of the conductivities.
void set_tolerances(FortranView1<const double> SIGA, double PCT, CSharpProgram& lp) {
  double m = 0.0;
  lp.SIG_SD.assign(static_cast<std::size_t>(lp.n), 0.0);
  for (int k = 1; k <= lp.n; ++k) {
    m = std::min(kToleranceCondCap, std::max(m, SIGA(k)));
    const double sd = std::min(kToleranceFloor, kToleranceFloor * m) + PCT * m / 100.0;
    lp.SIG_SD[static_cast<std::size_t>(k - 1)] = std::max(sd, kMinTolerance);
  }
}

// Row 1: the misfit budget, each point's misfit weighted by its tolerance
// (the weight rounded to single precision).
void set_misfit_row(CSharpProgram& lp) {
  for (int k = 1; k <= lp.n; ++k) {
    const double w =
        static_cast<double>(static_cast<float>(1.0 / lp.SIG_SD[static_cast<std::size_t>(k - 1)]));
    lp.a(1, lp.col_u(k)) = w;
    lp.a(1, lp.col_v(k)) = w;
  }
  lp.RHS[0] = static_cast<double>(lp.n) / kSqrtHalfPi;
}

}  // namespace

double FIJ(double z1, double z2, double R) {
  VARN_EXPECTS(R > 0.0);
  const auto g = [R](double z) {
    if (z > R) return 1.0;
    const double t = z / R;
    return t * (2.0 - t);
  };
  return g(z2) - g(z1);
}

void BASE_CSHARP(FortranView1<const double> ZD, FortranView1<const double> SIGA, int n,
                 int NUM_SPLIT, double PCT, bool whole_tableau, CSharpProgram& lp) {
  VARN_EXPECTS(n >= 2 && NUM_SPLIT >= 0 && ZD(1) > 0.0);
  const int s = NUM_SPLIT;
  if (whole_tableau || lp.n != n || lp.s != s) {
    lp.n = n;
    lp.s = s;
    lp.NCON = s + 2 * n;
    lp.NVAR = 3 * s + 5 * n - 2;
    lp.AMAT.assign(static_cast<std::size_t>(lp.NCON) * static_cast<std::size_t>(lp.NVAR), 0.0);
    lp.RHS.assign(static_cast<std::size_t>(lp.NCON), 0.0);
    lp.CVAL.assign(static_cast<std::size_t>(lp.NVAR), 0.0);

    // The model at point k: the sublayers of 0..ZD(1) and the layers down to
    // ZD(k), each weighted by its share of the sounding of depth ZD(k).
    const double h = ZD(1) / static_cast<double>(s + 1);
    for (int k = 1; k <= n; ++k) {
      const int row = 1 + k;
      for (int j = 1; j <= s + 1; ++j) {
        lp.a(row, lp.col_x(j)) = FIJ(static_cast<double>(j - 1) * h, static_cast<double>(j) * h, ZD(k));
      }
      for (int l = 2; l <= k; ++l) lp.a(row, lp.col_x(s + l)) = FIJ(ZD(l - 1), ZD(l), ZD(k));
      lp.a(row, lp.col_u(k)) = -1.0;
      lp.a(row, lp.col_v(k)) = 1.0;
      lp.RHS[static_cast<std::size_t>(row - 1)] = SIGA(k);
    }
    // Total variation: x_i - x_(i+1) = p_i - q_i.
    for (int i = 1; i <= s + n - 1; ++i) {
      const int row = 1 + n + i;
      lp.a(row, lp.col_x(i)) = 1.0;
      lp.a(row, lp.col_x(i + 1)) = -1.0;
      lp.a(row, lp.col_p(i)) = -1.0;
      lp.a(row, lp.col_q(i)) = 1.0;
      lp.CVAL[static_cast<std::size_t>(lp.col_p(i) - 1)] = -1.0;
      lp.CVAL[static_cast<std::size_t>(lp.col_q(i) - 1)] = -1.0;
    }
    lp.CVAL[static_cast<std::size_t>(lp.col_x(1) - 1)] = -1.0;
  }
  set_tolerances(SIGA, PCT, lp);
  set_misfit_row(lp);
}

namespace {

// The stages of SHARP_CS on one profile (Z and SIG are the caller's arrays).
class CSharpening {
 public:
  CSharpening(FortranView1<double> Z, FortranView1<double> SIG, int NPTS, int NUM_SPLIT)
      : Z_(Z), SIG_(SIG), NPTS_(NPTS), s_(NUM_SPLIT),
        dz_(static_cast<std::size_t>(NPTS) + 1, 0.0) {}

  // The first point, the depth rescaling and the shift that
  // keeps the shallowest point at its depth.  False when no depth from
  // ISTART on is non-negative.
  bool prepare(int ISTART);
  // Selection: the kept points into ZD and SIGA (and SIGD); returns
  // their number.
  int select(FortranView1<double> ZD, FortranView1<double> SIGD, FortranView1<double> SIGA);
  // Whether the kept points, the sublayers above them and the trailer fit
  // `extent` entries.  A profile that fits only without its dropped points,
  // which carry no layer, is compacted to its kept points; `kept_from` then
  // says where each came from.
  bool fits(int extent, std::vector<int>& kept_from);
  // The passes of the program; returns the solver's last status and sets
  // `passes` and the layer conductivities in SIGD(1..n+s).
  int solve(int n, FortranView1<double> ZD, FortranView1<double> SIGD,
            FortranView1<const double> SIGA, int& passes, int& NCSFAIL);
  // The result written back into the input profile and
  // copied out with the trailer.
  int write_back(int n, int status, int passes, FortranView1<double> ZD,
                 FortranView1<double> SIGD);

 private:
  FortranView1<double> Z_, SIG_;
  int NPTS_, s_;
  int i0_ = 0;
  std::vector<double> dz_;
  std::vector<int> kept_at_;  // input position of each kept point
};

bool CSharpening::prepare(int ISTART) {
  int i0 = ISTART;
  while (i0 <= NPTS_ && Z_(i0) < 0.0) ++i0;
  if (i0 > NPTS_) return false;

  // The shallowest point among the first three quarters of the profile.
  int imin = i0;
  double zmin = Z_(i0);
  const int last = i0 + (3 * (NPTS_ - i0) + 3) / 4;
  for (int k = i0; k <= last; ++k) {
    if (Z_(k) <= zmin && !is_sharp_fill(Z_(k))) {
      zmin = Z_(k);
      imin = k;
    }
  }

  // Depth rescaling: below a conductivity increase the layer between two
  // points is thinner by the square root of the contrast (diffusion depth
  // scales with 1/sqrt(sigma)); the depths are then summed again.
  std::vector<int> rescaled;
  int p = i0;
  for (int k = i0 + 1; k <= NPTS_; ++k) {
    if (!(Z_(k) > 0.0)) continue;
    const auto kk = static_cast<std::size_t>(k);
    dz_[kk] = SIG_(k) > SIG_(p) ? Z_(k) - Z_(p) * std::sqrt(SIG_(p) / SIG_(k)) : Z_(k) - Z_(p);
    rescaled.push_back(k);
    p = k;
  }
  p = i0;
  for (const int k : rescaled) {
    Z_(k) = dz_[static_cast<std::size_t>(k)] + Z_(p);
    p = k;
  }

  // A profile whose depths first decrease is shifted so that its shallowest
  // point keeps its depth; points shifted above the surface are dropped.
  if (imin > i0) {
    const double shift = Z_(imin) - zmin;
    for (int k = i0; k <= NPTS_; ++k) {
      if (!(Z_(k) > 0.0)) continue;
      Z_(k) = Z_(k) - shift;
      if (Z_(k) < 0.0) Z_(k) = SIG_(k) = SHARP_FILL;
    }
    const int stop = std::min(imin + 1, NPTS_);
    while (i0 < stop && Z_(i0) <= 0.0) ++i0;
  }
  i0_ = i0;
  return true;
}

int CSharpening::select(FortranView1<double> ZD, FortranView1<double> SIGD,
                        FortranView1<double> SIGA) {
  int n = 1;
  ZD(1) = Z_(i0_);
  SIGA(1) = SIGD(1) = clamp_cond(SIG_(i0_));
  kept_at_.assign(1, i0_);
  trace_header();
  trace_point(1, ZD(1), SIGD(1));
  for (int k = i0_ + 1; k <= NPTS_; ++k) {
    if (Z_(k) <= 0.0 || Z_(k) - ZD(n) <= kMinDepthIncrease * ZD(n)) {
      Z_(k) = SIG_(k) = SHARP_FILL;
      continue;
    }
    ++n;
    ZD(n) = Z_(k);
    SIGA(n) = SIGD(n) = clamp_cond(SIG_(k));
    kept_at_.push_back(k);
    trace_point(n, ZD(n), SIGD(n));
  }
  return n;
}

bool CSharpening::fits(int extent, std::vector<int>& kept_from) {
  const auto entries = [this](std::size_t points) { return static_cast<std::int64_t>(points) + s_ + 1; };
  if (entries(static_cast<std::size_t>(NPTS_)) <= extent) return true;
  if (entries(kept_at_.size()) > extent) return false;
  // The kept points move up into places 1..n, in order (each moves up or
  // stays, so the copy runs forwards); the places after them are emptied.
  kept_from = kept_at_;
  const int n = static_cast<int>(kept_at_.size());
  for (int l = 1; l <= n; ++l) {
    const int from = kept_at_[static_cast<std::size_t>(l - 1)];
    Z_(l) = Z_(from);
    SIG_(l) = SIG_(from);
    kept_at_[static_cast<std::size_t>(l - 1)] = l;
  }
  for (int k = n + 1; k <= NPTS_; ++k) Z_(k) = SIG_(k) = SHARP_FILL;
  NPTS_ = n;
  i0_ = 1;  // the first kept point is the first point used
  return true;
}

int CSharpening::solve(int n, FortranView1<double> ZD, FortranView1<double> SIGD,
                       FortranView1<const double> SIGA, int& passes, int& NCSFAIL) {
  CSharpProgram lp;
  std::vector<double> XSOL, BI;
  std::vector<int> IBASIS;
  int ISTAT = 0;
  for (int pass = 1;; ++pass) {
    const double PCT = 0.5 + 0.5 * pass;
    BASE_CSHARP(ZD, SIGA, n, s_, PCT, pass == 1, lp);
    // Every pass starts from the logical basis.
    XSOL.assign(static_cast<std::size_t>(lp.NVAR) + 1, 0.0);
    BI.assign(static_cast<std::size_t>(lp.NCON) * static_cast<std::size_t>(lp.NCON), 0.0);
    IBASIS.assign(static_cast<std::size_t>(lp.NCON), 0);
    ISTAT = 0;
    double ZOBJ = 0.0, RELERR = 1.0e-4;
    int NITER = 0;
    simplex::SMPLX({lp.AMAT.data(), lp.NCON, lp.NVAR}, {lp.RHS.data(), lp.NCON},
                   {lp.CVAL.data(), lp.NVAR}, lp.NCON, lp.NCON, lp.NVAR, ISTAT,
                   {IBASIS.data(), lp.NCON}, {XSOL.data(), lp.NVAR + 1}, ZOBJ, NITER, pivot_limit(lp),
                   1, 0, {BI.data(), lp.NCON, lp.NCON}, RELERR);
    passes = pass;
    if (pass >= kMaxCSharpPasses) {
      // The budget has grown as far as it may: the station counts as failed
      // even when this last pass found a solution.
      count_station(NCSFAIL);
      break;
    }
    // Any other status is a failed pass and the budget is loosened.  The
    // programs are feasible or not but never unbounded (the objective is at
    // most 0), so status 4 here means an infeasible program whose phase-2
    // step found no limiting row, not an unbounded one.
    if (ISTAT == simplex::kSolved) break;
  }
  for (int j = 1; j <= n + s_; ++j) {
    SIGD(j) = ISTAT != simplex::kSolved ? static_cast<double>(SHARP_FILL)
                                        : std::max(XSOL[static_cast<std::size_t>(j - 1)], kMinLayerCond);
  }
  return ISTAT;
}

int CSharpening::write_back(int n, int status, int passes, FortranView1<double> ZD,
                            FortranView1<double> SIGD) {
  // Each kept point carries the conductivity of the layer that ends at it.
  for (int l = 1; l <= n; ++l) {
    const int w = kept_at_[static_cast<std::size_t>(l - 1)];
    SIG_(w) = std::min(SIGD(s_ + l), kSharpCondMax);
    Z_(w) = ZD(l);
  }
  // The sublayers go on top.
  if (s_ > 0) {
    for (int k = NPTS_; k >= 1; --k) {
      Z_(k + s_) = Z_(k);
      SIG_(k + s_) = SIG_(k);
    }
    for (int l = 1; l <= s_; ++l) {
      SIG_(l) = std::min(SIGD(l), kSharpCondMax);
      Z_(l) = static_cast<double>(l) * ZD(1) / static_cast<double>(s_ + 1);
    }
  }
  const int extent = std::min(Z_.extent(), ZD.extent());
  for (int k = 1; k <= extent; ++k) {
    SIGD(k) = SIG_(k);
    ZD(k) = Z_(k);
  }
  const int trailer = NPTS_ + s_ + 1;
  SIGD(trailer) = static_cast<double>(i0_);
  ZD(trailer) = static_cast<double>(passes);
  if (status != simplex::kSolved) {
    for (int k = 1; k <= NPTS_ + 1; ++k) SIGD(k) = ZD(k) = SHARP_FILL;
  }
  return NPTS_ + s_;
}

}  // namespace

CSharpLayout SHARP_CS(FortranView1<double> Z, FortranView1<double> SIG, int ISTART, int NPTS,
                      FortranView1<double> ZD, FortranView1<double> SIGD, int& NOUT, int NUM_SPLIT,
                      int& NCSFAIL) {
  const int extent = std::min({Z.extent(), SIG.extent(), ZD.extent(), SIGD.extent()});
  VARN_EXPECTS(ISTART >= 1);
  std::vector<double> siga_store(static_cast<std::size_t>(extent), SHARP_FILL);
  FortranView1<double> SIGA(siga_store.data(), extent);
  ZD.fill(SHARP_FILL);
  SIGD.fill(SHARP_FILL);
  NOUT = 0;
  CSharpLayout layout;
  // Decided by value: NUM_SPLIT and NPTS come from the caller.
  if (NUM_SPLIT < 0 || NPTS > extent) {
    layout.fits = false;
    return layout;
  }

  CSharpening cs(Z, SIG, NPTS, NUM_SPLIT);
  if (!cs.prepare(ISTART)) return layout;
  const int n = cs.select(ZD, SIGD, SIGA);
  NOUT = 1;
  // The layer weights need a first kept depth below the surface; with fewer
  // than two points there is nothing to sharpen.
  if (n < 2 || !(ZD(1) > 0.0)) {
    for (int k = 2; k <= extent; ++k) ZD(k) = SIGD(k) = SHARP_FILL;
    return layout;
  }
  if (!cs.fits(extent, layout.kept_from)) {
    NOUT = 0;
    ZD.fill(SHARP_FILL);
    SIGD.fill(SHARP_FILL);
    layout.fits = false;
    return layout;
  }

  for (int k = 1; k <= n; ++k) ZD(k) = kLayerDepthScale * ZD(k);
  int passes = 0;
  const int status = cs.solve(n, ZD, SIGD, SIGA, passes, NCSFAIL);
  NOUT = cs.write_back(n, status, passes, ZD, SIGD);
  return layout;
}

}  // namespace varn::core
