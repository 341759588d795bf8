// Flat file ".FLA" (unit 22) and array-channel file ".ARR" (unit 23) of
// OUTPUTDATA: the points of the line as plain rows for a user's own gridding,
// and one row per station with its depths, conductivities and times as array
// channels.
#include <algorithm>
#include <vector>

#include "fortio/fortran_format.hpp"
#include "fortio/numbered_output.hpp"
#include "frontend/shared/output_files.hpp"
#include "frontend/shared/output_records.hpp"
#include "frontend/shared/trim.hpp"
#include "frontend/shared/outputdata.hpp"

namespace varn::frontend {
namespace writer {

using fortio::Record;

// --- Flat file ---------------------------------------------------------------

// Standalone program: every point of every station as the processing left it
// (after the writer's conversions), without any filter, at its own time: the
// raw material for a user's own gridding.
void write_flat_file(const LineData& L, const LinePlan& plan) {
  for (int st = 1; st <= stations(L); ++st) {
    const auto [E, N] = sounding_position(L, st, plan);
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
void write_interface_flat_file(const LineData& L, const LinePlan& plan) {
  const ControlParameters& p = L.par;
  fortio::write_line(kUnitFlat, "/ East           North          " + depth_label(L) +
                                    "       Conductivity        Time" +
                                    "        midpoint_E    midpoint_N");
  for (int st = 1; st <= stations(L); ++st) {
    const std::optional<Trailer> trailer = station_trailer(L, st, plan);
    if (!trailer) continue;
    TimeIndex time_index(plan, p.NUM_SPLIT, *trailer);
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

namespace {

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

}  // namespace

// One row per station with written points: position, distance and midpoint,
// then the depths, conductivities and times of its first M written points,
// each array filled up to M columns with place holders.
void write_array_file(const LineData& L, const LinePlan& plan, int M) {
  const ControlParameters& p = L.par;
  write_array_header(M, depth_label(L));
  std::vector<float> D_FIN, C_FIN, T_FIN;
  D_FIN.reserve(MAX_CHANNELS);
  C_FIN.reserve(MAX_CHANNELS);
  T_FIN.reserve(MAX_CHANNELS);
  for (int st = 1; st <= stations(L); ++st) {
    const int n = points(L, st);
    if (n == 0) continue;
    const std::optional<Trailer> trailer = station_trailer(L, st, plan);
    if (!trailer) continue;
    D_FIN.clear();
    C_FIN.clear();
    T_FIN.clear();
    TimeIndex time_index(plan, p.NUM_SPLIT, *trailer);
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

}  // namespace writer

int array_columns(int MAXARRAYCHAN, int NCHMAX) {
  // A count of 0 (or a meaningless negative one) asks for one column per
  // channel of the longest decay.
  const int M = MAXARRAYCHAN > 0 ? MAXARRAYCHAN : std::max(NCHMAX, 0);
  return std::min(M, kMaxArrayColumns);
}

}  // namespace varn::frontend
