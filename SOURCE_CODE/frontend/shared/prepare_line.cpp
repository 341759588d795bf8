// Preparation of the line, the processing call and the undoing of its
// scaling (standalone program).
#include "frontend/shared/prepare_line.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "base/loop_area.hpp"
#include "base/vocabulary.hpp"
#include "fortio/fortran_format.hpp"
#include "fortio/numbered_output.hpp"
#include "frontend/shared/console.hpp"
#include "frontend/shared/line_plan.hpp"

namespace varn::frontend {
namespace {

using fortio::ListWrite;

// Degrees to radians in single precision (pi / 180 as the nearest float).
constexpr float kDegToRad = 0.0174532924f;

// Applies f to every non-null value of the first nstn stations of `data`,
// channels 1..NCHNL(i).
template <class F>
void for_each_value(FortranArray2<float, MAX_STATIONS, MAX_CHANNELS>& data,
                    const FortranArray1<int, MAX_STATIONS>& NCHNL, int nstn, F f) {
  for (int i = 1; i <= stations(nstn); ++i) {
    for (int j = 1; j <= channels(NCHNL(i)); ++j) {
      if (!is_null(data(i, j))) data(i, j) = f(data(i, j));
    }
  }
}

}  // namespace

bool is_null(float v) {
  // In double: the rounding of a real that is not a number, or is far out of
  // the integer range, must not be taken to an integer.
  return std::round(static_cast<double>(v)) == static_cast<double>(NULL_VALUE);
}

bool is_missing_reading(float v) { return is_null(v) || v < kInvalidBelow; }

void disable_sharpening_for_source_mapping(ControlParameters& par, const LinePlan& plan) {
  if (!plan.sharpening_refused) return;
  say_blank();
  say("For IMODE = +-12 sharpening is not allowed.");
  say("ISHARP has been changed to 0.");
  say_blank();
  par.ISHARP = 0;
}

void GETLINEDIRECTION(const FortranArray1<float, MAX_STATIONS>& RXX,
                      const FortranArray1<float, MAX_STATIONS>& RXY, int NSTN, int& LINEDIR,
                      float& DIRCOS, int& IERR) {
  if (NSTN < 1) {
    // No receivers: nothing to compare.  Treated like a single station,
    // whose first and last receivers coincide.
    LINEDIR = 1;
    DIRCOS = 1.0f;
    IERR = 0;
    return;
  }
  const int last = std::min(NSTN, MAX_STATIONS);
  const float DX = RXX(last) - RXX(1);
  const float DY = RXY(last) - RXY(1);
  if (std::fabs(DX) >= std::fabs(DY)) {
    LINEDIR = 1;
    DIRCOS = std::fabs(std::cos(std::atan2(DY, DX)));
    IERR = 0;
  } else if (std::fabs(DX) < std::fabs(DY)) {
    LINEDIR = 2;
    DIRCOS = std::fabs(std::sin(std::atan2(DY, DX)));
    IERR = 0;
  } else {
    LINEDIR = 0;  // a coordinate is not a number
    IERR = IERR_LINE_DIRECTION;
  }
}

int find_line_direction(LineData& line) {
  int IERR = 0;
  GETLINEDIRECTION(line.RXX, line.RXY, line.NSTN, line.LINEDIR, line.DIRCOS, IERR);
  line.IERR = IERR;
  // A single station has no direction to speak of: not worth a warning.
  if (line.NSTN == 1 && IERR == IERR_LINE_DIRECTION) return 0;
  return IERR;
}

void replace_invalid_values(LineData& line) {
  for (auto* data : {&line.VZ_DATA, &line.VY_DATA, &line.VX_DATA}) {
    for (float& v : data->a) {
      if (v < kInvalidBelow) v = NULL_REAL;
    }
  }
}

int infinitem_offset_code(const ControlParameters& par) {
  // The Infinitem receiver sits off the loop along one loop axis only.
  if (static_cast<double>(par.XOFF) * static_cast<double>(par.YOFF) != 0.0) {
    return IERR_INFINITEM_OFFSETS;
  }
  if (par.XOFF == 0.0f && par.YOFF == 0.0f) return IERR_INFINITEM_ZERO_OFFSETS;
  return 0;
}

float loop_bearing(const LineData& line, int i) {
  const float east = line.TXX(i, 2) - line.TXX(i, 1);
  const float north = line.TXY(i, 2) - line.TXY(i, 1);
  return std::atan2(east, north) * 180.0f / kPiSingle;
}

void write_infinitem_bearing_report(const LineData& line) {
  // The +XOFF direction is the direction from loop vertex 1 to vertex 2 of
  // the first reading; a line without readings has none to report.
  if (line.NSTN < 1) return;
  const float BEARING = loop_bearing(line, 1);
  say("- - - - Infinitem offset direction information - - - -");
  say("This is \"Infinitem\" data (IMODE=4);");
  say("Using the Tx vertices for the first data reading");
  say("the +ve XOFF direction is calculated to have a");
  say(ListWrite() << "bearing of" << BEARING << "degrees.");
  say("If incorrect please check your XOFF and YOFF values.");
  say("- - -  - - - - - - - - - - - - - - - - - - - - - - - -");
  say_blank();
  for (int i = 2; i <= stations(line.NSTN); ++i) {
    const float bearing = loop_bearing(line, i);
    if (bearing == BEARING) continue;  // a bearing that is not a number differs
    say("WARNING");
    say("Tx vertex 1-->2 bearing differs from first reading.");
    say("Infinitem Tx loops must use same vertex convention.");
    say(ListWrite() << "   Reading" << static_cast<std::int32_t>(i) << ": bearing ="
                    << bearing);
    say_blank();
  }
}

int first_mixed_loop_reading(const LineData& line) {
  for (int i = 1; i <= stations(line.NSTN) - 1; ++i) {
    for (int v = 1; v <= N_LOOP_VERTICES; ++v) {
      if (!(line.TXX(i, v) == line.TXX(i + 1, v))) return i + 1;
    }
    for (int v = 1; v <= N_LOOP_VERTICES; ++v) {
      if (!(line.TXY(i, v) == line.TXY(i + 1, v))) return i + 1;
    }
    for (int v = 1; v <= N_LOOP_VERTICES; ++v) {
      if (!(line.TXZ(i, v) == line.TXZ(i + 1, v))) return i + 1;
    }
  }
  return 0;
}

void check_fixed_loop(const LineData& line) {
  const int reading = first_mixed_loop_reading(line);
  if (reading == 0) return;
  say_blank();
  say(">>>>>ERROR");
  say("This survey has a FIXED Tx LOOP (isurv=1) and so");
  say("you cannot mix readings with different Tx loops");
  say("in one Varn input file.");
  say("Your readings appear to have mixed Tx loops.");
  say(ListWrite() << "The first Tx difference occurs at reading"
                  << static_cast<std::int32_t>(reading));
  say_blank();
  say("#### Varn ABORTED: more than 1 Tx loop found. ####");
  pause();
  stop();
}

void shift_channel_times(LineData& line) {
  // The core models an instantaneous turn-off; a linear ramp of length ROFF
  // acts, to first order, like a step at its middle.
  line.TSHIFT = 0.5f * line.par.ROFF;
  for (int k = 1; k <= MAX_CHANNELS; ++k) line.TIMES_INVARN(k) = line.TIMES_IN(k) + line.TSHIFT;
}

void refuse_loop_without_area(const LineData& line) {
  if (line.NSTN < 1) return;
  const double area = loop_area({line.TXX.a.data(), MAX_STATIONS, N_LOOP_VERTICES},
                                {line.TXY.a.data(), MAX_STATIONS, N_LOOP_VERTICES}, 1);
  if (std::isfinite(area) && area > 0.0) return;
  say_blank();
  say(">>>>>ERROR");
  say("The transmitter loop of the first reading has no area:");
  say("its four vertices coincide or lie on one line.");
  say("The loop of the first reading is the model's loop");
  say("for the whole line.");
  say_blank();
  say("#### Varn ABORTED: Tx loop without area. ####");
  pause();
  stop();
}

void refuse_zero_turns(const ControlParameters& par) {
  if (par.TXTURNS != 0 && par.RXTURNS != 0) return;
  say_blank();
  say(">>>>>ERROR");
  say("TXTURNS and RXTURNS must not be zero:");
  say("the response is scaled by the number of turns");
  say("of the transmitter loop and of the receiver.");
  say(ListWrite() << "TXTURNS =" << static_cast<std::int32_t>(par.TXTURNS));
  say(ListWrite() << "RXTURNS =" << static_cast<std::int32_t>(par.RXTURNS));
  say_blank();
  say("#### Varn ABORTED: zero Tx or Rx turns. ####");
  pause();
  stop();
}

CallScaling scale_for_call(LineData& line, const LinePlan& plan) {
  ControlParameters& p = line.par;
  refuse_zero_turns(p);
  CallScaling scaling;

  // The core models one turn of each coil: the receiver area stands in for
  // both turn counts.
  p.RXAREA = (static_cast<float>(p.RXTURNS) * p.RXAREA) * static_cast<float>(p.TXTURNS);

  if (plan.ambient_field) {
    // Samson: direction cosines (east, north, down) and magnitude of the
    // ambient field for the total-field anomaly.
    const float I = p.INC * kDegToRad;
    const float D = p.DEC * kDegToRad;
    line.AUXVEC(1) = std::sin(D) * std::cos(I);
    line.AUXVEC(2) = std::cos(I) * std::cos(D);
    line.AUXVEC(3) = -std::sin(I);
    line.AUXVEC(4) = p.AMB;
  } else if (plan.infinitem) {
    line.AUXVEC(1) = p.XOFF;  // the core completes elements 3 and 4
    line.AUXVEC(2) = p.YOFF;
  }
  scaling.utem = plan.utem;  // the core hands UTEM data back as IMODE 2

  // B-field data in pT/A: made per transmitter turn.
  scaling.per_turn = plan.per_turn;
  const float turns = static_cast<float>(p.TXTURNS);
  switch (plan.per_turn) {
    case PerTurn::Currents:
      for (double& current : line.TXCURRENT.a) current = current * p.TXTURNS;
      break;
    case PerTurn::DataAndCutoff: {
      p.CUTOFF = p.CUTOFF / turns;
      auto per_turn = [turns](float v) { return v / turns; };
      for_each_value(line.VX_DATA, line.NCHNLX, line.NSTNX, per_turn);
      for_each_value(line.VY_DATA, line.NCHNLY, line.NSTNY, per_turn);
      for_each_value(line.VZ_DATA, line.NCHNLZ, line.NSTNZ, per_turn);
      break;
    }
    case PerTurn::None:
      break;
  }
  return scaling;
}

void undo_scaling(LineData& line, const CallScaling& scaling) {
  ControlParameters& p = line.par;
  if (scaling.utem) p.IMODE = imode::kUtem;
  if (scaling.per_turn == PerTurn::DataAndCutoff) {
    // Over the channel counts as the call returned them (culled).
    const float turns = static_cast<float>(p.TXTURNS);
    p.CUTOFF = p.CUTOFF * turns;
    auto all_turns = [turns](float v) { return v * turns; };
    for_each_value(line.VX_DATA, line.NCHNLX, line.NSTNX, all_turns);
    for_each_value(line.VY_DATA, line.NCHNLY, line.NSTNY, all_turns);
    for_each_value(line.VZ_DATA, line.NCHNLZ, line.NSTNZ, all_turns);
  }
  p.RXAREA = p.RXAREA / static_cast<float>(p.TXTURNS) / static_cast<float>(p.RXTURNS);
}

namespace {

// What the Z slot held before the in-line data of an IMODE 1 line took it.
struct SavedZSlot {
  FortranArray2<float, MAX_STATIONS, MAX_CHANNELS> VZ_DATA;
  FortranArray1<int, MAX_STATIONS> NCHNLZ;
};

// IMODE 1: the core takes the in-line data from the Z slot.  The reader
// keeps them in the X arrays, where the result writer reads them: they are
// copied into the Z slot for the call and the Z slot is restored afterwards.
std::unique_ptr<SavedZSlot> hand_inline_data_in_z_slot(LineData& line, const LinePlan& plan) {
  if (!plan.inline_data) return nullptr;
  auto saved = std::make_unique<SavedZSlot>();
  saved->VZ_DATA = line.VZ_DATA;
  saved->NCHNLZ = line.NCHNLZ;
  line.VZ_DATA = line.VX_DATA;
  line.NCHNLZ = line.NCHNLX;
  return saved;
}

void restore_z_slot(LineData& line, const SavedZSlot* saved) {
  if (saved == nullptr) return;
  // The counts the call returned are those of the culled in-line data: they
  // go with the in-line (X) arrays, where the writer reads the line.
  line.NCHNLX = line.NCHNLZ;
  line.VZ_DATA = saved->VZ_DATA;
  line.NCHNLZ = saved->NCHNLZ;
}

}  // namespace

int run_processing_call(LineData& line, const LinePlan& plan, VARN_DLL_fn varn_dll,
                        ErrorString& ERRORSTRING) {
  const CallScaling scaling = scale_for_call(line, plan);
  ControlParameters& p = line.par;
  line.NCSFAIL = 0;
  const std::unique_ptr<SavedZSlot> saved_z = hand_inline_data_in_z_slot(line, plan);
  varn_dll(&p.NTIMMAX, line.TIMES_INVARN.data(), line.CHW_IN.data(), &line.NSTN,
           line.NCHNLX.data(), line.NCHNLY.data(), line.NCHNLZ.data(), line.NTXVERTEX.data(),
           line.TXX.data(), line.TXY.data(), line.NRXPOINT.data(), line.RXX.data(),
           line.RXY.data(), line.VX_DATA.data(), line.VY_DATA.data(), line.VZ_DATA.data(),
           &p.NCX, &p.NCY, &p.ISURV, line.TXCURRENT.data(), &p.RXAREA, &p.PCERR, &p.PERT,
           &p.TOL, &p.CUTOFF, &p.ITMAX, &p.SIG_ST, line.MINDELTA.data(), &p.INST, &p.NOPULS,
           &p.OFFTIM, &p.ISHARP, &p.NUM_SPLIT, &line.NCSFAIL, &p.IDAT, &p.IMODE, &p.IEDIT,
           &p.TXTURNS, &p.RXTURNS, &p.ROFF, line.AUXVEC.data(), &p.XOFF, &p.YOFF,
           line.COND_OUT.data(), line.DEP_OUT.data(), line.TIM_OUT.data(),
           line.NTOT_OUT.data(), line.COORDEN.data(), line.MIDPT.data(),
           line.CRIT_TAU.data(), &line.IERR, ERRORSTRING.data(), ERRORSTRING_LEN);
  restore_z_slot(line, saved_z.get());
  undo_scaling(line, scaling);
  return line.IERR;
}

}  // namespace varn::frontend
