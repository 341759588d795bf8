#include "emrec/s_inversion.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/constants.hpp"
#include "base/internal_error.hpp"
#include "base/vocabulary.hpp"
#include "emrec/emrec_state.hpp"
#include "emrec/s_emrec.hpp"
#include "emrec/s_halfspace.hpp"

namespace varn::emrec {

namespace {

// Above this conductivity (S/m) a gate that has not yet fitted fails: no
// geological halfspace is that conductive.
constexpr double kMaxConductivity = 10.0;
// Start of the chi-square of the previous iteration (no previous iteration).
constexpr double kNoPreviousChi2 = 1.0e12;
// A zero derivative is replaced by the smallest normal float: the step is
// then limited to sigma times the step fraction.
constexpr double kTinyDerivative = 1.1754943508222875e-38;
// Weights of the three evaluations across a gate (trapezoid rule).
constexpr double TRAPC[3] = {0.25, 0.5, 0.25};

bool is_null(float v) {
  return std::round(static_cast<double>(v)) == static_cast<double>(NULL_VALUE);
}

// Model value and conductivity derivative of gate g at the current SIG_HS.
// Returns false when the gate cannot be modelled (a sample at or before
// t = 0).
bool model_gate(int g, int MODE, int KCOMP, int NCX, int NCY, FortranView1<const double> TM,
                double TXI, FortranView1<const double> CHWM, const std::array<double, 4>& TMI,
                double& P, double& D) {
  P = 0.0;
  D = 0.0;
  const double* tmi_or_null = KCOMP == imode::kInfinitem ? TMI.data() : nullptr;
  if (is_quasi_b(MODE)) {
    // Quasi-B: the sums from gate g on; the two-point model needs its
    // offsets here as for the other data.
    S_HALFSPACE(g, MODE, NCX, NCY, TM, TXI, KCOMP, tmi_or_null, nullptr, nullptr, &P, &D,
                nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    return true;
  }
  if (!is_dbdt(MODE) && !is_b_field(MODE)) return true;  // P = D = 0
  const double DELT = CHWM(g) / 2.0;
  // Samples at the gate's start, middle and end.
  double ADJ = TM(g) - CHWM(g) / 2.0 - DELT;
  double samples[3];
  for (double& s : samples) {
    ADJ += DELT;
    s = ADJ;
  }
  for (double s : samples) {
    if (!(s > 0.0) || !std::isfinite(s)) return false;
  }
  for (int k = 0; k < 3; ++k) {
    const FortranView1<const double> t(&samples[k], 1);
    double p = 0.0, d = 0.0;
    if (is_dbdt(MODE)) {
      S_HALFSPACE(1, MODE, NCX, NCY, t, TXI, KCOMP, tmi_or_null, nullptr, nullptr, nullptr,
                  nullptr, &p, &d, nullptr, nullptr, nullptr, nullptr);
    } else if (KCOMP == imode::kSamson) {
      S_HALFSPACE(1, MODE, NCX, NCY, t, TXI, KCOMP, TMI.data(), nullptr, nullptr, nullptr,
                  nullptr, nullptr, nullptr, nullptr, nullptr, &p, &d);
    } else {
      S_HALFSPACE(1, MODE, NCX, NCY, t, TXI, KCOMP, tmi_or_null, &p, &d, nullptr, nullptr,
                  nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    }
    P += TRAPC[k] * p;
    D += TRAPC[k] * d;
  }
  return true;
}

// Fits gate g from sigma; returns true and leaves sigma at the fitted value
// when it converges.
bool fit_gate(int g, int MODE, int KCOMP, int NCX, int NCY, FortranView1<const double> OBSERVED,
              FortranView1<const double> TM, double TXI, FortranView1<const double> CHWM,
              const std::array<double, 4>& TMI, double& sigma, EmrecState& st) {
  double SDEV = std::fabs(OBSERVED(g)) * st.INV_PCERR / 100.0;
  if (!(SDEV > st.INV_CUTOFF / 2.0)) SDEV = st.INV_CUTOFF / 2.0;
  int i = 0;
  double chi2p = kNoPreviousChi2;
  double f = st.INV_PERT;
  for (;;) {
    st.INV_FLAG = kFlagIterating;
    double P = 0.0, D = 0.0;
    if (!model_gate(g, MODE, KCOMP, NCX, NCY, TM, TXI, CHWM, TMI, P, D)) {
      st.INV_FLAG = kFlagStalled;
      return false;
    }
    const double residual = OBSERVED(g) - P;
    // With a zero data error only an exact fit is a fit.
    double r;
    if (SDEV != 0.0) {
      r = residual / SDEV;
    } else {
      r = residual == 0.0 ? 0.0 : std::copysign(std::numeric_limits<double>::infinity(), residual);
    }
    const double chi2 = r * r;
    if (chi2 < 1.0) {
      st.INV_FLAG = kFlagConverged;
      return true;
    }
    if (sigma > kMaxConductivity) {
      st.INV_FLAG = kFlagTooConductive;
      return false;
    }
    if (i >= st.INV_ITMAX) {
      st.INV_FLAG = kFlagIterationLimit;
      return false;
    }
    // Gauss-Newton step r / J with J = D / SDEV, that is residual / D.
    double delta;
    if (SDEV != 0.0) {
      double J = D / SDEV;
      if (J == 0.0) J = kTinyDerivative;
      delta = r / J;
    } else {
      delta = residual / (D != 0.0 ? D : kTinyDerivative);
    }
    if (chi2p < chi2) f = f / 2.0;
    chi2p = chi2;
    if (std::fabs(delta) > sigma * f) {
      delta = std::copysign(sigma * f, delta);
      st.INV_FLAG = kFlagLimited;
    }
    sigma = sigma + delta;
    if (!(sigma > 0.0) || !std::isfinite(sigma)) {
      // A step to no conductivity at all (a step fraction of 1 or more).
      st.INV_FLAG = kFlagStalled;
      return false;
    }
    if (std::fabs(delta) / sigma >= st.INV_TOL) {
      st.SIG_HS = sigma;
      ++i;
      continue;
    }
    st.INV_FLAG = kFlagStalled;
    return false;
  }
}

}  // namespace

void S_INVERSION(int /*STN*/, int MODE, int KCOMP, int NCX, int NCY, int ICH0, int /*NLAST*/,
                 FortranView1<const double> OBSERVED, FortranView1<const double> TM, double TXI,
                 FortranView1<const double> CHWM, const std::array<double, 4>& TMI,
                 FortranView1<float> ASIG) {
  EmrecState& st = emrec_state();
  const int n = TM.extent();
  VARN_EXPECTS(OBSERVED.extent() == n && CHWM.extent() == n && ASIG.extent() == n);

  // Start value: the start conductivity, or for B-field and quasi-B data
  // the previous station's conductivity at the first gate fitted.
  double sigma0 = std::fabs(st.SIG_START);
  const float carried = bksig_at(st, ICH0);
  if (!is_dbdt(MODE) && st.SIG_START > 0.0 && !is_null(carried)) sigma0 = carried;
  st.SIG_HS = sigma0;
  double sigma = sigma0;

  ASIG.fill(NULL_REAL);
  const int first = std::max(ICH0, 1);
  const bool forward = st.SIG_START >= 0.0;
  for (int k = 0; k <= n - first; ++k) {
    const int g = forward ? first + k : n - k;
    if (fit_gate(g, MODE, KCOMP, NCX, NCY, OBSERVED, TM, TXI, CHWM, TMI, sigma, st)) {
      ASIG(g) = narrow_to_float(sigma);
    } else {
      sigma = sigma0;
      st.SIG_HS = sigma0;
    }
  }

  for (int j = 1; j <= N_BKSIG; ++j) st.BKSIG(j) = j <= n ? ASIG(j) : NULL_REAL;
}

}  // namespace varn::emrec
