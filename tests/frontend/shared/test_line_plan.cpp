// The line plan: what the front end does with a line, as a table of records
// and the answers they give.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>

#include "frontend/shared/line_plan.hpp"

namespace varn::frontend {

// Found by the test framework beside LinePlan, for the failure messages.
static void PrintTo(const LinePlan& p, std::ostream* os) {
  *os << "{needs_num_split " << p.needs_num_split << ", ambient_field " << p.ambient_field
      << ", infinitem " << p.infinitem << ", record_fields " << static_cast<int>(p.record_fields)
      << ", utem " << p.utem << ", stations " << static_cast<int>(p.stations)
      << ", source_mapping " << p.source_mapping << ", dumps " << p.source_mapping_dumps
      << ", sharpening_refused " << p.sharpening_refused << ", fixed_loop " << p.fixed_loop
      << ", inline_data " << p.inline_data << ", per_turn " << static_cast<int>(p.per_turn)
      << ", c_sharpened " << p.c_sharpened << ", midpoint " << p.midpoint_positions
      << ", signal_unit \"" << p.signal_unit << "\", signal_column "
      << static_cast<int>(p.signal_column) << "}";
}

namespace {

// These are the four selectors a plan is computed from, in the order the kPlans initialisers give
// them: {IMODE, IDAT, ISURV, ISHARP}. So {2, -2, 3, 2} is mode 2, IDAT -2, ISURV 3, ISHARP 2.
struct Record {
  int IMODE, IDAT, ISURV, ISHARP;
};

// Sets only those four members; every other member keeps its ControlParameters default in each
// case.
ControlParameters parameters(const Record& r) {
  ControlParameters par;
  par.IMODE = r.IMODE;
  par.IDAT = r.IDAT;
  par.ISURV = r.ISURV;
  par.ISHARP = r.ISHARP;
  return par;
}

// These are the three signal_unit texts expected in kPlans. They differ only in the unit word
// after the distance heading: ppm, microvolts per ampere and picotesla per ampere.
constexpr std::string_view kPpm = "  Distance_from_start   signal_ppm";
constexpr std::string_view kUvPerA = "  Distance_from_start   uV_per_A";
constexpr std::string_view kPtPerA = "  Distance_from_start   pT_per_A";

// expected is written with designated initialisers, so every member not named takes LinePlan's
// default. UnknownSelectors, written as {}, expects the defaults throughout.
struct PlanCase {
  const char* name;
  Record record;
  LinePlan expected;
  const char* source;  // why the answers hold
};

// Names the case in gtest's messages instead of printing the whole struct.
void PrintTo(const PlanCase& c, std::ostream* os) { *os << c.name; }

// The cases cover the modes 0, 1, 2, 3, 4, 5, 12, -12 and 20, the IDAT values -3, -2, -1, 1 and 2,
// ISURV 3 for midpoints and ISHARP 2 for C-sharpening. One further record holds values the checks
// refuse.
const PlanCase kPlans[] = {
    {"ZDbdtFixedLoop", {2, -1, 1, 0},
     {.fixed_loop = true, .signal_unit = kUvPerA, .signal_column = SignalColumn::Z},
     "dB/dt data (uV/A) of the Z records under one loop: nothing per turn, no extra fields"},
    {"ZPpmMovingLoop", {2, 1, 3, 0},
     {.midpoint_positions = true, .signal_unit = kPpm, .signal_column = SignalColumn::Z},
     "a moving loop plots between loop and receiver; normalised data are in ppm"},
    {"ZBFieldCSharpened", {2, -2, 3, 2},
     {.needs_num_split = true,
      .per_turn = PerTurn::DataAndCutoff,
      .c_sharpened = true,
      .midpoint_positions = true,
      .signal_unit = kPtPerA,
      .signal_column = SignalColumn::Z},
     "B field in pT/A is made per transmitter turn, data and noise level alike; "
     "C-sharpening needs its splits and writes trailers"},
    {"GradientSharpening", {2, -1, 2, 1},
     {.signal_unit = kUvPerA, .signal_column = SignalColumn::Z},
     "only C-sharpening splits the top layer"},
    {"Samson", {3, -2, 1, 0},
     {.ambient_field = true,
      .record_fields = RecordFields::SamsonCurrent,
      .fixed_loop = true,
      .per_turn = PerTurn::Currents,
      .signal_unit = kPtPerA,
      .signal_column = SignalColumn::Z},
     "Samson records carry their current and V_P; its B field is scaled through the "
     "currents, and the total-field anomaly needs the ambient field"},
    {"Infinitem", {4, -1, 1, 0},
     {.infinitem = true, .fixed_loop = true, .signal_unit = kUvPerA,
      .signal_column = SignalColumn::Z},
     "the Infinitem receiver offsets come from XOFF and YOFF"},
    {"InfinitemBField", {4, -2, 1, 0},
     {.infinitem = true, .fixed_loop = true, .per_turn = PerTurn::DataAndCutoff,
      .signal_unit = kPtPerA, .signal_column = SignalColumn::Z},
     "B field outside Samson: the data themselves per turn"},
    {"Utem", {5, 2, 1, 0},
     {.record_fields = RecordFields::UtemFields,
      .utem = true,
      .fixed_loop = true,
      .signal_unit = kPpm,
      .signal_column = SignalColumn::Z},
     "UTEM Z records carry HTOTAL and HSENSOR, and list the late channel first"},
    {"InLine", {1, -1, 1, 0},
     {.stations = StationRecords::InLine,
      .fixed_loop = true,
      .inline_data = true,
      .signal_unit = kUvPerA,
      .signal_column = SignalColumn::InLine},
     "the in-line data live in the X arrays and take the Z slot for the call"},
    {"TotalFieldQuasiB", {0, -3, 2, 0},
     {.stations = StationRecords::TotalField, .signal_unit = kPtPerA,
      .signal_column = SignalColumn::Z},
     "the total field needs Z and a horizontal component; quasi-B is printed in pT/A"},
    {"SourceMappingSharpened", {12, -1, 1, 2},
     {.needs_num_split = true,
      .source_mapping = true,
      .sharpening_refused = true,
      .fixed_loop = true,
      .signal_unit = kUvPerA,
      .signal_column = SignalColumn::Z},
     "source mapping switches sharpening off, so no trailers, though the record's "
     "C-sharpening still asks for NUM_SPLIT when it is read"},
    {"SourceMappingDebug", {-12, -1, 1, 0},
     {.source_mapping = true, .source_mapping_dumps = true, .fixed_loop = true,
      .signal_unit = kUvPerA, .signal_column = SignalColumn::Z},
     "-12 is source mapping with dumps: its results are those of 12, Z column and all"},
    {"QuasiBAlternativeSharpening", {20, -3, 2, 11},
     {.signal_unit = kPtPerA, .signal_column = SignalColumn::Z},
     "quasi-B from dB/dt data: nothing the front end does differently"},
    {"UnknownSelectors", {7, 3, 9, 5}, {},
     "values the checks refuse: no path, no unit, no signal column"},
};

// An empty fixture; TestWithParam supplies GetParam for the PlanCase of each instance.
class LinePlanTable : public ::testing::TestWithParam<PlanCase> {};

// EXPECT_EQ compares whole LinePlan values and, on a mismatch, prints both with the PrintTo above.
TEST_P(LinePlanTable, AnswersOfTheRecord) {
  const PlanCase& c = GetParam();
  // parameters builds the record's ControlParameters, plan_for turns it into the plan, and
  // c.source is appended to any failure message.
  EXPECT_EQ(plan_for(parameters(c.record)), c.expected) << c.source;
}

// Names each instance after its case, so the names in kPlans must be distinct valid identifiers.
INSTANTIATE_TEST_SUITE_P(Records, LinePlanTable, ::testing::ValuesIn(kPlans),
                         [](const auto& info) { return std::string(info.param.name); });

// CHECKCOMPONENTCOUNT asks the mode alone which records make the stations:
// the total field Z with a horizontal component, the in-line mode its
// in-line records, every other mode the Z records (as does any other value,
// though the checks refuse it before a record is read).
TEST(LinePlan, StationRecordsOfEachMode) {
  // Covers every mode used in kPlans plus 21, 22 and -1. All but 0 and 1 expect the Z records,
  // including 7, which the checks refuse but station_records still answers.
  const std::pair<int, StationRecords> kModes[] = {
      {0, StationRecords::TotalField}, {1, StationRecords::InLine}, {2, StationRecords::Z},
      {3, StationRecords::Z},          {4, StationRecords::Z},      {5, StationRecords::Z},
      {12, StationRecords::Z},         {-12, StationRecords::Z},    {20, StationRecords::Z},
      {21, StationRecords::Z},         {22, StationRecords::Z},     {-1, StationRecords::Z},
      {7, StationRecords::Z}};
  // The structured binding takes each pair's mode and expected records; the message names the mode
  // that failed.
  for (const auto& [IMODE, expected] : kModes) {
    EXPECT_EQ(station_records(IMODE), expected) << "IMODE " << IMODE;
  }
}

}  // namespace
}  // namespace varn::frontend
