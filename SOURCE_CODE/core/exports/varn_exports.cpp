// The C interface of the processing library: three exported symbols with
// every argument by address and text lengths trailing by value.  This file is
// only the shell: it checks what a caller can get wrong (the extents, and the
// controls the processing defines only for some values), unpacks the
// arguments into a ProcessingRequest and hands it to the stage sequence.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>

#include "base/constants.hpp"
#include "base/errorstringlist.hpp"
#include "base/internal_error.hpp"
#include "base/loop_area.hpp"
#include "base/vocabulary.hpp"
#include "core/mode_plan.hpp"
#include "core/processing_request.hpp"
#include "core/stage_sequence.hpp"
#include "fortio/numbered_output.hpp"
#include "varn_dll.h"

namespace {

using varn::FortranView1;
using varn::FortranView2;
using varn::MAX_CHANNELS;
using varn::MAX_STATIONS;

constexpr int kVersion = 500;
constexpr std::string_view kVersionText = "VArn v5.50c (Mar 2022)";

// Fortran assignment to a text of length len: copy what fits, pad with blanks.
void assign_text(char* dest, int32_t len, std::string_view text) {
  if (dest == nullptr || len <= 0) return;
  const std::size_t total = static_cast<std::size_t>(len);
  const std::size_t n = std::min(text.size(), total);
  std::copy_n(text.data(), n, dest);
  std::fill(dest + n, dest + total, ' ');
}

// A refusal of the shell: the code it returns and the text that goes with it.
// The refusals are the shell's own, not failures of a stage: each text names
// the refused argument and the values it may take, so that a caller can tell
// every refusal apart (the error table has one row per code, and the fit
// controls below share the code of the unknown error).  Texts follow the
// table's "NAME INVALID - ..." form and fit its 70 characters.
struct Refusal {
  int code = 0;  // 0: accepted
  std::string_view text;

  constexpr Refusal() = default;
  // Built at compile time only: a text longer than ERRORSTRING does not
  // compile.
  consteval Refusal(int refusal_code, std::string_view refusal_text)
      : code(refusal_code), text(refusal_text) {
    if (refusal_text.size() > static_cast<std::size_t>(varn::ERRORSTRING_LEN)) {
      throw "a refusal text longer than ERRORSTRING";
    }
  }
};

// Codes of the error table for the controls refused on entry.  A control
// without a row of its own (the fit controls, the loop) takes the code of the
// unknown error, the closest the table has.
constexpr int kIerrIdatInvalid = 11;
constexpr int kIerrComponentProblem = 17;
constexpr int kIerrIsurvInvalid = varn::IERR_ISURV_INVALID;
constexpr int kIerrFitControl = varn::IERR_UNKNOWN;

constexpr Refusal kRefuseNstn{varn::IERR_TOO_MANY_STATIONS,
                              "NSTN INVALID - NSTN (stations on the line) must be 0 to 1000"};
constexpr Refusal kRefuseNchnlx{varn::IERR_TOO_MANY_CHANNELS,
                                "NCHNLX INVALID - NCHNLX (channels of a station) must be 0 to 200"};
constexpr Refusal kRefuseNchnly{varn::IERR_TOO_MANY_CHANNELS,
                                "NCHNLY INVALID - NCHNLY (channels of a station) must be 0 to 200"};
constexpr Refusal kRefuseNchnlz{varn::IERR_TOO_MANY_CHANNELS,
                                "NCHNLZ INVALID - NCHNLZ (channels of a station) must be 0 to 200"};
constexpr Refusal kRefuseIdat{kIerrIdatInvalid,
                              "IDAT INVALID - IDAT (data type) must be -3, -2, -1, 1, 2 or 3"};
constexpr Refusal kRefuseIsurv{kIerrIsurvInvalid,
                               "ISURV INVALID - ISURV (survey geometry) must be 1 to 5"};
constexpr Refusal kRefuseNcx{kIerrComponentProblem,
                             "NCX INVALID - in IMODE 0 and 4 NCX (X component) must be -1, 0 or 1"};
constexpr Refusal kRefuseNcy{kIerrComponentProblem,
                             "NCY INVALID - in IMODE 0 and 4 NCY (Y component) must be -1, 0 or 1"};
constexpr Refusal kRefuseInst{kIerrFitControl,
                              "INST INVALID - INST (gate integration) must be 0 or 1"};
constexpr Refusal kRefuseItmax{kIerrFitControl,
                               "ITMAX INVALID - ITMAX (fit iterations) must be at most 1000"};
constexpr Refusal kRefuseNopuls{kIerrFitControl,
                                "NOPULS INVALID - NOPULS (transmitter pulses) must be 1 to 100"};
constexpr Refusal kRefuseRxarea{
    kIerrFitControl, "RXAREA INVALID - RXAREA (response scale, m2) must be finite and not 0"};
constexpr Refusal kRefusePert{kIerrFitControl,
                              "PERT INVALID - PERT (fit step) must be finite and not 0"};
constexpr Refusal kRefuseSigSt{
    kIerrFitControl, "SIG_ST INVALID - SIG_ST must be finite, > 0; < 0 only in IMODE 0, 3, 4"};
constexpr Refusal kRefuseRoff{kIerrFitControl,
                              "ROFF INVALID - ROFF (turn-off ramp, ms) must be a finite number"};
constexpr Refusal kRefuseOfftim{
    kIerrFitControl, "OFFTIM INVALID - OFFTIM (ms per earlier pulse) must be a finite number"};
constexpr Refusal kRefuseLoop{kIerrFitControl,
                              "TXX, TXY INVALID - station 1's loop must have an area above 0 m2"};

static_assert(varn::MAX_STATIONS == 1000 && varn::MAX_CHANNELS == 200 &&
                  varn::MAX_ITMAX == 1000 && varn::MAX_NOPULS == 100,
              "the refusal texts state these bounds");

// The counts index fixed (1000,200) arrays: a caller's NSTN or channel count
// outside them would make every later stage read and write out of bounds.
Refusal check_extents(int32_t nstn, const int32_t* nchx, const int32_t* nchy,
                      const int32_t* nchz) {
  if (nstn < 0 || nstn > MAX_STATIONS) return kRefuseNstn;
  const auto outside = [](int32_t n) { return n < 0 || n > MAX_CHANNELS; };
  for (int i = 0; i < nstn; ++i) {
    if (outside(nchx[i])) return kRefuseNchnlx;
    if (outside(nchy[i])) return kRefuseNchnly;
    if (outside(nchz[i])) return kRefuseNchnlz;
  }
  return {};
}

// Failures caught by the shell are traced on a numbered output of their own,
// varn::kFailureTraceUnit: fort.922 (922 for error 22) in the caller's
// working directory.
void trace_failure(std::string_view what, std::string_view detail) noexcept {
  try {
    std::string line = " VARN_DLL ";
    line.append(what).append(detail).append(" (returned as error 22)");
    varn::fortio::write_line(varn::kFailureTraceUnit, line);
    varn::fortio::close_unit(varn::kFailureTraceUnit);  // on disk now; a later write appends
  } catch (...) {
    // The trace is best-effort; the call still returns its error code.
  }
}

// The controls of one call that decide what the processing can do.
struct Controls {
  int32_t NSTN, IDAT, ISURV, IMODE, ISHARP, NCX, NCY, INST, ITMAX, NOPULS;
  float RXAREA, SIG_ST, PERT, ROFF, OFFTIM;
  const float* TXX;
  const float* TXY;
};

// Refuses, before any work, a call that the processing cannot carry out but
// would otherwise answer with success and an empty image: a data type, survey
// geometry or component selector outside the values the processing defines,
// and, when the call estimates conductivities, fit controls that give no
// model (no pulse, no gate rule, a zero response scale, start conductivity or
// step, a start conductivity below 0 outside the modes that fit gate by gate
// in the halfspace module, a loop without area, a ramp or pulse spacing that
// is not a number) or unbounded work (ITMAX, NOPULS).  Modes that estimate
// nothing (IMODE 0 with IDAT 1 or 2, the negative modes) keep their empty,
// successful result.
// The first refused argument in this order decides.  Every decision compares
// values: nothing is negated or added.
Refusal check_controls(const Controls& c) {
  using varn::is_one_of;
  if (!varn::is_data_type(c.IDAT)) return kRefuseIdat;
  if (!varn::is_survey_geometry(c.ISURV)) return kRefuseIsurv;
  const varn::core::ModePlan plan = varn::core::plan_for(c.IMODE, c.IDAT, c.ISURV, c.ISHARP);
  // The total-field culling selects its components by the pair (NCX, NCY),
  // each -1 (without Z), 0 (not used) or 1 (with Z).
  if (plan.culling == varn::core::Culling::TotalField) {
    if (!is_one_of(c.NCX, {-1, 0, 1})) return kRefuseNcx;
    if (!is_one_of(c.NCY, {-1, 0, 1})) return kRefuseNcy;
  }
  if (plan.estimator == varn::core::Estimator::None) return {};

  const auto finite_nonzero = [](float v) { return std::isfinite(v) && v != 0.0f; };
  if (!is_one_of(c.INST, {0, 1})) return kRefuseInst;
  if (c.ITMAX > varn::MAX_ITMAX) return kRefuseItmax;
  if (c.NOPULS < 1 || c.NOPULS > varn::MAX_NOPULS) return kRefuseNopuls;
  if (!finite_nonzero(c.RXAREA)) return kRefuseRxarea;
  if (!finite_nonzero(c.PERT)) return kRefusePert;
  // The fits start from the magnitude of SIG_ST, which must be a
  // conductivity.  Its sign is a control only where the halfspace module
  // fits each station gate by gate (IMODE 0, 3, 4): below 0 the gates are
  // fitted from the latest to the earliest, each station afresh from
  // |SIG_ST|.  The estimators of the other modes start from SIG_ST itself
  // and take logarithms of the normalised times it gives: there it must be
  // above 0.
  if (!std::isfinite(c.SIG_ST)) return kRefuseSigSt;
  const bool signed_start = plan.estimator == varn::core::Estimator::TotalField;
  if (!(c.SIG_ST > 0.0f || (signed_start && c.SIG_ST < 0.0f))) return kRefuseSigSt;
  if (!std::isfinite(c.ROFF)) return kRefuseRoff;
  if (!std::isfinite(c.OFFTIM)) return kRefuseOfftim;
  if (c.NSTN >= 1) {
    // Station 1's loop gives the model's loop for the whole line.
    const double area =
        varn::loop_area({c.TXX, MAX_STATIONS, varn::N_LOOP_VERTICES},
                        {c.TXY, MAX_STATIONS, varn::N_LOOP_VERTICES}, 1);
    if (!(std::isfinite(area) && area > 0.0)) return kRefuseLoop;
  }
  return {};
}

}  // namespace

extern "C" {

VARN_EXPORT void VARN_DLL(
    int32_t* NTIMMAX, float* TIMES_INVARN, float* CHW_IN, int32_t* NSTN,
    int32_t* NCHNLX, int32_t* NCHNLY, int32_t* NCHNLZ, int32_t* NTXVERTEX,
    float* TXX, float* TXY, int32_t* NRXPOINT, float* RXX, float* RXY,
    float* VX_DATA, float* VY_DATA, float* VZ_DATA, int32_t* NCX, int32_t* NCY,
    int32_t* ISURV, double* TXCURRENT, float* RXAREA, float* PCERR,
    float* PERT, float* TOL, float* CUTOFF, int32_t* ITMAX, float* SIG_ST,
    float* MINDELTA, int32_t* INST, int32_t* NOPULS, float* OFFTIM,
    int32_t* ISHARP, int32_t* NUM_SPLIT, int32_t* NCSFAIL, int32_t* IDAT,
    int32_t* IMODE, int32_t* IEDIT, int32_t* TXTURNS, int32_t* RXTURNS,
    float* ROFF, float* AUXVEC, float* XOFF, float* YOFF, float* COND_OUT,
    float* DEP_OUT, float* TIM_OUT, int32_t* NTOT_OUT, float* COORDEN,
    float* MIDPT, float* CRIT_TAU, int32_t* IERR, char* ERRORSTRING,
    int32_t ERRORSTRING_len) {
  Refusal refused = check_extents(*NSTN, NCHNLX, NCHNLY, NCHNLZ);
  if (refused.code == 0) {
    refused = check_controls({.NSTN = *NSTN, .IDAT = *IDAT, .ISURV = *ISURV, .IMODE = *IMODE,
                              .ISHARP = *ISHARP, .NCX = *NCX, .NCY = *NCY, .INST = *INST,
                              .ITMAX = *ITMAX, .NOPULS = *NOPULS, .RXAREA = *RXAREA,
                              .SIG_ST = *SIG_ST, .PERT = *PERT, .ROFF = *ROFF,
                              .OFFTIM = *OFFTIM, .TXX = TXX, .TXY = TXY});
  }
  if (refused.code != 0) {
    *IERR = refused.code;
    assign_text(ERRORSTRING, ERRORSTRING_len, refused.text);
    return;
  }

  constexpr int S = MAX_STATIONS, C = MAX_CHANNELS;
  varn::core::ProcessingRequest r{
      .NTIMMAX = *NTIMMAX,
      .TIMES_INVARN = FortranView1<const float>(TIMES_INVARN, C),
      .CHW_IN = FortranView1<const float>(CHW_IN, C),
      .NSTN = *NSTN,
      .NCHNLX = FortranView1<int>(NCHNLX, S),
      .NCHNLY = FortranView1<int>(NCHNLY, S),
      .NCHNLZ = FortranView1<int>(NCHNLZ, S),
      .NTXVERTEX = FortranView1<const int>(NTXVERTEX, S),
      .TXX = FortranView2<float>(TXX, S, varn::N_LOOP_VERTICES),
      .TXY = FortranView2<float>(TXY, S, varn::N_LOOP_VERTICES),
      .NRXPOINT = FortranView1<const int>(NRXPOINT, S),
      .RXX = FortranView1<float>(RXX, S),
      .RXY = FortranView1<float>(RXY, S),
      .VX_DATA = FortranView2<float>(VX_DATA, S, C),
      .VY_DATA = FortranView2<float>(VY_DATA, S, C),
      .VZ_DATA = FortranView2<float>(VZ_DATA, S, C),
      .NCX = *NCX,
      .NCY = *NCY,
      .ISURV = *ISURV,
      .TXCURRENT = FortranView1<const double>(TXCURRENT, S),
      .RXAREA = *RXAREA,
      .PCERR = *PCERR,
      .PERT = *PERT,
      .TOL = *TOL,
      .CUTOFF = *CUTOFF,
      .ITMAX = *ITMAX,
      .SIG_ST = *SIG_ST,
      .MINDELTA = FortranView1<const float>(MINDELTA, S),
      .INST = *INST,
      .NOPULS = *NOPULS,
      .OFFTIM = *OFFTIM,
      .ISHARP = *ISHARP,
      .NUM_SPLIT = *NUM_SPLIT,
      .NCSFAIL = *NCSFAIL,
      .IDAT = *IDAT,
      .IMODE = *IMODE,
      .IEDIT = *IEDIT,
      .TXTURNS = *TXTURNS,
      .RXTURNS = *RXTURNS,
      .ROFF = *ROFF,
      .AUXVEC = FortranView1<float>(AUXVEC, 4),
      .XOFF = *XOFF,
      .YOFF = *YOFF,
      .COND_OUT = FortranView2<float>(COND_OUT, S, C),
      .DEP_OUT = FortranView2<float>(DEP_OUT, S, C),
      .TIM_OUT = FortranView2<float>(TIM_OUT, S, C),
      .NTOT_OUT = FortranView1<int>(NTOT_OUT, S),
      .COORDEN = FortranView2<float>(COORDEN, S, 2),
      .MIDPT = FortranView2<float>(MIDPT, S, 2),
      .CRIT_TAU = FortranView2<float>(CRIT_TAU, S, varn::N_CRIT),
      .IERR = *IERR,
  };
  // Nothing may escape into a C caller: an internal inconsistency (or any
  // other failure) ends the call with the table's "unknown error".  What the
  // failure knows (its text and, for an InternalError, where it was raised)
  // goes to the trace output, where a developer finds it.
  try {
    varn::core::run_stages(r);
  } catch (const varn::InternalError& e) {
    trace_failure("internal error at ", e.what());
    *IERR = varn::IERR_UNKNOWN;
  } catch (const std::exception& e) {
    trace_failure("failure: ", e.what());
    *IERR = varn::IERR_UNKNOWN;
  } catch (...) {
    trace_failure("failure of unknown kind", "");
    *IERR = varn::IERR_UNKNOWN;
  }
  // On success the caller's text is left exactly as it was passed.
  if (*IERR != 0) {
    assign_text(ERRORSTRING, ERRORSTRING_len, varn::ERRORSTRINGLIST(*IERR));
  }
}

VARN_EXPORT void VARN_VERSION(int32_t* IVER) { *IVER = kVersion; }

VARN_EXPORT void VARN_VERSIONCHAR(char* VSTRING, int32_t VSTRING_len) {
  // 79 characters: the version text, then blanks.
  char text[varn::VERSIONCHAR_LEN];
  std::memset(text, ' ', sizeof text);
  std::memcpy(text, kVersionText.data(), kVersionText.size());
  assign_text(VSTRING, std::min<int32_t>(VSTRING_len, varn::VERSIONCHAR_LEN),
              std::string_view(text, sizeof text));
}

}  // extern "C"
