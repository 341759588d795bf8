// OUTPUTDATA: the main, column, flat and array-channel files of one survey
// line.
//
// The routine runs as a flat sequence of stages, in this order, because the
// later files read what the earlier stages converted in place:
//   general header of the main file -> depths to elevations (DEPTHRL 1) ->
//   no-solution test -> half-ramp time shift taken back -> column file (which
//   prepares C-sharpened profiles in place) -> main file body -> flat file ->
//   array-channel file -> the files closed -> console summary.
//
// The files are checked numbered outputs: a record or a close that does not
// reach its file throws fortio::OutputError out of OUTPUTDATA, and the run
// stops before anything reports the line as written.
#include "frontend/shared/outputdata.hpp"

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <optional>
#include <vector>

#include "base/constants.hpp"
#include "fortio/fortran_format.hpp"
#include "fortio/numbered_output.hpp"
#include "frontend/shared/console.hpp"

namespace varn::frontend {
namespace {

using fortio::ListWrite;
using fortio::Record;

constexpr int kUnitConsole = 6;
constexpr int kUnitColumn = 20;  // ".CDI"
constexpr int kUnitMain = 21;
constexpr int kUnitFlat = 22;    // ".FLA"
constexpr int kUnitArray = 23;   // ".ARR"

// The station header "Line _<stem>_nnnnn" is held in a text of this length.
constexpr std::size_t kLinenameLen = 128;

// C-sharpening: a pass count of 0 means no linear program was solved, 20 that
// the passes ran out; such a station is reported without a sounding.
constexpr int kNoSharpPasses = 0;
constexpr int kLastSharpPass = 20;

// The deepest sharpened conductivity is dropped when it lies above 99 % of the
// 10000 mS/m ceiling of the linear program: there it is the ceiling talking,
// not the data.
constexpr float kSharpCeiling = 10000.0f;  // mS/m
constexpr float kCeilingShare = 0.99f;

std::string_view trim_right(std::string_view s) {
  const auto last = s.find_last_not_of(' ');
  return last == std::string_view::npos ? std::string_view() : s.substr(0, last + 1);
}

void console(const ListWrite& w) { fortio::write_line(kUnitConsole, w.str()); }

// --- Numbers in the files ----------------------------------------------------
//
// No output file ever holds the text of a NaN or an infinity, which no
// reader of the files takes for a number.  Such a value is too wide for any
// field and fills its field with asterisks, as a finite value too wide for
// its Fw.d or Gw.d field does.

// Fw.d of v, or w asterisks.
Record& fixed(Record& rec, double v, int w, int d) {
  return std::isfinite(v) ? rec.F(v, w, d) : rec.A(std::string(static_cast<std::size_t>(w), '*'));
}

// Gw.d of v, or w asterisks.
Record& general(Record& rec, double v, int w, int d) {
  return std::isfinite(v) ? rec.G(v, w, d) : rec.A(std::string(static_cast<std::size_t>(w), '*'));
}

// A single-precision item of a free-format record (15 columns), or 15
// asterisks for a value that is not a finite single-precision number (a
// distance worked out in double precision may exceed the single range).
constexpr std::string_view kNoListReal = "***************";
class FreeRecord {
 public:
  FreeRecord& real(double v) {
    if (std::isfinite(v) && std::fabs(v) <= static_cast<double>(FLT_MAX)) {
      w_ << static_cast<float>(v);
    } else {
      w_ << kNoListReal;
    }
    return *this;
  }
  FreeRecord& integer(int v) {
    w_ << static_cast<std::int32_t>(v);
    return *this;
  }
  std::string str() const { return w_.str(); }

 private:
  ListWrite w_;
};

// Nearest integer, halves away from zero, of a count or index stored as a
// real.  A value that is not a number or lies beyond the integer range has
// none (converting it would be undefined).
std::optional<int> nearest_int(float v) {
  if (!(std::fabs(v) <= 2.0e9f)) return std::nullopt;
  return static_cast<int>(std::lround(v));
}

// Points of a station that the (1000, 200) result arrays can hold.
int points(const LineData& L, int st) {
  return std::clamp(L.NTOT_OUT(st), 0, MAX_CHANNELS);
}

int stations(const LineData& L) { return std::clamp(L.NSTN, 0, MAX_STATIONS); }

// --- Sharpening trailer ------------------------------------------------------

// With ISHARP 2 the entry after a station's last point holds the trailer:
// COND_OUT the index of the first input point used (the time of the split
// top layer) and DEP_OUT the number of linear-program passes.
struct Trailer {
  int passes = 0;  // trailer pass count
  int index = 0;   // trailer index, 0 when it names no channel
};

Trailer read_trailer(const LineData& L, int st) {
  const int at = points(L, st) + 1;
  // A full station has no room for a trailer: treat it as unsharpened.
  if (at > MAX_CHANNELS) return {};
  Trailer t;
  t.passes = nearest_int(L.DEP_OUT(st, at)).value_or(kNoSharpPasses);
  // A failed sharpening leaves SHARP_FILL here; an index outside the
  // station's points names no time, and the point's own time is used instead.
  const auto index = nearest_int(L.COND_OUT(st, at));
  if (index && *index >= 1 && *index <= points(L, st)) t.index = *index;
  return t;
}

bool without_sounding(const Trailer& t) {
  return t.passes == kNoSharpPasses || t.passes == kLastSharpPass;
}

// Time index of the points one file writes for one station.  Without
// C-sharpening a point carries its own time.  With it the top layer was split
// into NUM_SPLIT sublayers placed before the profile: the first NUM_SPLIT
// written points carry the time of the trailer index, the later ones the time
// of the point NUM_SPLIT places higher up.
class TimeIndex {
 public:
  TimeIndex(int ISHARP, int NUM_SPLIT, const Trailer& trailer)
      : sharpened_(ISHARP == 2),
        num_split_(std::max(NUM_SPLIT, 0)),
        trailer_index_(trailer.index) {}

  // Time index of point k, which is written next.
  int next(int k) {
    ++written_;
    if (!sharpened_) return k;
    if (written_ <= num_split_) return trailer_index_ > 0 ? trailer_index_ : k;
    return k - num_split_;  // >= 1: k counts every point, written_ only the written
  }

 private:
  bool sharpened_;
  int num_split_;
  int trailer_index_;
  int written_ = 0;
};

// Distance of station st from station 1, from the unrotated positions, in
// double precision: the differences and squares of coordinates of any size
// are exact or finite there (in single precision a coordinate of 1e20 m
// already overflows the square), and an unreasonable distance reaches the
// files as asterisks.
double distance_from_start(const LineData& L, int st) {
  const double dx = static_cast<double>(L.COORDEN(st, 1)) - L.COORDEN(1, 1);
  const double dy = static_cast<double>(L.COORDEN(st, 2)) - L.COORDEN(1, 2);
  return std::sqrt(dx * dx + dy * dy);
}

// Title of the depth column: depths below the receiver, or elevations.
std::string depth_label(const LineData& L) { return L.par.DEPTHRL == 1 ? "RL   " : "Depth"; }

// --- General header ----------------------------------------------------------

void write_general_header(const LineData& L, const OutputContext& ctx) {
  const ControlParameters& p = L.par;
  auto put = [](std::string_view text) { fortio::write_line(kUnitMain, text); };
  // The standalone program reaches the processing through the Maxwell
  // export route and says so; the interface program calls the library.
  const char* route = ctx.variant == WriterVariant::Standalone ? "(via Maxwell)" : "";
  put(std::string("/ ") + std::string(trim_right(ctx.version_text)) + route);
  put(std::string("/ Build date and time : ") + std::string(trim_right(ctx.COMPILEDATECHAR)) +
      ", " + std::string(trim_right(ctx.COMPILETIMECHAR)));
  put("/ Run date and time : " + ctx.run_stamp.date + " " + ctx.run_stamp.time);
  put("/ COMMENT: " + std::string(trim_right(L.HEADERCOMMENT)));
  put("/ Processing parameters used;");

  auto int_line = [&](std::string_view label, int v) { put(Record().A(label).I(v, 10).str()); };
  auto real_line = [&](std::string_view label, float v, int d) {
    Record rec;
    put(fixed(rec.A(label), v, 15, d).str());
  };
  int_line("/ ISURV       ", p.ISURV);
  real_line("/ RXAREA      ", p.RXAREA, 4);
  real_line("/ PCERR       ", p.PCERR, 4);
  real_line("/ PERT        ", p.PERT, 4);
  real_line("/ TOL         ", p.TOL, 10);
  real_line("/ CUTOFF      ", p.CUTOFF, 10);
  int_line("/ ITMAX       ", p.ITMAX);
  real_line("/ SIG_ST      ", p.SIG_ST, 10);
  real_line("/ MINDELTA    ", L.MINDELTA(1), 4);
  int_line("/ INST        ", p.INST);
  int_line("/ NOPULS      ", p.NOPULS);
  real_line("/ OFFTIM      ", p.OFFTIM, 4);
  int_line("/ Sharpen     ", p.ISHARP);
  int_line("/ NUM_SPLIT   ", p.NUM_SPLIT);
  int_line("/ IDAT        ", p.IDAT);
  int_line("/ IMODE       ", p.IMODE);
  int_line("/ IEDIT       ", p.IEDIT);
  real_line("/ RON         ", p.RON, 4);
  real_line("/ ROFF        ", p.ROFF, 4);
  int_line("/ TXTURNS     ", p.TXTURNS);
  int_line("/ RXTURNS     ", p.RXTURNS);
  int_line("/ NTIMMAX     ", p.NTIMMAX);
  int_line("/ MAXARRAYCHAN", p.MAXARRAYCHAN);
  int_line("/ OUTPUTFMT   ", p.OUTPUTFMT);
  int_line("/ NCX         ", p.NCX);
  int_line("/ NCY         ", p.NCY);
  int_line("/ DEPTHRL     ", p.DEPTHRL);
  if (p.IMODE == 3) {  // Samson: the ambient field the total-field path used
    real_line("/ DEC       ", p.DEC, 4);
    real_line("/ INC       ", p.INC, 4);
    real_line("/ AMB       ", p.AMB, 4);
  }
}

// --- In-place conversions ----------------------------------------------------

// DEPTHRL 1: depths below the receiver become depths below the datum of the
// receiver elevation, so that -DEP_OUT is the elevation of the point.
void convert_to_elevations(LineData& L) {
  for (int st = 1; st <= stations(L); ++st) {
    for (int k = 1; k <= points(L, st); ++k) L.DEP_OUT(st, k) = L.DEP_OUT(st, k) - L.RXZ(st);
  }
}

bool has_solutions(const LineData& L) {
  long total = 0;
  for (int st = 1; st <= stations(L); ++st) total += points(L, st);
  return total > 0;
}

// The main program passed channel times late by half the turn-off ramp;
// the soundings are reported at the times of the input file.
void take_back_time_shift(LineData& L) {
  for (int st = 1; st <= stations(L); ++st) {
    for (int k = 1; k <= points(L, st); ++k) L.TIM_OUT(st, k) = L.TIM_OUT(st, k) - L.TSHIFT;
  }
}

using StationDepths = FortranArray1<float, MAX_CHANNELS>;

// C-sharpened profile of station st (n points, trailer with a solution):
// caps the deepest solution at the ceiling, turns the layer-bottom depths in
// DEP_OUTCDI into mid-layer depths and writes them back to DEP_OUT.
void prepare_sharpened_profile(LineData& L, int st, int n, StationDepths& DEP_OUTCDI) {
  if (n >= 2) {
    for (int k = n; k >= 2; --k) {
      if (L.COND_OUT(st, k) >= 0.0f) {
        if (L.COND_OUT(st, k) / kSharpCeiling > kCeilingShare) L.COND_OUT(st, k) = SHARP_FILL;
        break;  // only the deepest solution is examined
      }
    }
  }

  // Each kept point carries the conductivity of the layer that ends at its
  // depth: plot it at the middle of that layer, the first layer starting at
  // the surface.  Deepest first, so the shallower neighbour is still a bottom.
  int deeper = 0;
  for (int k = n; k >= 1; --k) {
    if (!(L.COND_OUT(st, k) >= 0.0f)) continue;
    if (deeper != 0) DEP_OUTCDI(deeper) = (DEP_OUTCDI(deeper) + DEP_OUTCDI(k)) * 0.5f;
    deeper = k;
  }
  if (deeper != 0) {
    DEP_OUTCDI(deeper) = DEP_OUTCDI(deeper) * 0.5f;
  } else if (n >= 1) {
    DEP_OUTCDI(1) = DEP_OUTCDI(1) * 0.5f;
  }

  for (int k = 1; k <= n; ++k) {
    L.DEP_OUT(st, k) = L.par.DEPTHRL == 1 ? DEP_OUTCDI(k) - L.RXZ(st) : DEP_OUTCDI(k);
  }
}

// --- Column file -------------------------------------------------------------

void write_column_file(LineData& L) {
  const ControlParameters& p = L.par;
  // Each word ends in the column where its field ends (LINE apart).
  fortio::write_line(kUnitColumn, std::string("/LINE           X ") + "          Y " +
                                      "       DIST " + "       DEPTH " + "     CONDUCT " +
                                      "          RL " + "        TIME " + "     ALT " +
                                      " DTM(RxZ) " + " ITERCS ");
  StationDepths DEP_OUTCDI;
  for (int st = 1; st <= stations(L); ++st) {
    const int n = points(L, st);
    const bool midpoint = p.ISURV == 3;  // moving loop: plot between loop and receiver
    const float X = midpoint ? L.MIDPT(st, 1) : L.COORDEN(st, 1);
    const float Y = midpoint ? L.MIDPT(st, 2) : L.COORDEN(st, 2);
    const double DIST = distance_from_start(L, st);
    for (int k = 1; k <= n; ++k) {
      DEP_OUTCDI(k) = p.DEPTHRL == 1 ? L.DEP_OUT(st, k) + L.RXZ(st) : L.DEP_OUT(st, k);
    }

    Trailer trailer;
    if (p.ISHARP == 2) {
      trailer = read_trailer(L, st);
      if (without_sounding(trailer)) continue;
      prepare_sharpened_profile(L, st, n, DEP_OUTCDI);
    }

    TimeIndex time_index(p.ISHARP, p.NUM_SPLIT, trailer);
    const int ITERCS = p.ISHARP == 2 ? trailer.passes : 0;
    for (int k = 1; k <= n; ++k) {
      if (!(L.COND_OUT(st, k) >= 0.0f)) continue;
      const int t = time_index.next(k);
      const float depth = DEP_OUTCDI(k);
      Record row;
      row.I(0, 6);
      fixed(row, X, 11, 2).X(1);
      fixed(row, Y, 11, 2).X(1);
      fixed(row, DIST, 11, 2).X(1);
      fixed(row, -depth, 12, 2).X(1);
      fixed(row, L.COND_OUT(st, k), 12, 2).X(1);
      fixed(row, L.RXZ(st) - depth, 12, 2).X(1);
      fixed(row, L.TIM_OUT(st, t), 12, 3).X(1);
      row.F(0.0, 8, 2).X(1);
      fixed(row, L.RXZ(st), 9, 2).X(1);
      row.I(ITERCS, 7);
      fortio::write_line(kUnitColumn, row.str());
    }
  }
}

// --- Main file ---------------------------------------------------------------

// Unit words of the signal column by data type.
std::string_view signal_unit(int IDAT) {
  switch (IDAT) {
    case 1:
    case 2:
      return "  Distance_from_start   signal_ppm";
    case -1:
      return "  Distance_from_start   uV_per_A";
    case -2:
    case -3:
      return "  Distance_from_start   pT_per_A";
    default:
      return {};
  }
}

// The data column printed beside each point: the in-line component for
// IMODE 1, the Z (or the component the core fitted in its place) otherwise.
const FortranArray2<float, MAX_STATIONS, MAX_CHANNELS>* signal_array(const LineData& L) {
  switch (L.par.IMODE) {
    case 1:
      return &L.VX_DATA;
    case 0: case 2: case 3: case 4: case 5: case 12: case 20: case 21: case 22:
      return &L.VZ_DATA;
    default:
      return nullptr;
  }
}

void write_main_file(const LineData& L, std::string_view stem) {
  const ControlParameters& p = L.par;
  auto put = [](std::string_view text) { fortio::write_line(kUnitMain, text); };
  put("/ ------------------------------------------------");
  put("/ This file format is consistent with Geosoft XYZ.");
  put("/ \"Line\" headers refer to STATIONS on the current survey line, NOT actual survey lines.");
  put("/ There should be NSTN Line headers in this file.");
  put("/ There are \"count\" records per station.");
  put("/ Data columns are ;");

  const std::string_view U = signal_unit(p.IDAT);
  if (U.empty()) {
    console(ListWrite() << "ERROR : IDAT has invalid value.");
    pause();
    stop();
  }
  const std::string DEPTH_LABEL = depth_label(L);
  const std::string columns = std::string("            count  midpoint_E  midpoint_N") +
                              std::string(U) + "          ITERCS";
  put("/  Position       " + DEPTH_LABEL + "    Conduct_mS_per_m" +
      "     Time_ms          East           North" + columns);
  put("/  X              Y        Conduct_mS_per_m     Time_ms          East           North" +
      columns);

  // The Position column is the coordinate along the line.  An undetermined
  // direction (coordinates that are not numbers, warning 91) falls back to
  // the east coordinate rather than naming no column at all.
  const int position_column = L.LINEDIR == 2 ? 2 : 1;
  const auto* signal = signal_array(L);

  for (int st = 1; st <= stations(L); ++st) {
    put(station_label(stem, st));
    Trailer trailer;
    if (p.ISHARP == 2) {
      trailer = read_trailer(L, st);
      if (without_sounding(trailer)) continue;
    }
    if (L.NTOT_OUT(st) <= 0) continue;

    const int n = points(L, st);
    const double DIST = distance_from_start(L, st);
    const int ITERCS = p.ISHARP == 2 ? trailer.passes : 0;
    TimeIndex time_index(p.ISHARP, p.NUM_SPLIT, trailer);
    for (int k = 1; k <= n; ++k) {
      if (!(L.COND_OUT(st, k) >= 0.0f)) continue;
      if (signal == nullptr) {
        console(ListWrite() << ">>>>> ERROR : invalid IMODE value writing output");
        console(ListWrite() << "PROGRAMMING ERROR - should never see this.");
        pause();
        stop();
      }
      const int t = time_index.next(k);
      put(FreeRecord()
              .real(L.COORDEN(st, position_column))
              .real(-L.DEP_OUT(st, k))
              .real(L.COND_OUT(st, k))
              .real(L.TIM_OUT(st, t))
              .real(L.COORDEN(st, 1))
              .real(L.COORDEN(st, 2))
              .integer(L.NTOT_OUT(st))
              .real(L.MIDPT(st, 1))
              .real(L.MIDPT(st, 2))
              .real(DIST)
              .real((*signal)(st, k))
              .integer(ITERCS)
              .str());
    }
  }
}


// --- Flat file ---------------------------------------------------------------

// Standalone program: every point of every station as the processing left it
// (after the writer's conversions), without any filter, at its own time: the
// raw material for a user's own gridding.
void write_flat_file(const LineData& L) {
  const bool midpoint = L.par.ISURV == 3;  // moving loop: plot between loop and receiver
  for (int st = 1; st <= stations(L); ++st) {
    const float E = midpoint ? L.MIDPT(st, 1) : L.COORDEN(st, 1);
    const float N = midpoint ? L.MIDPT(st, 2) : L.COORDEN(st, 2);
    for (int k = 1; k <= points(L, st); ++k) {
      fortio::write_line(kUnitFlat, FreeRecord()
                                        .real(E)
                                        .real(N)
                                        .real(-L.DEP_OUT(st, k))
                                        .real(L.COND_OUT(st, k))
                                        .real(L.TIM_OUT(st, k))
                                        .str());
    }
  }
}

// Interface program: a header line, then the points the main file writes
// (the same station skips, conductivity filter and time index), with the
// station position and the midpoint in columns of their own.
void write_interface_flat_file(const LineData& L) {
  const ControlParameters& p = L.par;
  fortio::write_line(kUnitFlat, "/ East           North          " + depth_label(L) +
                                    "       Conductivity        Time" +
                                    "        midpoint_E    midpoint_N");
  for (int st = 1; st <= stations(L); ++st) {
    Trailer trailer;
    if (p.ISHARP == 2) {
      trailer = read_trailer(L, st);
      if (without_sounding(trailer)) continue;
    }
    TimeIndex time_index(p.ISHARP, p.NUM_SPLIT, trailer);
    for (int k = 1; k <= points(L, st); ++k) {
      if (!(L.COND_OUT(st, k) >= 0.0f)) continue;
      const int t = time_index.next(k);
      fortio::write_line(kUnitFlat, FreeRecord()
                                        .real(L.COORDEN(st, 1))
                                        .real(L.COORDEN(st, 2))
                                        .real(-L.DEP_OUT(st, k))
                                        .real(L.COND_OUT(st, k))
                                        .real(L.TIM_OUT(st, t))
                                        .real(L.MIDPT(st, 1))
                                        .real(L.MIDPT(st, 2))
                                        .str());
    }
  }
}

// --- Array-channel file -------------------------------------------------------

// Widths of one array column: depth (F10.2 + 1X), conductivity (F8.2 + 1X)
// and time (G12.6 + 1X).  The numbering line and the names use the same
// widths, so every value sits under its column number and name.
constexpr int kDepthWidth = 11;
constexpr int kCondWidth = 9;
constexpr int kTimeWidth = 13;

// Place holders of the columns a station has no point for.
constexpr std::string_view kNoDepth = "      *    ";
constexpr std::string_view kNoCond = "      *  ";
constexpr std::string_view kNoTime = "        *    ";

std::string right_aligned(const std::string& text, int width) {
  const auto w = static_cast<std::size_t>(width);
  return text.size() >= w ? text : std::string(w - text.size(), ' ') + text;
}

void write_array_header(int M, std::string_view DEPTH_LABEL) {
  auto put = [](std::string_view text) { fortio::write_line(kUnitArray, text); };
  put("/ --------------------------------------------");
  put("/ The format of this file is consistent with Geosoft ASCII import of ARRAY CHANNELs.");
  put("/ Data columns are;");

  Record numbers;
  numbers.A("/         1           2           3           4           5");
  for (int i = 6; i <= M + 5; ++i) numbers.I(i, kDepthWidth);
  for (int i = M + 6; i <= 2 * M + 5; ++i) numbers.I(i, kCondWidth);
  for (int i = 2 * M + 6; i <= 3 * M + 5; ++i) numbers.I(i, kTimeWidth);
  put(numbers.str());

  const std::string depth_name(trim_right(DEPTH_LABEL));  // "Depth" or "RL"
  std::string names = "       EAST       NORTH    DISTANCE  midpoint_E  midpoint_N";
  for (int i = 1; i <= M; ++i) names += right_aligned(depth_name + std::to_string(i), kDepthWidth);
  for (int i = 1; i <= M; ++i) names += right_aligned("Cond" + std::to_string(i), kCondWidth);
  for (int i = 1; i <= M; ++i) names += right_aligned("Time" + std::to_string(i), kTimeWidth);
  put(trim_right(names));
}

// One row per station with written points: position, distance and midpoint,
// then the depths, conductivities and times of its first M written points,
// each array filled up to M columns with place holders.
void write_array_file(const LineData& L, int M) {
  const ControlParameters& p = L.par;
  write_array_header(M, depth_label(L));
  std::vector<float> D_FIN, C_FIN, T_FIN;
  D_FIN.reserve(MAX_CHANNELS);
  C_FIN.reserve(MAX_CHANNELS);
  T_FIN.reserve(MAX_CHANNELS);
  for (int st = 1; st <= stations(L); ++st) {
    const int n = points(L, st);
    if (n == 0) continue;
    Trailer trailer;
    if (p.ISHARP == 2) {
      trailer = read_trailer(L, st);
      if (without_sounding(trailer)) continue;
    }
    D_FIN.clear();
    C_FIN.clear();
    T_FIN.clear();
    TimeIndex time_index(p.ISHARP, p.NUM_SPLIT, trailer);
    for (int k = 1; k <= n; ++k) {
      if (!(L.COND_OUT(st, k) >= 0.0f)) continue;
      D_FIN.push_back(L.DEP_OUT(st, k));
      C_FIN.push_back(L.COND_OUT(st, k));
      T_FIN.push_back(L.TIM_OUT(st, time_index.next(k)));
    }
    // A station whose points were all rejected has nothing to show.
    if (D_FIN.empty()) continue;
    const int K = std::min(static_cast<int>(D_FIN.size()), M);

    Record row;
    fixed(row, L.COORDEN(st, 1), 11, 2).X(1);
    fixed(row, L.COORDEN(st, 2), 11, 2).X(1);
    fixed(row, distance_from_start(L, st), 11, 2).X(1);
    fixed(row, L.MIDPT(st, 1), 11, 2).X(1);
    fixed(row, L.MIDPT(st, 2), 11, 2).X(1);
    for (int c = 0; c < K; ++c) fixed(row, -D_FIN[c], 10, 2).X(1);
    for (int c = K; c < M; ++c) row.A(kNoDepth);
    for (int c = 0; c < K; ++c) fixed(row, C_FIN[c], 8, 2).X(1);
    for (int c = K; c < M; ++c) row.A(kNoCond);
    for (int c = 0; c < K; ++c) general(row, T_FIN[c], 12, 6).X(1);
    for (int c = K; c < M; ++c) row.A(kNoTime);
    std::string text = row.str();
    // A full row ends with its last value: the separator after it is not
    // written.
    if (K == M) text.pop_back();
    fortio::write_line(kUnitArray, text);
  }
}

}  // namespace

// --- Public helpers ----------------------------------------------------------

RunStamp run_stamp_now() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t seconds = system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&seconds, &local);
  const long long millis =
      duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  char date[48];
  char time[64];
  std::snprintf(date, sizeof date, "%04d%02d%02d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday);
  std::snprintf(time, sizeof time, "%02d%02d%02d.%03lld", local.tm_hour, local.tm_min,
                local.tm_sec, millis < 0 ? 0 : millis);
  return {date, time};
}

std::string station_label_stem(std::string_view USERFILENAME) {
  // Only the file's own name labels its stations: the folders it was read
  // from (and their dots) say nothing about the line.
  const auto slash = USERFILENAME.rfind('/');
  const std::string_view name =
      slash == std::string_view::npos ? USERFILENAME : USERFILENAME.substr(slash + 1);
  const auto dot = name.find('.');
  if (dot == std::string_view::npos) return {};
  std::string stem(trim_right(name.substr(0, dot)));
  for (char& c : stem) {
    const bool alnum = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (!alnum) c = '_';
  }
  return stem;
}

std::string station_label(std::string_view stem, int station) {
  std::string number = fortio::I(station, 5);
  std::replace(number.begin(), number.end(), ' ', '0');
  // The header is held in 128 characters.  Cutting the whole header there
  // would take the station number with it for a long input path (and give
  // every station the same header); the stem is cut instead.
  constexpr std::size_t fixed = std::string_view("Line _").size() + 1 + 5;
  const std::size_t room = kLinenameLen - fixed;
  std::string label = "Line _";
  label += stem.substr(0, room);
  label += '_';
  label += number;
  return label;
}

int array_columns(int MAXARRAYCHAN, int NCHMAX) {
  // A count of 0 (or a meaningless negative one) asks for one column per
  // channel of the longest decay.
  const int M = MAXARRAYCHAN > 0 ? MAXARRAYCHAN : std::max(NCHMAX, 0);
  return std::min(M, kMaxArrayColumns);
}

int OUTPUTDATA(LineData& L, const OutputContext& ctx) {
  ControlParameters& p = L.par;
  write_general_header(L, ctx);
  const std::string stem = station_label_stem(ctx.USERFILENAME);
  if (p.DEPTHRL == 1) convert_to_elevations(L);

  if (!has_solutions(L)) {
    // Nothing will be written to them: no empty file stands in for results.
    fortio::close_unit(kUnitFlat, /*delete_file=*/true);
    fortio::close_unit(kUnitArray, /*delete_file=*/true);
    // The header stays as the run's record: it must be whole.
    fortio::close_unit(kUnitMain);
    return IERR_NO_SOLUTIONS;
  }

  take_back_time_shift(L);
  write_column_file(L);
  if (p.OUTPUTFMTFLAGS[0]) {
    write_main_file(L, stem);
  } else {
    fortio::close_unit(kUnitMain, /*delete_file=*/true);
  }
  if (p.OUTPUTFMTFLAGS[1]) {
    if (ctx.variant == WriterVariant::Standalone) {
      write_flat_file(L);
    } else {
      write_interface_flat_file(L);
    }
  } else {
    fortio::close_unit(kUnitFlat, /*delete_file=*/true);
  }
  if (p.OUTPUTFMTFLAGS[2]) {
    p.MAXARRAYCHAN = array_columns(p.MAXARRAYCHAN, L.NCHMAX);
    write_array_file(L, p.MAXARRAYCHAN);
  } else {
    fortio::close_unit(kUnitArray, /*delete_file=*/true);
  }
  // The files are complete only once their buffered text is on disk: each
  // is closed (and so checked) before the summary reports the line done.
  // Closing an unselected file's unit again does nothing.
  for (const int unit : {kUnitColumn, kUnitMain, kUnitFlat, kUnitArray}) fortio::close_unit(unit);

  console(ListWrite());
  console(ListWrite() << " Stations processed:" << static_cast<std::int32_t>(L.NSTN));
  return 0;
}

}  // namespace varn::frontend
