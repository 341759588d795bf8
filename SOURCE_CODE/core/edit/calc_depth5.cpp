#include "core/edit/calc_depth5.hpp"

#include <algorithm>
#include <cmath>

#include "base/rspln.hpp"

namespace varn::core {

namespace {

constexpr float kNotEvaluated = -99999.0f;    // depth of a point never placed
constexpr float kMinConductivity = 1.0e-6f;   // S/m; at or below: no depth
constexpr float kNoDepthConductivity = 1.0e9f;  // mS/m stand-in of such a point
constexpr float kMaxConductivity = 50000.0f;  // mS/m (50 S/m); at or above: dropped
constexpr float kFirstFloor = 0.999f;         // first point must exceed 0.999 of itself

// The spline of the depth curve, rebuilt on every call.
struct DepthCurve {
  FortranArray2<float, 3, N_DEPTH_TABLE> Q{};
  FortranArray2<float, 3, N_DEPTH_TABLE> work{};

  DepthCurve() { RSPLN(1, N_DEPTH_TABLE, x(), y(), Q.view(), work.view()); }
  static FortranView1<const float> x() { return {DEPTH_TABLE_X.data(), N_DEPTH_TABLE}; }
  static FortranView1<const float> y() { return {DEPTH_TABLE_Y.data(), N_DEPTH_TABLE}; }
  // log10(depth / equivalent radius) at x.
  float operator()(float xval) const {
    return RSPLE(1, N_DEPTH_TABLE, x(), y(), {Q.a.data(), 3, N_DEPTH_TABLE}, xval);
  }
};

}  // namespace

void CALC_DEPTH5(ProcessingRequest& r, const CoreWorkArrays& w, const LineGeometry& g, float F) {
  const int nstn = std::clamp(r.NSTN, 0, MAX_STATIONS);
  const float area = g.XLEN * g.YLEN;
  const float a = std::sqrt(area) / std::sqrt(kPiSingle);  // equivalent radius, m
  const float G = 2500.0f / area;                         // time scale, 1/m2

  // A loop without area has no equivalent radius and an infinite time
  // scale: no point of the line can be placed.
  if (!(area > 0.0f) || !std::isfinite(G) || !std::isfinite(a) || !(G > 0.0f)) {
    for (int i = 1; i <= nstn; ++i) r.NTOT_OUT(i) = 0;
    return;
  }
  const DepthCurve curve;

  FortranArray1<float, MAX_CHANNELS> ZD, SIGD;
  for (int i = 1; i <= nstn; ++i) {
    r.NTOT_OUT(i) = 0;
    ZD.fill(kNotEvaluated);
    const int nedit = std::clamp(w.NEDIT(i), 0, MAX_CHANNELS);
    for (int k = 1; k <= nedit; ++k) {
      const float t = w.EDITED_SIGS(i, k, 1);
      const float s = w.EDITED_SIGS(i, k, 2);
      SIGD(k) = kNoDepthConductivity;
      if (s <= kMinConductivity) continue;
      if (!std::isfinite(s) || !std::isfinite(t) || !(t > 0.0f)) continue;
      const float x = std::log10(t * G / s);
      const float zd = a * std::pow(10.0f, curve(x));
      SIGD(k) = 1000.0f * s;
      if (std::isfinite(zd) && std::isfinite(F * zd)) ZD(k) = zd;
    }

    float Z0 = (r.IEDIT != 0) ? kFirstFloor * ZD(1) : 0.0f;
    int n = 0;
    for (int k = 1; k <= nedit; ++k) {
      if (!(ZD(k) > 0.0f && ZD(k) > Z0 && SIGD(k) < kMaxConductivity)) continue;
      n = n + 1;
      r.COND_OUT(i, n) = SIGD(k);
      r.DEP_OUT(i, n) = F * ZD(k);
      r.TIM_OUT(i, n) = w.EDITED_SIGS(i, k, 1);
      r.NTOT_OUT(i) = n;
      r.VX_DATA(i, n) = r.VX_DATA(i, k);
      r.VY_DATA(i, n) = r.VY_DATA(i, k);
      r.VZ_DATA(i, n) = r.VZ_DATA(i, k);
      if (r.IEDIT != 0) Z0 = ZD(k);  // later points must lie deeper
    }
  }
}

}  // namespace varn::core
