#include "core/model/crit_times.hpp"

#include <cmath>

#include "base/vocabulary.hpp"
#include "core/model/char_curves.hpp"
#include "core/model/hhs_analytic.hpp"
#include "core/model/station_model.hpp"

namespace varn::core {

namespace {

// The signs of one station's curves as the search reads them, point by point
// along the grid, against the running sign of each curve.
//
// A point without a sign (exactly zero, or not a number) carries no
// information: the running sign stays as it was, so such a point never
// counts as a change.
//
// Nor does a point of the B field's conductivity derivative whose sign is
// rounding noise.  The model forms that derivative from the corner terms of
// the field's time derivative, scaled by 1/theta^2 (theta = sqrt(mu0 sigma /
// 4t)): late on the grid the terms are many orders larger than their sum,
// and where the true derivative has decayed below their rounding error the
// points take random signs.  Inside the loop, where this derivative never
// changes sign, that starts beyond tau 3.9 on a 200 m loop a few metres from
// a side, and earlier the larger the loop and the nearer the wire; the
// first such flip would be taken as the critical time.  So a point of that curve
// whose sign differs from the running sign counts only when the field
// itself, which the model forms without the cancellation, confirms its sign
// (b_field_derivative_sign); otherwise it has no sign.  Away from a true
// change the two agree to many digits, so a true change is always
// confirmed.  The other curves carry no such amplification: on loops of 20 m
// to 3 km, with receivers from a fraction of a millimetre to 30 loop sides
// off a wire, their rounding never reaches a point before their last true
// change.  They are
// not checked against the field: within a metre of a side the model's
// dB/dt terms are a first-order approximation, whose own sign changes the
// estimators must keep.
class CurveSigns {
 public:
  CurveSigns(const ProcessingRequest& r, const CoreWorkArrays& w, const LineGeometry& g, int i)
      : r_(r), w_(w), g_(g), i_(i),
        check_derivative_(curves_carry_sign(r) && !is_dbdt(r.IDAT)) {}

  // Reads point j of curve `plane` (1: response, 2: derivative): true when
  // its sign differs from `running`, which then takes it.
  bool changes(int j, int plane, int& running) const {
    const int s = sign_of(w_.CHARS(i_, j, plane));
    if (s == 0 || s == running) {
      if (s != 0) running = s;
      return false;
    }
    if (plane == 2 && check_derivative_ && b_field_derivative_sign(r_, w_, g_, i_, j) != s) {
      return false;
    }
    running = s;
    return true;
  }

 private:
  const ProcessingRequest& r_;
  const CoreWorkArrays& w_;
  const LineGeometry& g_;
  int i_;
  bool check_derivative_;
};

void find_outside(ProcessingRequest& r, const CoreWorkArrays& w, const LineGeometry& g, int i,
                  bool b_field) {
  if (!(w.CHARS(i, 1, 1) < 0.0f && w.CHARS(i, 1, 2) > 0.0f)) {
    for (int k = 1; k <= N_CRIT; ++k) r.CRIT_TAU(i, k) = NO_CRIT;
    return;
  }
  const CurveSigns curves(r, w, g, i);
  int s1 = sign_of(w.CHARS(i, 1, 1));
  int s2 = sign_of(w.CHARS(i, 1, 2));
  bool found1 = false, found2 = false, found3 = false;
  if (b_field) {
    // The B-field derivative starts at the beginning of the grid.
    r.CRIT_TAU(i, 1) = w.TAU(1);
    found1 = true;
  }
  for (int j = 2; j <= N_TAU && !(found1 && found2 && found3); ++j) {
    const bool c1_changed = curves.changes(j, 1, s1);
    const bool c2_changed = curves.changes(j, 2, s2);
    if (!found2 && c1_changed) {
      r.CRIT_TAU(i, 2) = w.TAU(j);
      found2 = true;
    }
    if (found1) {
      if (!found3 && c2_changed) {
        r.CRIT_TAU(i, 3) = w.TAU(j);
        found3 = true;
      }
    } else if (c2_changed) {
      r.CRIT_TAU(i, 1) = w.TAU(j);
      found1 = true;
    }
  }
}

void find_inside(ProcessingRequest& r, const CoreWorkArrays& w, const LineGeometry& g, int i) {
  if (!(w.CHARS(i, 1, 1) > 0.0f && w.CHARS(i, 1, 2) < 0.0f)) {
    for (int k = 1; k <= N_CRIT; ++k) r.CRIT_TAU(i, k) = NO_CRIT;
    return;
  }
  const CurveSigns curves(r, w, g, i);
  int s2 = sign_of(w.CHARS(i, 1, 2));
  for (int j = 2; j <= N_TAU; ++j) {
    if (curves.changes(j, 2, s2)) {
      r.CRIT_TAU(i, 3) = w.TAU(j);
      return;
    }
  }
}

}  // namespace

void CRIT_FINDER(ProcessingRequest& r, const CoreWorkArrays& w, const LineGeometry& g) {
  const bool b_field = is_b_field(r.IDAT);
  for (int i = 1; i <= r.NSTN; ++i) {
    if (w.IXREF(i) != 0) {
      for (int k = 1; k <= N_CRIT; ++k) r.CRIT_TAU(i, k) = r.CRIT_TAU(w.IXREF(i), k);
      continue;
    }
    if (w.INLOOP(i) == 0) {
      find_outside(r, w, g, i, b_field);
    } else {
      find_inside(r, w, g, i);
    }
  }
}

namespace {

// Refines one critical time: steps tau down from the stored value in steps of
// dtau over one grid step and interpolates linearly where the response
// (column 2) or its derivative (columns 1, 3) changes sign.  An evaluation
// without a sign (zero, not a number, or a conductivity that is not a finite
// positive number, as an absent critical time gives) counts as no change;
// a column without a change keeps its value.
void refine_column(ProcessingRequest& r, const CoreWorkArrays& w, const LineGeometry& g,
                   int i, int k, float dtau) {
  const ForwardGeometry f = forward_geometry(r.ISURV, g, w, i);
  if (!f.defined) return;
  const float L = normalising_length(w, g, i);
  float tau = r.CRIT_TAU(i, k) + dtau;
  float vprev = 0.0f;
  int s = 0;
  for (int m = 1; m <= N_TAU; ++m) {
    tau = tau - dtau;
    // The conductivity at which 1 ms corresponds to tau.
    const float sigma = sigma_for_tau(1.0f, tau, L);
    float v = NAN;
    if (std::isfinite(sigma) && sigma > 0.0f) {
      float RESP = 0.0f, DRESP = 0.0f;
      HHS_ANALYTIC_SUB2(f.XC, f.YC, f.SX, f.SY, sigma, f.XR, f.YR, 1.0f, 1.0f, RESP, DRESP,
                        g.IDIR, r.IDAT, 0.0f);
      v = k == 2 ? RESP : DRESP;
    }
    const int sv = sign_of(v);
    if (sv == 0) continue;
    if (s == 0) {
      // First evaluation with a sign.
      s = sv;
      vprev = v;
      continue;
    }
    if (sv != s) {
      // Zero of the straight line through (tau, v) and (tau + dtau, vprev).
      const float slope = (vprev - v) / dtau;
      const float b = v - tau * slope;
      r.CRIT_TAU(i, k) = (0.0f - b) / slope;
      return;
    }
    vprev = v;
  }
}

}  // namespace

void CRIT_REFINE2(ProcessingRequest& r, const CoreWorkArrays& w, const LineGeometry& g) {
  const float dtau = (w.TAU(2) - w.TAU(1)) / static_cast<float>(N_TAU - 1);
  for (int i = 1; i <= r.NSTN; ++i) {
    for (int k = 1; k <= N_CRIT; ++k) {
      if (w.IXREF(i) != 0) {
        // Station referred to comes earlier and is already refined.
        r.CRIT_TAU(i, k) = r.CRIT_TAU(w.IXREF(i), k);
        continue;
      }
      if (w.INLOOP(i) == 1 && (k == 1 || k == 2)) {
        r.CRIT_TAU(i, k) = ICRIT_NONE_REAL;
        continue;
      }
      refine_column(r, w, g, i, k, dtau);
    }
  }
}

}  // namespace varn::core
