// Column file ".CDI" of OUTPUTDATA (unit 20): one row per kept point of every
// station with a sounding, at the station (or, for a moving loop, the
// midpoint between loop and receiver).  A C-sharpened profile is prepared
// here, in place, for every later file: its deepest solution capped and its
// depths moved to the middle of their layers.
#include "fortio/fortran_format.hpp"
#include "fortio/numbered_output.hpp"
#include "frontend/shared/output_files.hpp"
#include "frontend/shared/output_records.hpp"

namespace varn::frontend::writer {
namespace {

using fortio::Record;

// The deepest sharpened conductivity is dropped when it lies above 99 % of the
// 10000 mS/m ceiling of the linear program: there it is the ceiling talking,
// not the data.
constexpr float kSharpCeiling = 10000.0f;  // mS/m
constexpr float kCeilingShare = 0.99f;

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

}  // namespace

void write_column_file(LineData& L, const LinePlan& plan) {
  const ControlParameters& p = L.par;
  // Each word ends in the column where its field ends (LINE apart).
  fortio::write_line(kUnitColumn, std::string("/LINE           X ") + "          Y " +
                                      "       DIST " + "       DEPTH " + "     CONDUCT " +
                                      "          RL " + "        TIME " + "     ALT " +
                                      " DTM(RxZ) " + " ITERCS ");
  StationDepths DEP_OUTCDI;
  for (int st = 1; st <= stations(L); ++st) {
    const int n = points(L, st);
    const auto [X, Y] = sounding_position(L, st, plan);
    const double DIST = distance_from_start(L, st);
    for (int k = 1; k <= n; ++k) {
      DEP_OUTCDI(k) = p.DEPTHRL == 1 ? L.DEP_OUT(st, k) + L.RXZ(st) : L.DEP_OUT(st, k);
    }

    const std::optional<Trailer> trailer = station_trailer(L, st, plan);
    if (!trailer) continue;
    if (plan.c_sharpened) prepare_sharpened_profile(L, st, n, DEP_OUTCDI);

    TimeIndex time_index(plan, p.NUM_SPLIT, *trailer);
    const int ITERCS = trailer->passes;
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

}  // namespace varn::frontend::writer
