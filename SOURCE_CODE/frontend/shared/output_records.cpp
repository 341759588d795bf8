// What every result file shares: number fields, stations and points, the
// C-sharpening trailer, position and column titles.
#include "frontend/shared/output_records.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <optional>

#include "fortio/numbered_output.hpp"

namespace varn::frontend::writer {
namespace {

// C-sharpening: a pass count of 0 means no linear program was solved, 20 that
// the passes ran out; such a station is reported without a sounding.
constexpr int kNoSharpPasses = 0;
constexpr int kLastSharpPass = 20;

constexpr std::string_view kNoListReal = "***************";

// Nearest integer, halves away from zero, of a count or index stored as a
// real.  A value that is not a number or lies beyond the integer range has
// none (converting it would be undefined).
std::optional<int> nearest_int(float v) {
  if (!(std::fabs(v) <= 2.0e9f)) return std::nullopt;
  return static_cast<int>(std::lround(v));
}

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

}  // namespace

fortio::Record& fixed(fortio::Record& rec, double v, int w, int d) {
  return std::isfinite(v) ? rec.F(v, w, d) : rec.A(std::string(static_cast<std::size_t>(w), '*'));
}

fortio::Record& general(fortio::Record& rec, double v, int w, int d) {
  return std::isfinite(v) ? rec.G(v, w, d) : rec.A(std::string(static_cast<std::size_t>(w), '*'));
}

FreeRecord& FreeRecord::real(double v) {
  if (std::isfinite(v) && std::fabs(v) <= static_cast<double>(FLT_MAX)) {
    w_ << static_cast<float>(v);
  } else {
    w_ << kNoListReal;
  }
  return *this;
}

int points(const LineData& L, int st) { return channels(L.NTOT_OUT(st)); }

std::optional<Trailer> station_trailer(const LineData& L, int st, const LinePlan& plan) {
  if (!plan.c_sharpened) return Trailer{};
  const Trailer t = read_trailer(L, st);
  if (t.passes == kNoSharpPasses || t.passes == kLastSharpPass) return std::nullopt;
  return t;
}

Position sounding_position(const LineData& L, int st, const LinePlan& plan) {
  if (plan.midpoint_positions) return {L.MIDPT(st, 1), L.MIDPT(st, 2)};
  return {L.COORDEN(st, 1), L.COORDEN(st, 2)};
}

double distance_from_start(const LineData& L, int st) {
  const double dx = static_cast<double>(L.COORDEN(st, 1)) - L.COORDEN(1, 1);
  const double dy = static_cast<double>(L.COORDEN(st, 2)) - L.COORDEN(1, 2);
  return std::sqrt(dx * dx + dy * dy);
}

std::string depth_label(const LineData& L) { return L.par.DEPTHRL == 1 ? "RL   " : "Depth"; }

}  // namespace varn::frontend::writer
