// The mode plan: every path of the processing call as a table of controls and
// the stages they select.
#include <gtest/gtest.h>

#include <climits>
#include <ostream>

#include "core/mode_plan.hpp"

namespace varn::core {
namespace {

// Which of the mode's own preparations a path takes.
struct Preparations {
  bool inline_copy, quasi_b, hankel_filter;
};
constexpr Preparations kNoPrep{false, false, false}, kInlineCopy{true, false, false},
    kQuasiB{false, true, false}, kHankel{false, false, true};

struct PlanCase {
  const char* name;
  int IMODE, IDAT, ISURV;
  // Expected.
  int current_mode;
  bool valid;
  Culling culling;
  bool curves, critical_times;
  Estimator estimator;
  Editor editor;
  int depth_type;
  Preparations prep;
};

void PrintTo(const PlanCase& c, std::ostream* os) { *os << c.name; }

constexpr Culling kNoCull = Culling::None, kZ = Culling::ZDecay, kTF = Culling::TotalField,
                  kIL = Culling::InLine;

// Why each row holds: the total-field modes (0, 3, 4) fit and convert in the
// halfspace module and skip curves and editing; coincident loops (ISURV 4)
// have no curves; in-loop B of a moving loop needs curves but no critical
// times; odd modes and coincident loops keep branch 1 as fitted; the central
// loop chooses its branch at the third critical time; B field goes to the
// B-field editors, dB/dt and quasi-B to the two-branch merge; the in-line
// modes cull the in-line values themselves (only null channels go).  The
// in-line copy is taken for IMODE 1 and 12 only (not for 21, whose in-line
// data come from elsewhere, nor for -12), quasi-B is formed for 20 and 22
// (not for their negative mates), and the Hankel filter is loaded for the
// Infinitem depth search (4) alone.
const PlanCase kPlans[] = {
    {"ZdbdtFixedLoop", 2, -1, 1, 2, true, kZ, true, true, Estimator::ZDecay, Editor::DbdtMerge, -1,
     kNoPrep},
    {"ZdbdtPpm", 2, 1, 3, 2, true, kZ, true, true, Estimator::ZDecay, Editor::DbdtMerge, 1, kNoPrep},
    {"ZdbdtCoincident", 2, -1, 4, 2, true, kZ, false, false, Estimator::ZDecay, Editor::OneBranch, 1,
     kNoPrep},
    {"ZdbdtCentralLoop", 2, -1, 5, 2, true, kZ, true, true, Estimator::ZDecay, Editor::CentralLoop,
     1, kNoPrep},
    {"ZBFieldFixedLoop", 2, -2, 1, 2, true, kZ, true, true, Estimator::ZDecay,
     Editor::BFieldBranches, 2, kNoPrep},
    {"ZBFieldInLoop", 2, -2, 2, 2, true, kZ, true, false, Estimator::InLoopB, Editor::InLoopB, 2,
     kNoPrep},
    {"ZBFieldOffset", 2, 2, 3, 2, true, kZ, true, true, Estimator::ZDecay, Editor::BFieldBranches, 2,
     kNoPrep},
    {"Utem", 5, 2, 1, 2, true, kZ, true, true, Estimator::ZDecay, Editor::BFieldBranches, 2,
     kNoPrep},
    {"QuasiB", 20, -3, 1, 20, true, kZ, true, true, Estimator::QuasiB, Editor::DbdtMerge, -3,
     kQuasiB},
    {"DbdtAndQuasiB", 22, -1, 2, 22, true, kZ, true, true, Estimator::QuasiB, Editor::DbdtMerge, -1,
     kQuasiB},
    {"InLine", 1, -1, 1, 1, true, kIL, true, true, Estimator::InLine, Editor::OneBranch, 1,
     kInlineCopy},
    {"InLineWithZ", 21, -1, 1, 21, true, kIL, true, true, Estimator::InLine, Editor::OneBranch, 1,
     kNoPrep},
    {"SourceMapping", 12, -1, 1, 12, true, kIL, true, true, Estimator::InLine, Editor::DbdtMerge, -1,
     kInlineCopy},
    {"TotalFieldDbdt", 0, -1, 1, 0, true, kTF, false, false, Estimator::TotalField, Editor::None, 0,
     kNoPrep},
    {"TotalFieldQuasiB", 0, -3, 2, 0, true, kTF, false, false, Estimator::TotalField, Editor::None,
     0, kNoPrep},
    {"TotalFieldPpm", 0, 1, 1, 0, true, kTF, false, false, Estimator::None, Editor::None, 0,
     kNoPrep},
    {"Samson", 3, -2, 1, 3, true, kZ, false, false, Estimator::TotalField, Editor::None, 0, kNoPrep},
    {"SamsonDbdt", 3, -1, 1, 3, true, kZ, false, false, Estimator::None, Editor::None, 0, kNoPrep},
    {"Infinitem", 4, -2, 1, 4, true, kTF, false, false, Estimator::TotalField, Editor::None, 0,
     kHankel},
    // Negative modes are culled like their positive mates and estimate nothing.
    {"NegativeZ", -2, -1, 1, -2, true, kZ, true, true, Estimator::None, Editor::DbdtMerge, -1,
     kNoPrep},
    {"NegativeSourceMapping", -12, -1, 1, -12, true, kZ, true, true, Estimator::None,
     Editor::DbdtMerge, -1, kNoPrep},
    {"NegativeInLine", -1, -1, 1, -1, true, kNoCull, true, true, Estimator::None, Editor::OneBranch,
     1, kNoPrep},
    {"NegativeQuasiB", -20, -3, 1, -20, true, kZ, true, true, Estimator::None, Editor::DbdtMerge, -3,
     kNoPrep},
    // The halfspace modes have no negative mates.
    {"NegativeInfinitem", -4, -2, 1, -4, false, kNoCull, false, false, Estimator::None,
     Editor::None, 0, kNoPrep},
    {"UnknownMode", 7, -1, 1, 7, false, kNoCull, false, false, Estimator::None, Editor::None, 0,
     kNoPrep},
    {"ExtremeMode", INT_MIN, INT_MIN, INT_MIN, INT_MIN, false, kNoCull, false, false, Estimator::None,
     Editor::None, 0, kNoPrep},
};

class ModePlanTable : public ::testing::TestWithParam<PlanCase> {};

TEST_P(ModePlanTable, SelectsTheStagesOfThePath) {
  const PlanCase& c = GetParam();
  const ModePlan p = plan_for(c.IMODE, c.IDAT, c.ISURV, 0);
  EXPECT_EQ(p.IMODE, c.current_mode);
  EXPECT_EQ(p.valid_mode, c.valid);
  EXPECT_EQ(p.culling, c.culling);
  EXPECT_EQ(p.curves, c.curves);
  EXPECT_EQ(p.critical_times, c.critical_times);
  EXPECT_EQ(p.estimator, c.estimator);
  EXPECT_EQ(p.editor, c.editor);
  if (p.editor != Editor::None) {
    EXPECT_EQ(p.depth_data_type, c.depth_type);
  }
  EXPECT_EQ(p.inline_copy, c.prep.inline_copy);
  EXPECT_EQ(p.quasi_b, c.prep.quasi_b);
  EXPECT_EQ(p.load_hankel_filter, c.prep.hankel_filter);
}

INSTANTIATE_TEST_SUITE_P(Paths, ModePlanTable, ::testing::ValuesIn(kPlans),
                         [](const auto& info) { return std::string(info.param.name); });

// Quasi-B is formed from dB/dt data, so the quasi-B modes model dB/dt even
// where IDAT says "quasi-B" (-3); every other path models the data type given.
TEST(ModePlan, ModelledDataType) {
  const struct {
    int IMODE, IDAT, model_IDAT;
  } cases[] = {{20, -3, -1}, {22, -1, -1}, {22, -3, -1}, {-20, -3, -1}, {20, 3, -1},
               {20, -2, -2}, {2, -3, -3},  {2, -2, -2},  {0, -3, -3},  {1, -1, -1}};
  for (const auto& c : cases) {
    EXPECT_EQ(plan_for(c.IMODE, c.IDAT, 1, 0).model_IDAT, c.model_IDAT)
        << "IMODE " << c.IMODE << " IDAT " << c.IDAT;
  }
}

// The options of the fits.  UTEM's continuous waveform flips every pulse;
// only the Z estimator sums pulse trains with these signs, the other modes
// keep the paired signs.  The Z value joins the in-line fit in IMODE 21 and
// the quasi-B fit in IMODE 22.  A coincident loop gets the closed-form
// estimate wherever the Z estimator runs for it (the other estimators refuse
// the survey themselves, the negative modes estimate nothing).
TEST(ModePlan, FitOptions) {
  const struct {
    const char* why;
    int IMODE, IDAT, ISURV;
    bool every_pulse_flips, with_z, coincident_loop;
  } cases[] = {
      {"Z dB/dt", 2, -1, 1, false, false, false},
      {"UTEM", 5, 2, 1, true, false, false},
      {"UTEM coincident loop", 5, -1, 4, true, false, true},
      {"coincident loop", 2, -1, 4, false, false, true},
      {"coincident loop, B field", 2, -2, 4, false, false, true},
      {"in-loop B estimator", 2, -2, 2, false, false, false},
      {"negative mode estimates nothing", -2, -1, 4, false, false, false},
      {"quasi-B refuses coincident loops itself", 20, -1, 4, false, false, false},
      {"quasi-B alone", 20, -3, 1, false, false, false},
      {"dB/dt with its quasi-B", 22, -1, 1, false, true, false},
      {"in-line alone", 1, -1, 1, false, false, false},
      {"source mapping", 12, -1, 1, false, false, false},
      {"in-line with Z", 21, -1, 1, false, true, false},
      {"negative in-line with Z culls and fits nothing", -21, -1, 1, false, false, false},
      {"total field", 0, -1, 4, false, false, false},
      {"unknown mode", 7, -1, 4, false, false, false},
  };
  for (const auto& c : cases) {
    const FitOptions f = plan_for(c.IMODE, c.IDAT, c.ISURV, 0).fit;
    EXPECT_EQ(f.every_pulse_flips, c.every_pulse_flips) << c.why;
    EXPECT_EQ(f.with_z, c.with_z) << c.why;
    EXPECT_EQ(f.coincident_loop, c.coincident_loop) << c.why;
  }
}

// AUXVEC carries the ambient-field direction in IMODE 3 and the Infinitem
// geometry in IMODE 4, whatever the data type and survey; nothing otherwise.
TEST(ModePlan, AuxiliaryVector) {
  const struct {
    int IMODE;
    AuxVector expected;
  } cases[] = {{3, AuxVector::AmbientField}, {4, AuxVector::InfinitemDepth},
               {0, AuxVector::Unused},       {2, AuxVector::Unused},
               {5, AuxVector::Unused},       {-3, AuxVector::Unused},
               {-4, AuxVector::Unused},      {INT_MIN, AuxVector::Unused}};
  for (const auto& c : cases) {
    for (int IDAT : {-2, -1}) {
      EXPECT_EQ(plan_for(c.IMODE, IDAT, 1, 0).aux_vector, c.expected) << "IMODE " << c.IMODE;
    }
  }
}

// The depth factor follows the data type of the editor's road (IDAT on the
// dB/dt road, 2 on the B-field roads, 1 on the one-branch road): 1.4 for B
// field, 1.2 for quasi-B; IMODE 20 sets 1.2 and IMODE 22 1.1 on every road.
TEST(ModePlan, DepthFactor) {
  const struct {
    const char* why;
    int IMODE, IDAT, ISURV;
    float F;
  } cases[] = {
      {"dB/dt road, dB/dt", 2, -1, 1, 1.0f},
      {"dB/dt road, ppm", 2, 1, 3, 1.0f},
      {"dB/dt road, quasi-B data", 2, -3, 1, 1.2f},
      {"dB/dt road, positive quasi-B", 2, 3, 3, 1.2f},
      {"B-field branches", 2, 2, 1, 1.4f},
      {"in-loop B", 2, -2, 2, 1.4f},
      {"UTEM B field", 5, 2, 3, 1.4f},
      {"one branch: type 1 even for B data", 1, -2, 1, 1.0f},
      {"coincident loop: one branch", 2, 2, 4, 1.0f},
      {"central loop: one branch", 2, -1, 5, 1.0f},
      {"quasi-B mode on the dB/dt road", 20, -3, 1, 1.2f},
      {"quasi-B mode on a B-field road", 20, 2, 1, 1.2f},
      {"quasi-B mode, central loop", 20, -1, 5, 1.2f},
      {"dB/dt with quasi-B", 22, -1, 1, 1.1f},
      {"dB/dt with quasi-B, quasi-B data", 22, -3, 3, 1.1f},
      {"dB/dt with quasi-B, B field", 22, 2, 1, 1.1f},
      {"in-line with Z", 21, -1, 1, 1.0f},
      {"negative even mode", -12, -1, 1, 1.0f},
      {"any 32-bit data type", 2, INT_MIN, 1, 1.0f},
      {"any 32-bit data type", 2, INT_MAX, 1, 1.0f},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(plan_for(c.IMODE, c.IDAT, c.ISURV, 0).depth_factor, c.F) << c.why;
  }
}

// The quasi-B and in-line estimators seek one conductivity per channel and
// store it in both branches; the Z estimator seeks two roots, the in-loop
// B-field estimator and the total-field path their own; modes without
// estimation have no candidates.
TEST(ModePlan, EstimatorsOfOneSolutionPerChannel) {
  const struct {
    int IMODE, IDAT, ISURV;
    bool one_solution;
  } cases[] = {{20, -3, 1, true},  {22, -1, 2, true},  {12, -1, 1, true},  {1, -1, 1, true},
               {21, -1, 1, true},  {2, -1, 1, false},  {2, -2, 2, false},  {5, 2, 1, false},
               {0, -1, 1, false},  {4, -2, 1, false},  {3, -2, 1, false},  {-12, -1, 1, false},
               {-20, -3, 1, false}, {7, -1, 1, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(plan_for(c.IMODE, c.IDAT, c.ISURV, 0).one_solution, c.one_solution)
        << "IMODE " << c.IMODE << " IDAT " << c.IDAT << " ISURV " << c.ISURV;
  }
}

TEST(ModePlan, SharpeningSelector) {
  const struct {
    int ISHARP;
    Sharpener expected;
  } cases[] = {{0, Sharpener::None},        {-4, Sharpener::None},
               {INT_MIN, Sharpener::None},  {1, Sharpener::Gradient},
               {2, Sharpener::CSharp},      {11, Sharpener::Alternative},
               {3, Sharpener::Invalid},     {12, Sharpener::Invalid},
               {INT_MAX, Sharpener::Invalid}};
  for (const auto& c : cases) {
    EXPECT_EQ(plan_for(2, -1, 1, c.ISHARP).sharpener, c.expected) << "ISHARP " << c.ISHARP;
  }
}

}  // namespace
}  // namespace varn::core
