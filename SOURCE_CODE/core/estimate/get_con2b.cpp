#include "core/estimate/get_con2b.hpp"

#include <cmath>

#include "base/errorstringlist.hpp"
#include "base/rspln.hpp"
#include "base/vocabulary.hpp"
#include "core/estimate/apc_inv2.hpp"
#include "core/estimate/estimator_common.hpp"
#include "core/estimate/fit_step.hpp"

namespace varn::core {

namespace {

// ln 10 in single precision: 10^v is formed as exp(ln10 v).
constexpr float kLn10 = 2.3025851f;

// Squared misfit of a residual; a data error of 0 asks for an exact match
// (0 when matched, else infinite), so nothing is divided by it.
float squared_misfit(float r, float sd) {
  if (sd > 0.0f) return (r / sd) * (r / sd);
  return r == 0.0f ? 0.0f : INFINITY;
}

// The spline of one characteristic plane of the reference station.
struct CurveSpline {
  FortranArray1<float, N_TAU> y;
  FortranArray2<float, 3, N_TAU> q, f;
  float at(const CoreWorkArrays& w, float tau) const {
    return RSPLE(1, N_TAU, FortranView1<const float>{w.TAU.a.data(), N_TAU},
                 FortranView1<const float>{y.a.data(), N_TAU},
                 FortranView2<const float>{q.a.data(), 3, N_TAU}, tau);
  }
};

// Splines the two planes of station ref's curves.  False when a plane holds a
// value that is not a finite number (log10 of a zero response): such a curve
// has no spline, and the station is not fitted.
bool spline_curves(const CoreWorkArrays& w, int ref, CurveSpline& LET, CurveSpline& LDET) {
  for (int k = 1; k <= N_TAU; ++k) {
    LET.y(k) = w.CHARS(ref, k, 1);
    LDET.y(k) = w.CHARS(ref, k, 2);
    if (!std::isfinite(LET.y(k)) || !std::isfinite(LDET.y(k))) return false;
  }
  const FortranView1<const float> tau{w.TAU.a.data(), N_TAU};
  RSPLN(1, N_TAU, tau, LET.y.view(), LET.q.view(), LET.f.view());
  RSPLN(1, N_TAU, tau, LDET.y.view(), LDET.q.view(), LDET.f.view());
  return true;
}

// Fits channel j of station i starting from sigma; on exit sigma holds the
// running conductivity that the next channel starts from.  Returns true when
// the channel converged.
bool fit_channel(const CoreWorkArrays& w, const CurveSpline& LET, const CurveSpline& LDET,
                 float T, float VOBS, float SD, float L, float& sigma) {
  float x = T * 0.001f / (sigma * kMu0Single * (L * L));
  float tau = std::log10(x);
  float damping = 0.5f;
  float previous = 1.0e10f;
  for (int count = 0;;) {
    const float f = std::exp(kLn10 * LET.at(w, tau));
    const float r = VOBS - f;
    const float R2 = squared_misfit(r, SD);
    // The damping only ever tightens: halved whenever the misfit fails to
    // decrease.
    if (R2 >= previous) damping = damping * 0.5f;
    previous = R2;
    // Relative test with the observed value's sign: a negative value (which
    // no B response of an in-loop receiver takes) passes at once and is
    // cleared by the CUTOFF rule afterwards.  A value of 0 never passes it.
    const bool relative_ok =
        VOBS < 0.0f || (VOBS > 0.0f && std::fabs(r) / VOBS < kInLoopBRelativeMisfit);
    if (relative_ok || R2 <= 1.0f) return true;
    // Newton step on the magnitude of the conductivity derivative, limited to
    // the damping factor times the conductivity (so sigma stays positive).
    const float gdr = std::exp(kLn10 * LDET.at(w, tau)) / sigma;
    float d = r / gdr;
    if (!(std::fabs(d) <= damping * sigma)) d = std::copysign(damping * sigma, d);
    ++count;
    if (count > kInLoopBMaxUpdates) return false;
    x = x * sigma / (sigma + d);
    sigma = sigma + d;
    tau = std::log10(x);
  }
}

// Station i of GET_CON2B: the channels in order, each starting from the
// conductivity the previous one ended with.
void get_con2b_station(const ProcessingRequest& r, CoreWorkArrays& w, float L, int i) {
  const int n = r.NCHNLZ(i);
  const int ref = w.IXREF(i) != 0 ? w.IXREF(i) : i;
  CurveSpline LET, LDET;
  if (!spline_curves(w, ref, LET, LDET)) return;
  float sigma = r.SIG_ST;
  for (int j = 1; j <= n; ++j) {
    const float VOBS = r.VZ_DATA(i, j);
    const float SD = data_error(VOBS, r.PCERR, r.CUTOFF);
    if (fit_channel(w, LET, LDET, w.TIMES(i, j), VOBS, SD, L, sigma)) {
      w.SIG1(i, j, 1) = sigma;
      w.SIG1(i, j, 3) = 0.0f;
      w.SIG1(i, j, 4) = 0.0f;
      w.IFLAG(i, j, 1) = kFlagFitted;
    } else {
      w.SIG1(i, j, 1) = 0.0f;
    }
  }
  // Values below the noise level give no estimate.
  for (int j = 1; j <= n; ++j) {
    if (r.VZ_DATA(i, j) < r.CUTOFF) {
      w.IFLAG(i, j, 1) = kFlagOpen;
      w.SIG1(i, j, 1) = 0.0f;
    }
  }
}

}  // namespace

int GET_CON2B(const ProcessingRequest& r, CoreWorkArrays& w, const LineGeometry& g,
              const CallScalars& cs) {
  // As every estimator: the entry reset, and with INST 0 the gates evaluated
  // at their times (the gate rule itself plays no part here).
  begin_estimation(r, w, g, cs);
  // Refused at the first station, before anything is written.
  if (r.NSTN >= 1 && !is_in_loop(r.ISURV)) return IERR_GET_CON2B;

  // The in-loop normalising length: the loop side across the offset direction.
  const float L = g.IDIR == 1 ? g.YLEN : g.XLEN;
  // Stations are independent here: each splines its reference station's
  // curves (read only) and writes only its own rows.
  return estimate_stations(r.NSTN, w, [&](int i) {
    get_con2b_station(r, w, L, i);
    return 0;
  });
}

}  // namespace varn::core
