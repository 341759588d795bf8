// The line plan from the parameter record.
#include "frontend/shared/line_plan.hpp"

#include "base/vocabulary.hpp"

namespace varn::frontend {
namespace {

// Processing modes and data types.
using imode::kTotalField;
using imode::kInLine;
using imode::kSamson;
using imode::kInfinitem;
using imode::kUtem;
using imode::kSourceMapping;
using imode::kSourceMappingDebug;
using idat::kBFieldPerAmp;

// Sharpening selectors.
constexpr int kNoSharpening = isharp::kNone;
using isharp::kCSharpening;

// Maps the data type to the unit words of the main file's signal column: IDAT 1 and 2 give ppm, -1
// gives uV_per_A, -2 and -3 give pT_per_A, and any other value gives an empty view.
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

// The in-line component for IMODE 1, the Z (or the component the core
// fitted in its place) for the other modes (source mapping with or without
// its dumps alike).
SignalColumn signal_column(int IMODE) {
  switch (IMODE) {
    case 1:
      return SignalColumn::InLine;
    case 0: case 2: case 3: case 4: case 5: case 12: case -12: case 20: case 21: case 22:
      return SignalColumn::Z;
    default:
      return SignalColumn::None;
  }
}

}  // namespace

// Only the total-field and in-line modes get their own station records; every other value of
// IMODE, unknown ones included, takes the Z records.
StationRecords station_records(int IMODE) {
  switch (IMODE) {
    case kTotalField:
      return StationRecords::TotalField;
    case kInLine:
      return StationRecords::InLine;
    default:
      return StationRecords::Z;
  }
}

// Each field is set from par alone, so the same record always gives an equal plan; a field not
// assigned here, such as per_turn outside B-field data, keeps its LinePlan default.
LinePlan plan_for(const ControlParameters& par) {
  LinePlan plan;
  const int IMODE = par.IMODE;

  plan.needs_num_split = par.ISHARP == kCSharpening;
  plan.ambient_field = IMODE == kSamson;
  plan.infinitem = IMODE == kInfinitem;
  plan.utem = IMODE == kUtem;
  // Samson and UTEM are distinct modes, so at most one of the two record layouts applies; every
  // other mode reads CH1 right after NCH.
  plan.record_fields = IMODE == kSamson ? RecordFields::SamsonCurrent
                       : plan.utem      ? RecordFields::UtemFields
                                        : RecordFields::None;
  plan.stations = station_records(IMODE);

  plan.source_mapping = IMODE == kSourceMapping || IMODE == kSourceMappingDebug;
  plan.source_mapping_dumps = IMODE == kSourceMappingDebug;
  plan.sharpening_refused = plan.source_mapping && par.ISHARP != kNoSharpening;
  plan.fixed_loop = is_fixed_loop(par.ISURV);
  plan.inline_data = IMODE == kInLine;
  if (par.IDAT == kBFieldPerAmp) {
    plan.per_turn = IMODE == kSamson ? PerTurn::Currents : PerTurn::DataAndCutoff;
  }

  // needs_num_split looks only at ISHARP, but c_sharpened also excludes source mapping, so a
  // source-mapping line with ISHARP 2 still reads NUM_SPLIT while its output has no trailers.
  plan.c_sharpened = par.ISHARP == kCSharpening && !plan.source_mapping;
  plan.midpoint_positions = par.ISURV == isurv::kFixedOffset;
  plan.signal_unit = signal_unit(par.IDAT);
  plan.signal_column = signal_column(IMODE);
  return plan;
}

}  // namespace varn::frontend
