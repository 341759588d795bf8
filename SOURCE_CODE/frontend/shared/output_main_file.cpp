// Main file of OUTPUTDATA (Geosoft-XYZ compatible, unit 21): the general
// header, the column titles and one "Line" block per station, with the
// station labels and the run stamp the header and the blocks carry.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>

#include "base/internal_error.hpp"
#include "fortio/fortran_format.hpp"
#include "fortio/numbered_output.hpp"
#include "frontend/shared/output_files.hpp"
#include "frontend/shared/output_records.hpp"
#include "frontend/shared/outputdata.hpp"
#include "frontend/shared/trim.hpp"

namespace varn::frontend {
namespace writer {

using fortio::Record;

namespace {

// The data column printed beside each point.
const FortranArray2<float, MAX_STATIONS, MAX_CHANNELS>* signal_array(const LineData& L,
                                                                      const LinePlan& plan) {
  switch (plan.signal_column) {
    case SignalColumn::InLine:
      return &L.VX_DATA;
    case SignalColumn::Z:
      return &L.VZ_DATA;
    case SignalColumn::None:
      break;
  }
  return nullptr;
}

}  // namespace

// --- General header ----------------------------------------------------------

void write_general_header(const LineData& L, const LinePlan& plan, const OutputContext& ctx) {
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
  if (plan.ambient_field) {  // Samson: the ambient field the total-field path used
    real_line("/ DEC       ", p.DEC, 4);
    real_line("/ INC       ", p.INC, 4);
    real_line("/ AMB       ", p.AMB, 4);
  }
}

// --- Column titles and station blocks ----------------------------------------

void write_main_file(const LineData& L, const LinePlan& plan, std::string_view stem) {
  const ControlParameters& p = L.par;
  auto put = [](std::string_view text) { fortio::write_line(kUnitMain, text); };
  put("/ ------------------------------------------------");
  put("/ This file format is consistent with Geosoft XYZ.");
  put("/ \"Line\" headers refer to STATIONS on the current survey line, NOT actual survey lines.");
  put("/ There should be NSTN Line headers in this file.");
  put("/ There are \"count\" records per station.");
  put("/ Data columns are ;");

  const std::string_view U = plan.signal_unit;
  // The parameter checks refuse a data type without a unit before the line
  // is read: one here is a fault of the program, not of the input.
  if (U.empty()) throw InternalError("IDAT has invalid value: " + std::to_string(p.IDAT));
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
  const auto* signal = signal_array(L, plan);
  // Likewise a mode without a signal column.
  if (signal == nullptr) {
    throw InternalError("invalid IMODE value writing output: " + std::to_string(p.IMODE));
  }

  for (int st = 1; st <= stations(L); ++st) {
    put(station_label(stem, st));
    const std::optional<Trailer> trailer = station_trailer(L, st, plan);
    if (!trailer) continue;
    if (L.NTOT_OUT(st) <= 0) continue;

    const int n = points(L, st);
    const double DIST = distance_from_start(L, st);
    const int ITERCS = trailer->passes;
    TimeIndex time_index(plan, p.NUM_SPLIT, *trailer);
    for (int k = 1; k <= n; ++k) {
      if (!(L.COND_OUT(st, k) >= 0.0f)) continue;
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

}  // namespace writer

// --- Station labels and run stamp ------------------------------------------

namespace {

// The station header "Line _<stem>_nnnnn" is held in a text of this length.
constexpr std::size_t kLinenameLen = 128;

}  // namespace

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

}  // namespace varn::frontend
