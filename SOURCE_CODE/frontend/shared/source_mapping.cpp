// Source mapping: preparation of the line before the processing call, and
// the restoration and the ".SRC" / ".2DC" files after it.
#include "frontend/shared/source_mapping.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <utility>

#include "base/rspln.hpp"
#include "fortio/fortran_format.hpp"
#include "fortio/numbered_output.hpp"
#include "frontend/shared/console.hpp"
#include "frontend/shared/line_plan.hpp"
#include "frontend/shared/run_files.hpp"
#include "frontend/shared/source_depth.hpp"
#include "frontend/shared/trim.hpp"

namespace varn::frontend {
namespace {

using fortio::ListWrite;

constexpr int kUnitSources = 11;  // ".SRC"
constexpr int kUnitSection = 12;  // ".2DC"
constexpr int kUnitDumpIn = 91;
constexpr int kUnitDumpOut = 92;

// Starting extremes of the per-channel reduction of the Hilbert data.
constexpr float kNoMin = 1.0e10f;
constexpr float kNoMax = -1.0e10f;

// A sounding point belongs to a channel when its time lies within 0.1 % of
// the channel's time: the soundings' times come back from the depth
// conversion through log10 and back, not bit for bit.
constexpr float kTimeMatch = 0.001f;

// Depth range of the section, m from the surface: deeper sources are listed
// in ".SRC" but have no cell.
constexpr double kSectionDepth = 2500.0;  // m

// One record per station: its Z channels (or the values handed to the core).
void dump_stations(int unit, const LineData& L) {
  for (int i = 1; i <= stations(L); ++i) {
    ListWrite w;
    for (int k = 1; k <= channels(L.NCHNLZ(i)); ++k) w << L.VZ_DATA(i, k);
    fortio::write_line(unit, w.str());
  }
}

void write_debug_lines(const LineData& L, const SourceMappingData& sm) {
  say(ListWrite() << ">>>debug>>>      NULL          :" << static_cast<std::int32_t>(NULL_VALUE));
  say(ListWrite() << ">>>debug>>> Real(NULL)         :" << NULL_REAL);
  say(ListWrite() << ">>>debug>>> RxE1               :" << L.RXX(1));
  say(ListWrite() << ">>>debug>>> RxN1               :" << L.RXY(1));
  say(ListWrite() << ">>>debug>>> DeltaX (RxE2-RxE1) :" << sm.DELTAX);
  say(ListWrite() << ">>>debug>>> DeltaY (RxN2-RxN1) :" << sm.DELTAY);
  say(ListWrite() << ">>>debug>>> TxE                :" << sm.TXE);
  say(ListWrite() << ">>>debug>>> TxN                :" << sm.TXN);
  say(ListWrite() << ">>>debug>>> LOOP_DIR           :" << static_cast<std::int32_t>(sm.LOOP_DIR));
  say(">>>debug>>> ...........into   Hilbert");
}

// The Hilbert data of a channel change sign across the loop: reduce them so
// that on the near side of the loop centre the largest value, and beyond it
// the smallest value, is 0.  Then hand them to the core in place of Z and
// keep Z for the restoration.
void reduce_and_exchange(LineData& L, SourceMappingData& sm) {
  FortranArray1<float, MAX_CHANNELS> HDMIN, HDMAX;
  HDMIN.fill(kNoMin);
  HDMAX.fill(kNoMax);
  auto beyond_centre = [&](int i) {
    return sm.LINEDIR_SRC == 1 ? L.RXX(i) > sm.TXE : L.RXY(i) > sm.TXN;
  };
  for (int i = 1; i <= stations(L); ++i) {
    for (int k = 1; k <= channels(L.NCHNLZ(i)); ++k) {
      if (beyond_centre(i)) {
        HDMIN(k) = std::min(HDMIN(k), sm.HDATA(i, k));
      } else {
        HDMAX(k) = std::max(HDMAX(k), sm.HDATA(i, k));
      }
    }
  }
  for (int i = 1; i <= stations(L); ++i) {
    const bool beyond = beyond_centre(i);
    for (int k = 1; k <= channels(L.NCHNLZ(i)); ++k) {
      const float reduced = sm.HDATA(i, k) - (beyond ? HDMIN(k) : HDMAX(k));
      sm.VXD_STORE(i, k) = reduced;
      sm.HDATA(i, k) = L.VZ_DATA(i, k);
      L.VZ_DATA(i, k) = reduced;
    }
  }
}

// Nearest integer of a real, halves away from zero, when it fits a 32-bit
// count; none for values that are not numbers or lie beyond that range.
bool nearest_count(double v, long long& n) {
  if (!(std::fabs(v) < static_cast<double>(INT_MAX))) return false;
  n = std::llround(v);
  return true;
}

// Cell size of the section: half the median station spacing (of an even
// number of spacings the smaller middle one), so that every station falls in
// a cell of its own.
double cell_size(const LineData& L, int LINEDIR_SRC) {
  const int n = stations(L) - 1;  // spacings
  if (n < 1) return 0.0;
  FortranArray1<float, MAX_STATIONS> X;
  FortranArray1<int, MAX_STATIONS> IX;
  for (int i = 1; i <= n; ++i) {
    X(i) = std::fabs(L.COORDEN(i + 1, LINEDIR_SRC) - L.COORDEN(i, LINEDIR_SRC));
  }
  ISORT(n, FortranView1<const float>(X.data(), n), FortranView1<int>(IX.data(), n));
  const int m = n / 2 + 1;
  return 0.5 * static_cast<double>(X(IX(m)));
}

// First sounding point of station i whose time is the channel time T.
int matching_point(const LineData& L, int i, float T) {
  for (int l = 1; l <= channels(L.NTOT_OUT(i)); ++l) {
    if (std::fabs(L.TIM_OUT(i, l) / T - 1.0f) < kTimeMatch) return l;
  }
  return 0;
}

// Peaks, depths and the section of every channel.
struct PeakTables {
  PeakArray X_TOT_MAX, SDEPTH;
  FortranArray1<int, MAX_CHANNELS> NPEAK;
  // Spline of one channel's conductivity along the line.
  FortranArray1<float, MAX_STATIONS> X, CONDY;
  FortranArray2<float, 3, MAX_STATIONS> Q, F;
};

}  // namespace

void source_mapping_direction(const LineData& L, SourceMappingData& sm) {
  sm.TXE = 0.25f * (L.TXX(1, 1) + L.TXX(1, 2) + L.TXX(1, 3) + L.TXX(1, 4));
  sm.TXN = 0.25f * (L.TXY(1, 1) + L.TXY(1, 2) + L.TXY(1, 3) + L.TXY(1, 4));
  // A line of one station has no second receiver: no step.
  sm.DELTAX = L.NSTN >= 2 ? L.RXX(2) - L.RXX(1) : 0.0f;
  sm.DELTAY = L.NSTN >= 2 ? L.RXY(2) - L.RXY(1) : 0.0f;
  if (std::fabs(sm.DELTAX) > std::fabs(sm.DELTAY)) {
    sm.LINEDIR_SRC = 1;
    sm.LOOP_DIR = sm.DELTAX >= 0.0f ? -1 : 1;
  } else {
    sm.LINEDIR_SRC = 2;
    sm.LOOP_DIR = sm.DELTAY >= 0.0f ? -1 : 1;
  }
}

void prepare_source_mapping(LineData& L, const LinePlan& plan, SourceMappingData& sm) {
  const bool debug = plan.source_mapping_dumps;
  source_mapping_direction(L, sm);
  if (debug) {
    write_debug_lines(L, sm);
    open_result_unit(kUnitDumpIn, kDumpInFile);
    dump_stations(kUnitDumpIn, L);
    fortio::close_unit(kUnitDumpIn);
  }

  int NFILT = kHilbertFilterLength;
  int IERR = 0;
  HILBERT(NFILT, L.NSTN, L.NCHNLZ, L.VZ_DATA, sm.LOOP_DIR, NULL_REAL, sm.HDATA, IERR);
  if (debug) {
    say(">>>debug>>> ...........out of Hilbert");
    say_blank();
  }
  if (IERR != 0) {
    say(ListWrite() << ">>>>>ERROR : Hilbert subroutine; IERR = " << static_cast<std::int32_t>(IERR));
    pause();
    stop();
  }

  reduce_and_exchange(L, sm);
  if (debug) {
    open_result_unit(kUnitDumpOut, kDumpOutFile);
    fortio::write_line(kUnitDumpOut,
                       (ListWrite() << "LOOP_DIR=" << static_cast<std::int32_t>(sm.LOOP_DIR)).str());
    dump_stations(kUnitDumpOut, L);
    fortio::close_unit(kUnitDumpOut);
  }
  // The core knows one source-mapping mode.
  L.par.IMODE = 12;
}

std::unique_ptr<SourceGrid> SourceGrid::build(double DCELL, double XFIRST, double XLAST) {
  if (!(DCELL > 0.0) || !std::isfinite(DCELL)) return nullptr;
  // From the smaller end to the larger, whichever station the file lists
  // first (an end that is not a number leaves no grid below).
  double XSTART = XFIRST, XEND = XLAST;
  if (XLAST < XFIRST) std::swap(XSTART, XEND);
  long long along = 0, depth = 0;
  if (!nearest_count(std::fabs(XEND - XSTART) / DCELL, along)) return nullptr;
  if (!nearest_count(kSectionDepth / DCELL, depth)) return nullptr;
  if (along + 1 > INT_MAX || depth + 1 > INT_MAX) return nullptr;
  std::unique_ptr<SourceGrid> grid(new SourceGrid());
  grid->DCELL_ = DCELL;
  grid->XSTART_ = XSTART;
  grid->NALONG_ = static_cast<int>(along + 1);
  grid->NDEPTH_ = static_cast<int>(depth + 1);
  return grid;
}

bool SourceGrid::add(float x, float depth, float CONDY, float T) {
  long long a = 0, d = 0;
  if (!nearest_count((static_cast<double>(x) - XSTART_) / DCELL_, a)) return false;
  if (!nearest_count(std::fabs(static_cast<double>(depth)) / DCELL_, d)) return false;
  if (a < 0 || a >= NALONG_ || d < 0 || d >= NDEPTH_) return false;
  Cell& cell = cells_[a + d * NALONG_ + 1];
  cell.CELL += CONDY;
  cell.DELAY += T;
  cell.NSOURCE += 1;
  return true;
}

void SourceGrid::write(int unit, int LINEDIR_SRC, float cross) const {
  for (const auto& [c, cell] : cells_) {
    const long long a = (c - 1) % NALONG_;
    const long long d = (c - 1) / NALONG_;
    const float along = static_cast<float>(XSTART_ + static_cast<double>(a) * DCELL_);
    const float EAST = LINEDIR_SRC == 1 ? along : cross;
    const float NORTH = LINEDIR_SRC == 1 ? cross : along;
    // Depths are written negative downwards; the top row is a negative zero.
    const float DEPTH = static_cast<float>((0.0 - DCELL_) * static_cast<double>(d));
    const float TIME = cell.DELAY / static_cast<float>(cell.NSOURCE);
    fortio::write_line(unit, (ListWrite() << EAST << NORTH << DEPTH << cell.CELL
                                          << static_cast<std::int32_t>(cell.NSOURCE) << TIME)
                                 .str());
  }
}

void write_source_mapping(LineData& L, SourceMappingData& sm, std::string_view USERFILENAMEOUT) {
  const std::vector<std::string> names = source_mapping_names(USERFILENAMEOUT);
  open_result_unit(kUnitSources, names[0]);
  open_result_unit(kUnitSection, names[1]);
  fortio::write_line(kUnitSources, (ListWrite() << " ACTIVE LINE DEPTH CONDY TIME").str());
  fortio::write_line(kUnitSection, (ListWrite() << " EAST NORTH DEPTH CONDY NSOURCE TIME").str());

  const int nstn = stations(L);
  const int along = sm.LINEDIR_SRC;
  const int other = along == 1 ? 2 : 1;

  // The Z data back where they were read, the data the core fitted beside
  // them (over the channel counts as the call returned them).
  int NCHMAX = 0;
  for (int i = 1; i <= nstn; ++i) {
    for (int k = 1; k <= channels(L.NCHNLZ(i)); ++k) {
      const float handed = sm.VXD_STORE(i, k);
      L.VZ_DATA(i, k) = sm.HDATA(i, k);
      sm.HDATA(i, k) = handed;
    }
    NCHMAX = std::max(NCHMAX, L.NCHNLZ(i));
  }
  NCHMAX = std::min(NCHMAX, MAX_CHANNELS);

  auto t = std::make_unique<PeakTables>();
  FIND_TOT_MAX(along, nstn, NCHMAX, L.COORDEN, L.VZ_DATA, sm.HDATA, t->X_TOT_MAX, t->SDEPTH,
               t->NPEAK);

  // Repeat readings at one position, or positions that are not numbers,
  // leave no usable cell size: the peaks are still listed, the section stays
  // empty.
  const double XFIRST = nstn >= 1 ? static_cast<double>(L.COORDEN(1, along)) : 0.0;
  const double XLAST = nstn >= 1 ? static_cast<double>(L.COORDEN(nstn, along)) : 0.0;
  const std::unique_ptr<SourceGrid> grid = SourceGrid::build(cell_size(L, along), XFIRST, XLAST);
  const float cross = nstn >= 1 ? L.COORDEN(1, other) : 0.0f;

  for (int k = 1; k <= NCHMAX; ++k) {
    const float T = L.TIMES_INVARN(k);  // as the core saw it, with the half-ramp shift
    if (T == 0.0f) continue;            // no sounding point can be matched to it
    // Conductivity of the soundings along the line at this channel's time.
    int N = 0;
    for (int i = 1; i <= nstn; ++i) {
      const int l = matching_point(L, i, T);
      if (l == 0) continue;
      if (!(std::fabs(L.VZ_DATA(i, k)) >= L.par.CUTOFF && std::fabs(sm.HDATA(i, k)) >= L.par.CUTOFF)) {
        continue;
      }
      ++N;
      t->X(N) = L.COORDEN(i, along);
      t->CONDY(N) = L.COND_OUT(i, l);
    }
    if (N < 2 || t->NPEAK(k) < 1) continue;
    const FortranView1<const float> X(t->X.data(), N), CONDY(t->CONDY.data(), N);
    core::RSPLN(1, N, X, CONDY, t->Q.view(), t->F.view());

    for (int p = 1; p <= t->NPEAK(k); ++p) {
      const float x = t->X_TOT_MAX(k, p);
      const float CONDY_12 =
          core::RSPLE(1, N, X, CONDY, FortranView2<const float>(t->Q.data(), 3, MAX_STATIONS), x);
      const float DEPTH_12 = t->SDEPTH(k, p);
      if (!(DEPTH_12 > 0.0f && CONDY_12 > 0.0f)) continue;
      fortio::write_line(kUnitSources,
                         (ListWrite() << x << cross << DEPTH_12 << CONDY_12 << T).str());
      if (grid) grid->add(x, DEPTH_12, CONDY_12, T);
    }
  }
  if (grid) grid->write(kUnitSection, along, cross);
  // Complete: on disk now, or the failure is known before the run goes on.
  fortio::close_unit(kUnitSources);
  fortio::close_unit(kUnitSection);
}

}  // namespace varn::frontend
