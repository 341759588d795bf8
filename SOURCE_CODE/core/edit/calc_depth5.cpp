#include "core/edit/calc_depth5.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/base/rspln.hpp"

namespace varn::core {

const std::array<float, N_DEPTH_TABLE> DEPTH_TABLE_X = {
    -4.0f,     -3.8f,     -3.6f,     -3.4f,     -3.2f,     -3.0f,     -2.8f,
    -2.6f,     -2.4f,     -2.2f,     -2.0f,     -1.8f,     -1.50285f, -1.40028f,
    -1.29772f, -1.19516f, -1.09259f, -0.99004f, -0.88746f, -0.78489f, -0.68233f,
    -0.57978f, -0.4772f,  -0.37465f, -0.27208f, -0.16951f, -0.06695f, 0.03563f,
    0.13818f,  0.24075f,  0.34331f,  0.44587f,  0.54843f,  0.651f,    0.75356f,
    0.85612f,  0.95869f,  1.06126f,  1.16382f,  1.26637f,  1.36894f,  1.47151f,
    1.57408f,  1.67664f,  1.7792f,   1.88177f,  1.98433f,  2.08689f,  2.18946f,
    2.29201f,  2.39459f,  2.49715f,  2.8f,      3.0f,      3.2f,      3.4f,
    3.6f,      3.8f,      4.0f,      4.2f,      4.4f,      4.6f,      4.8f,
    5.0f,      5.2f,      5.4f,      5.6f,      5.8f,      6.0f};

const std::array<float, N_DEPTH_TABLE> DEPTH_TABLE_Y = {
    -2.2006f,  -2.10044f, -2.0003f,  -1.90022f, -1.79986f, -1.6996f,  -1.59881f,
    -1.49789f, -1.39657f, -1.29456f, -1.19158f, -1.08729f, -1.02579f, -0.95397f,
    -0.88696f, -0.82197f, -0.75619f, -0.68954f, -0.62297f, -0.55658f, -0.49088f,
    -0.42637f, -0.36341f, -0.30374f, -0.25078f, -0.19706f, -0.14313f, -0.09013f,
    -0.03838f, 0.01347f,  0.06633f,  0.1177f,   0.1702f,   0.22118f,  0.2737f,
    0.32461f,  0.37663f,  0.42744f,  0.47924f,  0.53057f,  0.58229f,  0.63346f,
    0.68448f,  0.73612f,  0.78661f,  0.83754f,  0.88823f,  0.93929f,  0.98985f,
    1.03989f,  1.09153f,  1.14585f,  1.24625f,  1.34627f,  1.44626f,  1.54626f,
    1.64626f,  1.74625f,  1.84628f,  1.94628f,  2.04626f,  2.14625f,  2.24625f,
    2.34627f,  2.44626f,  2.54626f,  2.64626f,  2.74626f,  2.84626f};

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

float depth_factor(int data_type, int IMODE) {
  // Decided by value: |INT_MIN| does not exist as a 32-bit integer.
  float F = (data_type == 2 || data_type == -2) ? 1.4f : 1.0f;
  if (data_type == 3 || data_type == -3 || IMODE == 20) F = 1.2f;
  if (IMODE == 22) F = 1.1f;
  return F;
}

void CALC_DEPTH5(ProcessingRequest& r, const CoreWorkArrays& w, const LineGeometry& g,
                 int data_type) {
  const int nstn = std::clamp(r.NSTN, 0, MAX_STATIONS);
  const float F = depth_factor(data_type, r.IMODE);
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
