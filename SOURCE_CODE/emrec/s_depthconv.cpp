#include "emrec/s_depthconv.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "base/constants.hpp"
#include "base/depth_curve.hpp"
#include "base/internal_error.hpp"
#include "base/vocabulary.hpp"
#include "fortio/fortran_format.hpp"
#include "fortio/numbered_output.hpp"
#include "emrec/emrec_state.hpp"
#include "emrec/hankel_j0.hpp"
#include "emrec/s_spline.hpp"

namespace varn::emrec {

namespace {

// sqrt(pi) with pi rounded to ten decimals (1.7724538509083954): the value
// this conversion has always used; it differs from the full sqrt(pi) in the
// 12th digit.
const double SQRTPI = std::sqrt(kPiTenDecimals);
// mu0 to twelve significant digits, as this conversion has always used it.
constexpr double kMu0Depth = kMu0DepthConversion;

constexpr double kMinConductivity = 1.0e-6;  // S/m; at or below: no depth
constexpr float kShortRamp = 0.000399f;      // s; up to here B data use the depth curve
constexpr float kRampTableLimit = 0.001f;    // s; ramp table B up to here, C beyond
constexpr float kBFieldFactor = 1.4f;        // depth factor of B-field data
constexpr float kQuasiBFactor = 1.2f;        // depth factor of quasi-B data
constexpr double kReferenceConductivity = static_cast<double>(0.1f);  // S/m of the ramp tables

// Ramp corrections of the diffusion depth for B-field data: x = log10 of
// the diffusion depth scaled to 0.1 S/m, B for ramps up to 1 ms, C beyond.
constexpr int N_RAMP_TABLE = 55;
constexpr float RAMP_TABLE_X[N_RAMP_TABLE] = {
    0.69702f, 0.73367f, 0.77032f, 0.80697f, 0.84362f, 0.88027f, 0.91692f, 0.95356f, 0.99021f,
    1.02686f, 1.06351f, 1.10016f, 1.13681f, 1.17346f, 1.21011f, 1.24676f, 1.28341f, 1.32006f,
    1.35671f, 1.39336f, 1.43001f, 1.46666f, 1.50331f, 1.53996f, 1.57661f, 1.61326f, 1.64991f,
    1.68655f, 1.7232f,  1.75985f, 1.7965f,  1.83315f, 1.8698f,  1.90645f, 1.9431f,  1.97975f,
    2.0164f,  2.05305f, 2.0897f,  2.12635f, 2.163f,   2.19965f, 2.2363f,  2.27295f, 2.3096f,
    2.34625f, 2.3829f,  2.41954f, 2.45619f, 2.49284f, 2.52949f, 2.56614f, 2.60279f, 2.63944f,
    2.67609f};
constexpr float RAMP_TABLE_B[N_RAMP_TABLE] = {
    0.6633244f,   0.6327686f,   0.6013546f,   0.5701949f,   0.5392047f,   0.5084826f,
    0.4780116f,   0.44847408f,  0.42118302f,  0.3962749f,   0.37369978f,  0.3531716f,
    0.33297935f,  0.3131271f,   0.29395396f,  0.27663922f,  0.26000363f,  0.24438392f,
    0.22945605f,  0.21554331f,  0.20197052f,  0.18941282f,  0.17720783f,  0.16562809f,
    0.15404837f,  0.14348373f,  0.13325904f,  0.12337352f,  0.1138407f,   0.10498382f,
    0.096806064f, 0.08930424f,  0.08180241f,  0.07519778f,  0.06909603f,  0.06367024f,
    0.058244433f, 0.054186434f, 0.050128464f, 0.046070468f, 0.042844705f, 0.03961898f,
    0.036896124f, 0.03417329f,  0.032126367f, 0.029403538f, 0.026680684f, 0.024633775f,
    0.021408029f, 0.018685186f, 0.015459455f, 0.011401448f, 0.00734346f,  0.003285468f,
    0.0f};
constexpr float RAMP_TABLE_C[N_RAMP_TABLE] = {
    0.69184f, 0.6595f,  0.62825f, 0.59743f, 0.56688f, 0.53666f, 0.50695f, 0.47843f, 0.45182f,
    0.42775f, 0.40619f, 0.386f,   0.36683f, 0.34799f, 0.33039f, 0.3141f,  0.29917f, 0.28492f,
    0.27134f, 0.25914f, 0.24722f, 0.23632f, 0.22542f, 0.21519f, 0.20497f, 0.19544f, 0.18555f,
    0.17602f, 0.16682f, 0.15729f, 0.14843f, 0.13923f, 0.13038f, 0.12152f, 0.11334f, 0.10482f,
    0.09665f, 0.08948f, 0.08198f, 0.07538f, 0.06928f, 0.06317f, 0.05775f, 0.05232f, 0.04759f,
    0.04285f, 0.0388f,  0.03474f, 0.03f,    0.02595f, 0.02121f, 0.01648f, 0.01174f, 0.00701f,
    0.00228f};

// A natural spline through a fixed table, set up once.
struct Spline {
  std::vector<double> x, y, y2;
  bool valid = false;

  Spline(const float* xs, const float* ys, int n)
      : x(xs, xs + n), y(ys, ys + n), y2(static_cast<std::size_t>(n), 0.0) {
    valid = S_SPLINE(view(x), view(y), 1.0e30, 1.0e30, {y2.data(), n});
  }
  double operator()(double xv) const { return S_SPLINT(view(x), view(y), view(y2), xv); }
  static FortranView1<const double> view(const std::vector<double>& v) {
    return {v.data(), static_cast<int>(v.size())};
  }
};

const Spline& depth_curve() {
  static const Spline s(DEPTH_TABLE_X.data(), DEPTH_TABLE_Y.data(), N_DEPTH_TABLE);
  return s;
}
const Spline& ramp_table(bool long_ramp) {
  static const Spline b(RAMP_TABLE_X, RAMP_TABLE_B, N_RAMP_TABLE);
  static const Spline c(RAMP_TABLE_X, RAMP_TABLE_C, N_RAMP_TABLE);
  return long_ramp ? c : b;
}

// DEPTH(i) = v when v is a finite depth a float can hold; else DEPTH(i)
// keeps its value.
void set_depth(FortranView1<float> DEPTH, int i, double v) {
  if (std::isfinite(v) && std::fabs(v) <= std::numeric_limits<float>::max()) {
    DEPTH(i) = static_cast<float>(v);
  }
}

// Depth-curve depth of a gate at time t (s) with conductivity sigma.
void curve_depth(int MODE, double t, double sigma, double L, FortranView1<float> DEPTH, int i) {
  const Spline& curve = depth_curve();
  if (!curve.valid) return;
  const double r_eq = L / SQRTPI;  // radius of the circle of the loop's area
  const double t_ms = 1000.0 * t;
  const double tau = t_ms * (2500.0 / (L * L)) / sigma;
  const double y = curve(std::log10(tau));
  const double f = is_b_field(MODE) ? static_cast<double>(kBFieldFactor)
                   : is_quasi_b(MODE) ? static_cast<double>(kQuasiBFactor)
                                     : 1.0;
  set_depth(DEPTH, i, std::pow(10.0, y) * f * r_eq);
}

// Ramp-corrected diffusion depth of B-field data at window start t0 > 0.
void ramp_table_depth(double t0, double sigma, bool long_ramp, FortranView1<float> DEPTH, int i) {
  const Spline& table = ramp_table(long_ramp);
  if (!table.valid) return;
  const double d = std::sqrt(t0 / (sigma * kMu0Depth));  // diffusion depth, m
  const double s = std::log10(d) + std::log10(std::sqrt(sigma / kReferenceConductivity));
  double c;
  if (s < table.x.front()) {
    c = table.y.front();
  } else if (s <= table.x.back()) {
    c = table(s);
  } else {
    c = 0.0;
  }
  const double e = std::log10(d) + c;
  if (!(std::fabs(e) < 38.0)) return;  // no float depth
  DEPTH(i) = std::pow(10.0f, static_cast<float>(e));
}

// --- Electric-field depth (Infinitem data) --------------------------------------

constexpr double kHankelTolerance = 1.0e-4;
// The upward pass sums at least the terms 117..123, the downward pass the
// terms 116..105, before a small term may end it.
constexpr int kUpwardMinimum = 122;
constexpr int kDownwardMinimum = 106;
constexpr int kMaxRampPoints = 1001;
constexpr int kMaxDepthPoints = 102;
constexpr float kZminFactor = 0.9f;
constexpr float kZmaxFactor = 1.1f;
constexpr float kDbdtZminScale = 1.4f;  // dB/dt: z_min further times 0.5 / 1.4

// exp(0.2 (j - 116)) for j = 1..283: the filter's abscissae times P / base.
const std::array<double, N_WJ0 + 1>& abscissa_scale() {
  static const std::array<double, N_WJ0 + 1> a = [] {
    std::array<double, N_WJ0 + 1> v{};
    for (int j = 1; j <= N_WJ0; ++j) v[static_cast<std::size_t>(j)] = std::exp(kWJ0Spacing * (j - kWJ0Centre));
    return v;
  }();
  return a;
}

// e^(Z lambda) erfc(h + lambda): where erfc has underflowed to 0 the product
// is 0 (e^(Z lambda) may then be beyond the double range: it overflows only
// for Z lambda > 709, and then h + lambda > 37 > 27, where erfc is 0).
double exp_erfc(double Zl, double arg) {
  const double e = std::erfc(arg);
  return e == 0.0 ? 0.0 : std::exp(Zl) * e;
}

double kernel(int MODE, double lambda, double Z, double h, double c0) {
  if (is_dbdt(MODE)) {
    return (exp_erfc(Z * lambda, h + lambda) * lambda - c0 * std::exp(-(lambda * lambda))) *
           lambda * 1000.0;
  }
  return (exp_erfc(Z * lambda, h + lambda) * (4.0 * (lambda * lambda) + 3.0 + 2.0 * Z * lambda) -
          c0 * lambda * std::exp(-(lambda * lambda)) - std::exp(-Z * lambda) * std::erfc(lambda - h)) *
         lambda * 1.0e6;
}

void accuracy_warning(double P, double Z) {
  fortio::write_line(
      kHalfspaceTraceUnit,
      (fortio::ListWrite()
       << "**** WARNING: desired accuracy not achieved in HANKEL _HED_EX at BIGP =" << P
       << " and BIGZ = " << Z << " ****")
          .str());
  fortio::write_line(kHalfspaceTraceUnit, " ");
}

struct ElectricGeometry {
  double X[2];     // source points on the line, m
  double sign[2];  // -1, +1
  double L4;       // loop extent along the line, m
};

ElectricGeometry electric_geometry(const std::array<double, 4>& TMI) {
  double d = TMI[0], L4 = TMI[2];
  if (TMI[0] == 0.0) {
    d = TMI[1];
    L4 = TMI[3];
  }
  return {{-(d + L4) / 2.0, (L4 - d) / 2.0}, {-1.0, 1.0}, L4};
}

void write_search(int nz, const double* z, const double* E, int i, double t0, double zeta,
                  float sigma, float depth) {
  for (int m = 1; m <= nz; ++m) {
    fortio::write_line(kHalfspaceTraceUnit,
                       (fortio::ListWrite() << "M=" << static_cast<std::int32_t>(m)
                                            << "  DEPTH=" << z[m] << "  EX(M)=" << E[m])
                           .str());
  }
  fortio::write_line(kHalfspaceTraceUnit,
                     (fortio::ListWrite() << "channel=" << static_cast<std::int32_t>(i)
                                          << "  tm0=" << t0 << "  zetaw=" << zeta
                                          << "  asig(i)=" << sigma << "  depth(i)=" << depth)
                         .str());
  fortio::write_line(kHalfspaceTraceUnit,
                     (fortio::ListWrite() << "***** WARNING: maximum E-field not found").str());
}

void electric_depth(int MODE, double t, double ramp, double sigma, float sigma_f,
                    const ElectricGeometry& geo, FortranView1<float> DEPTH, int i) {
  const double t0 = t - ramp / 2.0;
  // Ramp points as for the model: one at t0 for a short ramp, else the
  // trapezoid rule over [t0, t0 + ramp].
  int N;
  double h = 0.0;
  if (ramp < t0 / 10.0) {
    N = 1;
  } else if (ramp < t0 / 3.0) {
    N = 3;
    h = ramp / 2.0;
  } else {
    const double q = ramp / t0;
    N = q < kMaxRampPoints - 2.5 ? static_cast<int>(std::round(q)) + 3 : kMaxRampPoints;
    h = ramp / (N - 1);
  }
  const double mu_sigma = sigma * kMu0Depth;
  double zmin = static_cast<double>(kZminFactor) * std::sqrt(t0 / mu_sigma);
  if (is_dbdt(MODE)) zmin = zmin * 0.5 / static_cast<double>(kDbdtZminScale);
  const double zmax = static_cast<double>(kZmaxFactor) * std::sqrt((ramp + t0) / mu_sigma);
  const double dz = std::max((zmax - zmin) / 100.0, 1.0);
  const double count = (zmax - zmin) / dz + 1.0;
  const int nz = count >= 1.0 && count < kMaxDepthPoints ? static_cast<int>(count) : 0;
  double z[kMaxDepthPoints + 1], E[kMaxDepthPoints + 1];
  for (int m = 1; m <= nz; ++m) {
    z[m] = zmin + (m - 1) * dz;
    E[m] = 0.0;
  }
  double P[2];
  double zeta = 0.0;
  for (int k = 1; k <= N; ++k) {
    const double tk = N == 1 ? t0 : t0 + (k - 1) * h;
    const double Dk = N == 1 ? 1.0 : ((k == 1 || k == N) ? 0.5 : 1.0) / (N - 1);
    zeta = std::sqrt(tk / mu_sigma);
    const double Q = is_dbdt(MODE) ? tk * zeta : zeta * zeta;
    for (int j = 0; j < 2; ++j) {
      P[j] = std::max(std::fabs(geo.X[j]), geo.L4 / 100.0) / zeta;
      // A source point on the receiver with a loop of no extent: no field.
      if (!(P[j] > 0.0) || !std::isfinite(P[j])) return;
    }
    for (int m = 1; m <= nz; ++m) {
      const double Z = z[m] / zeta;
      double S = 0.0;
      for (int j = 0; j < 2; ++j) {
        S += 2.0 * geo.sign[j] * depthconv_detail::hankel_field(MODE, P[j], Z);
      }
      E[m] += Dk * S / Q;
    }
  }

  if (is_dbdt(MODE)) {
    // The first local maximum of |E| going down.
    int mx = nz >= 1 ? 1 : 0;
    while (mx >= 1 && mx < nz && std::fabs(E[mx + 1]) > std::fabs(E[mx])) ++mx;
    if (mx >= 1) set_depth(DEPTH, i, z[mx]);
    if (mx == 1 && zmin > 20.0) write_search(nz, z, E, i, t0, zeta, sigma_f, DEPTH(i));
    if (mx == nz) write_search(nz, z, E, i, t0, zeta, sigma_f, DEPTH(i));
    return;
  }
  // The last sign change of E, at the grid point of the smaller |E|.
  for (int m = 2; m <= nz; ++m) {
    if (E[m] * E[m - 1] <= 0.0) {
      set_depth(DEPTH, i, std::fabs(E[m]) < std::fabs(E[m - 1]) ? z[m] : z[m - 1]);
    }
  }
}

}  // namespace

namespace depthconv_detail {

double hankel_field(int MODE, double P, double Z) {
  const EmrecState& st = emrec_state();
  const auto& scale = abscissa_scale();
  const double h = Z / 2.0;
  const double c0 =
      (is_dbdt(MODE) ? 1.0 : 4.0) * std::exp(-(h * h)) / SQRTPI;
  double sum = 0.0;
  const auto term = [&](int j) {
    const double lambda = kWJ0Base * scale[static_cast<std::size_t>(j)] / P;
    return kernel(MODE, lambda, Z, h, c0) * st.WJ0[static_cast<std::size_t>(j - 1)];
  };
  bool flag = false;
  for (int j = kWJ0Centre + 1; j <= N_WJ0; ++j) {
    const double v = term(j);
    sum += v;
    if (!flag && std::fabs(v) <= kHankelTolerance * std::fabs(sum)) flag = true;
    if (flag && j > kUpwardMinimum) break;
  }
  if (!flag) accuracy_warning(P, Z);
  flag = false;
  for (int j = kWJ0Centre; j >= 2; --j) {
    const double v = term(j);
    sum += v;
    if (!flag && std::fabs(v) <= kHankelTolerance * std::fabs(sum)) flag = true;
    if (flag && j < kDownwardMinimum) break;
  }
  if (!flag) accuracy_warning(P, Z);
  return sum / P;
}

}  // namespace depthconv_detail

void S_DEPTHCONV(int MODE, int /*STN*/, int /*ICH0*/, float RAMP, FortranView1<const double> TIMES,
                 FortranView1<const float> ASIG, FortranView1<float> DEPTH, int KCOMP,
                 const std::array<double, 4>& TMI) {
  const EmrecState& st = emrec_state();
  const int n = TIMES.extent();
  VARN_EXPECTS(ASIG.extent() == n && DEPTH.extent() == n);
  const double L = 2.0 * std::sqrt(st.HALF_X * st.HALF_Y);  // side of the square of equal area
  const double ramp = std::isfinite(RAMP) && RAMP > 0.0f ? static_cast<double>(RAMP) : 0.0;
  const ElectricGeometry geo = electric_geometry(TMI);
  for (int i = 1; i <= n; ++i) {
    if (!(ASIG(i) > kMinConductivity)) continue;
    const double sigma = ASIG(i);
    const double t = TIMES(i);
    if (!(t > 0.0) || !std::isfinite(t) || !std::isfinite(sigma)) continue;
    // A window at or before switch-off: the step response at t.
    const bool after_switch_off = t - ramp / 2.0 > 0.0;
    const double r = after_switch_off ? ramp : 0.0;
    if (KCOMP == imode::kInfinitem) {
      electric_depth(MODE, t, r, sigma, ASIG(i), geo, DEPTH, i);
    } else if (RAMP <= kShortRamp || !is_b_field(MODE) || !after_switch_off) {
      if (L > 0.0 && std::isfinite(L)) curve_depth(MODE, t, sigma, L, DEPTH, i);
    } else {
      ramp_table_depth(t - ramp / 2.0, sigma, RAMP > kRampTableLimit, DEPTH, i);
    }
  }
}

}  // namespace varn::emrec
