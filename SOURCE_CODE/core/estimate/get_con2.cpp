#include "core/estimate/get_con2.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "core/estimate/apc_inv2.hpp"
#include "core/estimate/estimator_common.hpp"
#include "core/estimate/fit_step.hpp"
#include "base/errorstringlist.hpp"
#include "base/vocabulary.hpp"
#include "core/model/station_model.hpp"

namespace varn::core {

namespace {

bool usable_conductivity(float sigma) { return std::isfinite(sigma) && sigma > 0.0f; }

// The flag a channel's fit is recorded with.  A stalled fit proposed half a
// Gauss-Newton step below TOL of its conductivity: with one datum that step
// is half the residual over the derivative, so the conductivity is a root of
// the halfspace response to within twice TOL of itself -- converged.  Its
// misfit stays above the data error only where the response is steep in
// conductivity, as on the flank just before an outside receiver's response
// changes sign.  It is recorded as fitted, like the one-datum fits of the
// quasi-B and in-line estimators, so that its channel stays a candidate and
// a stalled first branch has its second branch tried.
int recorded_flag(int fit_flag) { return fit_flag == kFlagStalled ? kFlagFitted : fit_flag; }

// Branch 1 starts at SIG_ST; outside the loop a channel whose sign puts it
// on the other side of the response's sign change starts beyond that change
// instead, never above 10 S/m.
void branch1_start(const ProcessingRequest& r, const CoreWorkArrays& w, int i,
                   const ChannelArray& VOBS, ChannelArray& STCON) {
  STCON.fill(r.SIG_ST);
  if (w.INLOOP(i) != 0) return;
  const float C2 = r.CRIT_TAU(i, 2), C3 = r.CRIT_TAU(i, 3);
  const float off = w.OFF(i);
  for (int j = 1; j <= r.NCHNLZ(i); ++j) {
    const float t = w.TIMES(i, j);
    const float tau = branch1_start_tau(t, VOBS(j), r.SIG_ST, off, C2, C3);
    STCON(j) = std::min(kBranchStartMaxSigma, sigma_for_tau(t, tau, off));
  }
}

// Branch 2 starts from the branch-1 tau on the far side of the nearest
// critical time.  Returns 0, or the error code when no rule applies.
int branch2_start(const ProcessingRequest& r, const CoreWorkArrays& w, const LineGeometry& g,
                  int i, const ChannelArray& VOBS, ChannelArray& STCON,
                  FlagArray& IFLAG_TMP) {
  const float C1 = r.CRIT_TAU(i, 1), C2 = r.CRIT_TAU(i, 2), C3 = r.CRIT_TAU(i, 3);
  const bool b_field = is_b_field(r.IDAT);
  const float L = normalising_length(w, g, i);
  for (int j = 1; j <= r.NCHNLZ(i); ++j) {
    const float T1 = w.SIG1(i, j, 2);
    if (w.IFLAG(i, j, 1) != kFlagFitted) {
      IFLAG_TMP(j) = kFlagNotTried;
      continue;
    }
    if (b_field && VOBS(j) < 0.0f) continue;  // keeps its branch-1 conductivity
    float tau2;
    if (w.INLOOP(i) == 0) {
      if (C1 > T1) {
        tau2 = C1 + kBranchStartMidway * (C2 - C1);
      } else if (C1 < T1 && T1 < C2) {
        tau2 = C1 - kBranchStartBeyond;
      } else if (C2 < T1 && T1 < C3) {
        tau2 = C3 + kBranchStartBeyond;
      } else if (T1 > C3) {
        tau2 = C2 + kBranchStartMidway * (C3 - C2);
      } else {
        return IERR_GET_CON2_A;
      }
    } else {
      if (C3 > T1) {
        tau2 = C3 + kBranchStartBeyond;
      } else if (T1 > C3) {
        tau2 = C3 - kBranchStartBeyond;
      } else {
        return IERR_GET_CON2_B;
      }
    }
    STCON(j) = sigma_for_tau(w.TIMES(i, j), tau2, L);
  }
  return 0;
}

}  // namespace

void APC_COIN(int i, int N, FortranView1<const float> VOBS, float XLEN, float YLEN,
              CoreWorkArrays& w, float CUTOFF) {
  const float A = XLEN * YLEN;
  const float two_thirds = 2.0f / 3.0f;
  for (int j = 1; j <= N; ++j) {
    const float t = w.TIMES(i, j);
    // Normalised late-time voltage of a coincident loop.
    const float q =
        std::pow(VOBS(j) * 0.001f * t / 1.0e6f / (std::sqrt(A) * kTwoMu0Single), two_thirds);
    const float q2 = q * q, q4 = q2 * q2, q8 = q4 * q4;
    const float P = 1.70998f + 2.38095f * q + 6.4923f * q2 + 20.8835f * (q2 * q) +
                    71.8975f * q4 + 255.846f * (q4 * q) + 925.902f * (q4 * q2) +
                    3378.09f * (q4 * q2 * q) + 12360.9f * q8 + 110000.0f * (q8 * q);
    float S = q * (P * P);
    w.IFLAG(i, j, 1) = kFlagFitted;
    w.IFLAG(i, j, 2) = kFlagOpen;
    // Corrections of the series beyond its range; past 5.69 there is no
    // estimate.  Negative data give no real 2/3 power (S is not a number)
    // and have no estimate either.
    if (1.4f < S && S < 2.8f) {
      S = S + 0.001635f * std::pow(S, 4.892f);
    } else if (2.8f <= S && S <= 5.69f) {
      S = S + 0.004018f * std::pow(S, 4.01364f);
    } else if (S > 5.69f || std::isnan(S)) {
      S = 0.0f;
      w.IFLAG(i, j, 1) = kFlagOpen;
    }
    w.SIG1(i, j, 1) = S * 0.001f * t / (A * 1.0e-7f);
    w.SIG1(i, j, 2) = std::log10(t * 0.001f / (XLEN * kMu0Single * YLEN * w.SIG1(i, j, 1)));
    w.SIG1(i, j, 3) = 0.0f;
    w.SIG1(i, j, 4) = 0.0f;
  }
  for (int j = 1; j <= N; ++j) {
    if (VOBS(j) < CUTOFF) {
      w.IFLAG(i, j, 1) = kFlagOpen;
      w.SIG1(i, j, 1) = 0.0f;
    }
  }
}

namespace {

// Station i of GET_CON2: both branches of every channel, or the coincident-
// loop estimate.  Returns 0, or the code of a channel with no branch-2 start
// rule (branch 1 of the station is then recorded, branch 2 is not).
int get_con2_station(const ProcessingRequest& r, CoreWorkArrays& w, const LineGeometry& g,
                     const CallScalars& cs, const EstimatorSetup& e, int i) {
  const int n = r.NCHNLZ(i);
  ChannelArray STCON, VOBS, VCALC, DVDSCALC;
  FlagArray IFLAG_TMP;
  IFLAG_TMP.fill(0);
  STCON.fill(1.0f);
  for (int j = 1; j <= n; ++j) VOBS(j) = r.VZ_DATA(i, j);
  if (cs.fit.coincident_loop) {
    APC_COIN(i, n, VOBS.view(), g.XLEN, g.YLEN, w, r.CUTOFF);
    return 0;
  }
  const ForwardGeometry geo = forward_geometry(r.ISURV, g, w, i);
  const float L = normalising_length(w, g, i);
  for (int b = 1; b <= 2; ++b) {
    IFLAG_TMP.fill(0);
    if (b == 1) {
      branch1_start(r, w, i, VOBS, STCON);
    } else if (const int code = branch2_start(r, w, g, i, VOBS, STCON, IFLAG_TMP); code != 0) {
      return code;
    }
    // Start values derived from an absent critical time are no
    // conductivity (10^-9999 underflows).  In branch 1 such a channel is not
    // tried, and keeps a finite conductivity in its record.  In branch 2 it
    // starts from its own branch-1 conductivity: a station without critical
    // times (a receiver within a metre or two of a loop wire, whose curves
    // do not start with the signs the search expects) has nothing to place
    // its second branch by, yet each channel whose first branch fitted is a
    // root of its datum there.  The fit then confirms that root, and the
    // editors judge the channel as any other (two branches at one
    // conductivity lie no distance apart in tau).
    for (int j = 1; j <= n; ++j) {
      if (IFLAG_TMP(j) == kFlagOpen && !usable_conductivity(STCON(j))) {
        if (b == 1) {
          IFLAG_TMP(j) = kFlagNotTried;
          STCON(j) = r.SIG_ST;
        } else {
          STCON(j) = w.SIG1(i, j, 1);
        }
      }
    }
    VCALC.fill(-1.0e8f);
    DVDSCALC.fill(-1.0e8f);
    if (geo.defined && e.gate.defined) {
      APC_INV2(n, STCON.view(), VOBS.view(), VCALC.view(), DVDSCALC.view(), IFLAG_TMP.view(),
               geo, e.controls, e.gate, w.CHW.view(), w.TIMES.view(), i);
    }
    auto& SIG = b == 1 ? w.SIG1 : w.SIG2;
    for (int j = 1; j <= n; ++j) {
      SIG(i, j, 1) = STCON(j);
      SIG(i, j, 2) = normalised_tau(w.TIMES(i, j), STCON(j), L);
      SIG(i, j, 3) = VCALC(j);
      SIG(i, j, 4) = DVDSCALC(j);
      w.IFLAG(i, j, b) = recorded_flag(IFLAG_TMP(j));
    }
  }
  return 0;
}

}  // namespace

int GET_CON2(const ProcessingRequest& r, CoreWorkArrays& w, const LineGeometry& g,
             const CallScalars& cs) {
  const EstimatorSetup e = begin_estimation(r, w, g, cs);
  // Stations are independent here: each reads the line's inputs and writes
  // only its own rows.
  return estimate_stations(r.NSTN, w, [&](int i) { return get_con2_station(r, w, g, cs, e, i); });
}

}  // namespace varn::core
