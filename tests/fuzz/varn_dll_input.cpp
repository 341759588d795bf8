/*
 * Turns a fuzz input's bytes into a complete VARN_DLL request, predicts how the entry point should
 * answer it, and checks the call against that prediction. decode_call fills the arrays in a fixed
 * order: controls, times, loop geometry, channel counts, the Z, X and Y data, padding, then
 * patches. Later steps read what earlier ones wrote, such as times and counts. run_varn_dll_input
 * decodes into static buffers reset from a pristine copy, then calls the library. It checks the
 * console, IERR, ERRORSTRING and the outputs, then repeats the call with everything outside the
 * counts zeroed and compares. describe_varn_dll_input decodes the same way but only prints the
 * request.
 */
#include "fuzz/varn_dll_input.hpp"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <sstream>
#include <type_traits>

#include "base/errorstringlist.hpp"
#include "fortio/numbered_output.hpp"
#include "core/mode_plan.hpp"
#include "fuzz/console_watch.hpp"
#include "fuzz/request_checks.hpp"

namespace varn::fuzz {
namespace {

using test_support::RequestArrays;
// copy and same use memcpy and memcmp on whole requests, which requires this.
static_assert(std::is_trivially_copyable_v<RequestArrays>);

// The int extremes are offered in most choice lists so the entry point's range checks meet
// overflowing values.
constexpr std::int32_t kMin = INT_MIN, kMax = INT_MAX;
constexpr int S = MAX_STATIONS, C = MAX_CHANNELS;

// A double as a float, without the undefined conversion of a value beyond
// the float range: such a value becomes an infinity.
float to_float(double v) {
  // NaN fails both range tests below anyway; this keeps it out of the comparisons explicitly. For
  // example, 1e39 exceeds FLT_MAX and becomes +infinity.
  if (std::isnan(v)) return static_cast<float>(v);
  if (v > static_cast<double>(FLT_MAX)) return std::numeric_limits<float>::infinity();
  if (v < -static_cast<double>(FLT_MAX)) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(v);
}

// --- Controls -------------------------------------------------------------

void decode_controls(ChoiceSource& src, RequestArrays& a) {
  // Each list mixes values the entry point accepts with ones it must refuse, so both refusals and
  // full processing are reached.
  a.IMODE = src.pick("IMODE", {2, 2, 20, 22, 12, 1, 21, 5, 0, 3, 4, -2, -12, -1, -20, -22, -5,
                               -21, 7, 13, 6, kMin, kMax});
  a.IDAT = src.pick("IDAT", {-1, -2, -3, 1, 2, 3, 0, 4, -4, kMin, kMax, 1 << 30, -(1 << 30)});
  a.ISURV = src.pick("ISURV", {1, 2, 3, 4, 5, 0, 6, -1, kMin, kMax});
  a.ISHARP = src.pick("ISHARP", {0, 1, 2, 11, 3, -1, kMin, kMax});
  a.NUM_SPLIT = src.pick("NUM_SPLIT", {-999999, 2, 0, 1, 8, 10, 197, 198, 250, -5, kMin, kMax});
  a.IEDIT = src.pick("IEDIT", {1, 0, 2, -1, kMin, kMax});
  a.NCX = src.pick("NCX", {0, 1, -1, 2, kMin, kMax});
  a.NCY = src.pick("NCY", {0, 1, -1, 2, kMin, kMax});
  a.INST = src.pick("INST", {0, 1, 2, -1, kMax});
  a.NOPULS = src.pick("NOPULS", {1, 2, 4, 0, -1, 100, 101, kMax, kMin});
  a.ITMAX = src.pick("ITMAX", {20, 5, 1, 0, -1, 50, 1000, 1001, kMax, kMin});
  a.TXTURNS = src.pick("TXTURNS", {1, 2, 0, -1, kMax, kMin});
  a.RXTURNS = src.pick("RXTURNS", {1, 2, 0, -1, kMax, kMin});
  a.NCSFAIL = src.pick("NCSFAIL", {0, 3, kMax, -1});

  a.RXAREA = src.pick_real("RXAREA", {1000.0f, 100.0f, 1.0f, 5000.0f});
  a.PCERR = src.pick_real("PCERR", {1.0f, 5.0f, 0.1f, 10.0f});
  a.PERT = src.pick_real("PERT", {0.5f, 0.1f, 0.9f});
  a.TOL = src.pick_real("TOL", {1.0e-4f, 1.0e-3f, 1.0e-6f});
  a.CUTOFF = src.pick_real("CUTOFF", {1.0e-3f, 0.0f, 1.0e-6f, 0.1f});
  a.SIG_ST = src.pick_real("SIG_ST", {0.01f, 0.1f, 0.001f, 1.0f});
  a.OFFTIM = src.pick_real("OFFTIM", {0.0f, 10.0f, 25.0f});
  a.ROFF = src.pick_real("ROFF", {0.0f, 0.1f, 0.5f});
  a.XOFF = src.pick_real("XOFF", {0.0f, 50.0f, -50.0f});
  a.YOFF = src.pick_real("YOFF", {0.0f, 50.0f});
  a.AUXVEC(1) = src.pick_real("AUXVEC1", {0.3f, 0.0f, 0.7f, -0.5f});
  a.AUXVEC(2) = src.pick_real("AUXVEC2", {0.3f, 0.0f, 0.7f, -0.5f});
  a.AUXVEC(3) = src.pick_real("AUXVEC3", {-0.9f, 0.0f, 0.7f});
  a.AUXVEC(4) = src.pick_real("AUXVEC4", {50000.0f, 0.0f});
  // One value is given to every station; patches may later change single elements.
  a.MINDELTA.fill(src.pick_real("MINDELTA", {0.1f, 0.5f, 0.0f}));
  a.TXCURRENT.fill(static_cast<double>(src.pick_real("TXCURRENT", {1.0f, 10.0f, 0.0f})));
  a.CRIT_TAU.fill(src.pick_real("CRIT_TAU", {0.0f, NO_CRIT, 1.0f}));
}

// --- The line ---------------------------------------------------------------

struct LineShape {
  // NSTN and the gate count may lie outside the arrays; these clamped copies bound every loop that
  // writes data.
  int nstn = 0;   // stations generated: NSTN within the extents
  int ngates = 0; // channels generated: the gate count within the extents
};

// Fills channels 1..ng of TIMES_INVARN and CHW_IN. With t1 0.05, t2 20 and ng 3, scheme 0 gives
// 0.05, 1.0, 20 (log spacing), and scheme 2 gives the same times in reverse.
void decode_times(ChoiceSource& src, RequestArrays& a, int ng) {
  const int scheme = src.pick("TIME_SCHEME", {0, 1, 2, 3, 4});
  const double t1 = src.pick_real("T_FIRST", {0.05f, 0.01f, 0.1f, 1.0f});
  const double t2 = src.pick_real("T_LAST", {20.0f, 10.0f, 2.0f, 100.0f});
  for (int k = 1; k <= ng; ++k) {
    // The ng > 1 test avoids dividing by zero; with one gate f is 0, so schemes 0 and 1 give t1
    // and scheme 2 gives t2.
    const double f = ng > 1 ? static_cast<double>(k - 1) / (ng - 1) : 0.0;
    double t = t1;
    switch (scheme) {
      case 0: t = t1 * std::pow(t2 / t1, f); break;
      case 1: t = t1 + (t2 - t1) * f; break;
      case 2: t = t1 * std::pow(t2 / t1, 1.0 - f); break;
      case 3: t = t1; break;
      // Draws one further raw value per channel.
      default: t = src.bare_real("TIME_RAW"); break;
    }
    a.TIMES_INVARN(k) = to_float(t);
  }
  const int widths = src.pick("WIDTH_SCHEME", {0, 1, 2, 3});
  // WIDTH is drawn only for scheme 2, so other schemes consume no choice for it.
  const float W = widths == 2 ? src.pick_real("WIDTH", {0.01f, 1.0f}) : 0.0f;
  for (int k = 1; k <= ng; ++k) {
    switch (widths) {
      // A width of one fifth of the channel time, e.g. 0.2 for t = 1.0.
      case 0: a.CHW_IN(k) = 0.2f * a.TIMES_INVARN(k); break;
      case 1: a.CHW_IN(k) = 0.0f; break;
      case 2: a.CHW_IN(k) = W; break;
      default: a.CHW_IN(k) = src.bare_real("WIDTH_RAW"); break;
    }
  }
}

// Each station's loop is a square rotated by angle about (x0, y0). Only kind 1 shifts stations
// apart, by spacing along the first side; other kinds give every station the same loop. Kinds 2 to
// 5 make degenerate, reversed or raw loops.
void decode_geometry(ChoiceSource& src, RequestArrays& a, int ns) {
  const int kind = src.pick("LOOP_KIND", {0, 1, 2, 3, 4, 5});
  const double side = src.pick_real("LOOP_SIDE", {200.0f, 100.0f, 400.0f, 50.0f});
  const double angle = src.pick_real("LOOP_ANGLE", {0.0f, 90.0f, 30.0f, -45.0f, 180.0f});
  const double x0 = src.pick_real("LOOP_X0", {1000.0f, 0.0f, 500000.0f, -2000.0f});
  const double y0 = src.pick_real("LOOP_Y0", {2000.0f, 0.0f, 7000000.0f});
  const double spacing = kind == 1 ? src.pick_real("LOOP_SPACING", {50.0f, 25.0f, 100.0f}) : 0.0;
  const double rx_start = src.pick_real("RX_START", {0.0f, -150.0f, 50.0f, 300.0f});
  const double rx_step = src.pick_real("RX_SPACING", {25.0f, 0.0f, 10.0f, 100.0f});
  const double rx_across = src.pick_real("RX_ACROSS", {0.0f, 20.0f, -60.0f});
  // Degrees to radians.
  const double th = angle * 3.14159265358979323846 / 180.0;
  const double c = std::cos(th), s = std::sin(th);
  // A point given in the loop's own axes (along its first side, across it).
  const auto place = [&](double along, double across, double& x, double& y) {
    // With angle 90 (c 0, s 1), along 100 and across 0 map to (x0, y0 + 100).
    x = x0 + along * c - across * s;
    y = y0 + along * s + across * c;
  };
  for (int i = 1; i <= ns; ++i) {
    const double shift = spacing * (i - 1);
    double corner[4][2] = {{shift, 0.0}, {shift + side, 0.0}, {shift + side, side}, {shift, side}};
    if (kind == 2) {
      for (auto& p : corner) p[0] = shift, p[1] = 0.0;  // all vertices at one point
    } else if (kind == 3) {
      // Four vertices on one line (0, side/3, 2·side/3, side along the first side): a loop of zero
      // area.
      for (int v = 0; v < 4; ++v) corner[v][0] = shift + side * v / 3.0, corner[v][1] = 0.0;
    } else if (kind == 4) {
      // Swapping vertices 2 and 4 flips the shoelace sign, but the area is unchanged.
      std::swap(corner[1], corner[3]);  // the same square, vertices the other way round
    }
    for (int v = 0; v < 4; ++v) {
      double x, y;
      place(corner[v][0], corner[v][1], x, y);
      a.TXX(i, v + 1) = to_float(x);
      a.TXY(i, v + 1) = to_float(y);
    }
    double x, y;
    // The receiver sits at the loop centre plus the offsets; with side 200, start 0 and step 25,
    // station 3 is at along shift + 150, across 100 + rx_across.
    place(shift + side / 2 + rx_start + rx_step * (i - 1), side / 2 + rx_across, x, y);
    a.RXX(i) = to_float(x);
    a.RXY(i) = to_float(y);
  }
  // Overwrites only station 1's vertices with raw values, even when no station was generated.
  if (kind == 5) {
    for (int v = 1; v <= 4; ++v) a.TXX(1, v) = src.bare_real("LOOP_RAW_X");
    for (int v = 1; v <= 4; ++v) a.TXY(1, v) = src.bare_real("LOOP_RAW_Y");
  }
}

// Scheme 0 gives every station the unclamped gate count, so 201 or -1 reach the entry point.
// Scheme 1 stays within 0..ngates. Scheme 2 then puts an edge or out-of-range value on one
// station.
void decode_counts(ChoiceSource& src, RequestArrays& a, const LineShape& line, int gates) {
  const int scheme = src.pick("COUNT_SCHEME", {0, 1, 2});
  for (int i = 1; i <= line.nstn; ++i) {
    // E.g. byte 250 with 20 gates gives 250 % 21 = 19 channels.
    a.NCHNLZ(i) = scheme == 1 ? src.byte("COUNT_BYTE") % (line.ngates + 1) : gates;
  }
  if (scheme == 2 && line.nstn >= 1) {
    const int i = src.byte("COUNT_STATION") % line.nstn + 1;
    a.NCHNLZ(i) = src.pick("COUNT_VALUE", {0, -1, 201, 200, 1, kMax, kMin});
  }
  const int xy = src.pick("XY_COUNT_SCHEME", {0, 1, 2, 3, 4});
  for (int i = 1; i <= line.nstn; ++i) {
    const int z = a.NCHNLZ(i);
    // For an out-of-range Z count, less is 0. Scheme 2 then stays in range, while schemes 0, 3 and
    // 4 copy the bad count to X or Y.
    const int less = z > 0 && z <= C ? z - 1 : 0;
    switch (xy) {
      case 0: a.NCHNLX(i) = a.NCHNLY(i) = z; break;
      case 1: a.NCHNLX(i) = a.NCHNLY(i) = 0; break;
      case 2: a.NCHNLX(i) = a.NCHNLY(i) = less; break;
      case 3: a.NCHNLX(i) = z, a.NCHNLY(i) = 0; break;
      default: a.NCHNLX(i) = 0, a.NCHNLY(i) = z; break;
    }
  }
}

// Channel values of one component for stations 1..nstn, channels 1..count.
void decode_component(ChoiceSource& src, const char* c, RequestArrays& a, const LineShape& line,
                      FortranArray2<float, S, C>& V, const FortranArray1<int, S>& count) {
  // Prefixes each choice name with the component, e.g. "Z_SHAPE".
  const std::string p(c);
  const int shape = src.pick(p + "_SHAPE", {kShapeDecay, kShapeSignChange, kShapeConstant,
                                            kShapeRising, kShapeRaw, kShapeZeros});
  const double A = src.pick_real(p + "_AMPLITUDE", {1000.0f, 100.0f, 1.0f, 1.0e-3f, -1000.0f});
  const double e = src.pick_real(p + "_EXPONENT", {2.5f, 1.5f, 4.0f, 0.5f});
  // Raw values are drawn once and shared by all stations; channels past ngates keep 0 even where a
  // count reaches beyond them.
  std::array<float, C> raw{};
  if (shape == kShapeRaw) {
    for (int k = 1; k <= line.ngates; ++k) raw[static_cast<std::size_t>(k - 1)] = src.bare_real(p + "_RAW");
  }
  // Every stride-th value (counted along i + k) becomes the special value.
  const std::int32_t sprinkle = src.pick(p + "_SPRINKLE", {0, 0, 1, 2, 3, 5});
  // Casting to unsigned keeps the modulo non-negative: sprinkle 1, 2, 3 and 5 give strides 3, 4, 5
  // and 7, and 0 disables it.
  const int stride = sprinkle == 0 ? 0 : static_cast<int>(static_cast<std::uint32_t>(sprinkle) % 6u) + 2;
  const float special =
      sprinkle != 0 ? src.pick_real(p + "_SPRINKLE_VALUE",
                                    {NULL_REAL, 0.0f, -1.0e31f, std::nanf(""), 1.0e-40f})
                    : 0.0f;
  // The reference time falls back to 0.05 when channel 1's time is not positive and finite, so t /
  // t1 stays finite.
  const double t1 = std::isfinite(a.TIMES_INVARN(1)) && a.TIMES_INVARN(1) > 0.0f ? a.TIMES_INVARN(1) : 0.05;
  for (int i = 1; i <= line.nstn; ++i) {
    const double Ai = A * (1.0 + 0.05 * (i - 1));
    // Clamping lets an out-of-range count still fill data, up to the array's channel extent; a
    // negative count fills nothing.
    const int n = std::clamp(count(i), 0, C);
    // The channel where the sign-change shape crosses zero: 20 channels give mid 10, and 0
    // channels give 1.
    const int mid = std::max(1, (n + 1) / 2);
    for (int k = 1; k <= n; ++k) {
      const double tk = a.TIMES_INVARN(k);
      // A non-positive or non-finite time is replaced by 0.05·k, so pow never sees a bad ratio.
      const double t = std::isfinite(tk) && tk > 0.0 ? tk : 0.05 * k;
      const double tm = std::isfinite(static_cast<double>(a.TIMES_INVARN(mid))) &&
                                a.TIMES_INVARN(mid) > 0.0f
                            ? a.TIMES_INVARN(mid)
                            : 0.05 * mid;
      double v = 0.0;
      switch (shape) {
        case kShapeDecay: v = Ai * std::pow(t / t1, -e); break;
        // For positive Ai and e, values are positive before channel mid, zero at it and negative
        // after.
        case kShapeSignChange: v = Ai * (std::pow(t / t1, -e) - std::pow(tm / t1, -e)); break;
        case kShapeConstant: v = Ai; break;
        // Rises linearly over the first six channels (1/6 to 1), then follows the decay.
        case kShapeRising: v = Ai * (k <= 6 ? k / 6.0 : std::pow(t / t1, -e)); break;
        case kShapeRaw: v = raw[static_cast<std::size_t>(k - 1)]; break;
        default: v = 0.0; break;
      }
      float value = to_float(v);
      // With stride 3, station 1 gets the special value at channels 2, 5, 8, and so on.
      if (stride != 0 && (i + k) % stride == 0) value = special;
      V(i, k) = value;
    }
  }
}

// Runs after the padding, so a patch may land outside the counts, anywhere within the extents; it
// stops once the input runs out.
void decode_patches(ChoiceSource& src, RequestArrays& a) {
  // At most this many: enough to place a few values anywhere.
  constexpr int kMaxPatches = 64;
  for (int n = 0; n < kMaxPatches && src.more(); ++n) {
    const int array = src.byte("PATCH_ARRAY") % kPatchArrayCount;
    const int hi = src.byte("PATCH_STATION_HI");
    const int lo = src.byte("PATCH_STATION_LO");
    // Two bytes form a 16-bit index, reduced to a station in 1..S.
    const int i = ((hi << 8) | lo) % S + 1;
    const int k = src.byte("PATCH_CHANNEL") % C + 1;
    const float v = src.bare_real("PATCH_VALUE");
    switch (array) {
      case kPatchVZ: a.VZ_DATA(i, k) = v; break;
      case kPatchVX: a.VX_DATA(i, k) = v; break;
      case kPatchVY: a.VY_DATA(i, k) = v; break;
      // The channel byte is reduced to a vertex index, because the loop arrays are narrower.
      case kPatchTXX: a.TXX(i, (k - 1) % N_LOOP_VERTICES + 1) = v; break;
      case kPatchTXY: a.TXY(i, (k - 1) % N_LOOP_VERTICES + 1) = v; break;
      case kPatchRXX: a.RXX(i) = v; break;
      case kPatchRXY: a.RXY(i) = v; break;
      case kPatchTimes: a.TIMES_INVARN(k) = v; break;
      case kPatchWidths: a.CHW_IN(k) = v; break;
      case kPatchCritTau: a.CRIT_TAU(i, (k - 1) % N_CRIT + 1) = v; break;
      case kPatchMindelta: a.MINDELTA(i) = v; break;
      // Every remaining array code writes TXCURRENT.
      default: a.TXCURRENT(i) = static_cast<double>(v); break;
    }
  }
}

}  // namespace

// Times and counts must be decoded before the components, which read them.
void decode_call(ChoiceSource& src, RequestArrays& a) {
  decode_controls(src, a);
  // Lines of up to 20 stations and 30 gates are the rule (they run fast);
  // the extents and beyond are tried now and then.
  a.NSTN = src.pick("NSTN", {3, 1, 2, 4, 6, 10, 20, 3, 2, 5, 8, 12, 0, 3, 2, 1, 1000, 1001, -1,
                             999, kMin, kMax});
  const int gates = src.pick("NGATES", {20, 6, 10, 30, 1, 2, 0, 20, 12, 8, 16, 24, 200, 201, -1});
  // NTIMMAX keeps the unclamped gate count, so out-of-range values reach the call.
  a.NTIMMAX = gates;
  const LineShape line{std::clamp(a.NSTN, 0, S), std::clamp(gates, 0, C)};
  decode_times(src, a, line.ngates);
  decode_geometry(src, a, line.nstn);
  decode_counts(src, a, line, gates);
  decode_component(src, "Z", a, line, a.VZ_DATA, a.NCHNLZ);
  decode_component(src, "X", a, line, a.VX_DATA, a.NCHNLX);
  decode_component(src, "Y", a, line, a.VY_DATA, a.NCHNLY);
  // The elements outside the counts: zero, or a value no call may read.
  const float pad = src.pick_real("PADDING", {0.0f, std::nanf(""), 1.0e30f, NULL_REAL, -1.0e31f});
  const int pad_int = src.pick("PADDING_INT", {0, kMax, -1, kMin});
  // Padding is applied only when every count lies within the extents.
  if (counts_within_extents(a)) pad_beyond_counts(a, pad, pad_int);
  decode_patches(src, a);
}

// Prints at most 6 stations and 12 channels, clamping counts so bad values still index within the
// arrays. Nine significant digits reproduce any float exactly.
std::string describe_call(const RequestArrays& a) {
  std::ostringstream s;
  s.precision(9);
  s << "IMODE " << a.IMODE << " IDAT " << a.IDAT << " ISURV " << a.ISURV << " ISHARP " << a.ISHARP
    << " NUM_SPLIT " << a.NUM_SPLIT << " IEDIT " << a.IEDIT << " NCX " << a.NCX << " NCY " << a.NCY
    << " INST " << a.INST << " NOPULS " << a.NOPULS << " ITMAX " << a.ITMAX << " TXTURNS "
    << a.TXTURNS << " RXTURNS " << a.RXTURNS << " NCSFAIL " << a.NCSFAIL << "\n";
  s << "RXAREA " << a.RXAREA << " PCERR " << a.PCERR << " PERT " << a.PERT << " TOL " << a.TOL
    << " CUTOFF " << a.CUTOFF << " SIG_ST " << a.SIG_ST << " OFFTIM " << a.OFFTIM << " ROFF "
    << a.ROFF << " XOFF " << a.XOFF << " YOFF " << a.YOFF << " AUXVEC " << a.AUXVEC(1) << " "
    << a.AUXVEC(2) << " " << a.AUXVEC(3) << " " << a.AUXVEC(4) << " MINDELTA(1) " << a.MINDELTA(1)
    << "\n";
  s << "NSTN " << a.NSTN << " NTIMMAX " << a.NTIMMAX << "\n";
  const int ng = std::clamp(a.NTIMMAX, 0, C);
  s << "TIMES";
  for (int k = 1; k <= std::min(ng, 12); ++k) s << " " << a.TIMES_INVARN(k);
  s << "\nCHW";
  for (int k = 1; k <= std::min(ng, 12); ++k) s << " " << a.CHW_IN(k);
  s << "\n";
  for (int i = 1; i <= std::min(std::clamp(a.NSTN, 0, S), 6); ++i) {
    s << "station " << i << ": loop";
    for (int v = 1; v <= 4; ++v) s << " (" << a.TXX(i, v) << "," << a.TXY(i, v) << ")";
    s << " rx (" << a.RXX(i) << "," << a.RXY(i) << ") counts X " << a.NCHNLX(i) << " Y "
      << a.NCHNLY(i) << " Z " << a.NCHNLZ(i) << "\n  Z";
    for (int k = 1; k <= std::min(std::clamp(a.NCHNLZ(i), 0, C), 12); ++k) s << " " << a.VZ_DATA(i, k);
    s << "\n  X";
    for (int k = 1; k <= std::min(std::clamp(a.NCHNLX(i), 0, C), 12); ++k) s << " " << a.VX_DATA(i, k);
    s << "\n";
  }
  return s.str();
}

// Returns the code the entry point should refuse with, or 0 when the request should pass it. The
// first failing check wins, so the order of these checks is the order the caller holds the library
// to.
int expected_entry_code(const RequestArrays& a, std::string* argument) {
  // The first refused argument decides; its name starts the message.
  const auto refuse = [argument](int code, const char* name) {
    if (argument != nullptr) *argument = name;
    return code;
  };
  if (a.NSTN < 0 || a.NSTN > S) return refuse(IERR_TOO_MANY_STATIONS, "NSTN");
  // The channel counts are checked only for stations 1..NSTN, and NSTN is already within 0..S
  // here.
  for (int i = 1; i <= a.NSTN; ++i) {
    const auto outside = [](int n) { return n < 0 || n > C; };
    if (outside(a.NCHNLX(i))) return refuse(IERR_TOO_MANY_CHANNELS, "NCHNLX");
    if (outside(a.NCHNLY(i))) return refuse(IERR_TOO_MANY_CHANNELS, "NCHNLY");
    if (outside(a.NCHNLZ(i))) return refuse(IERR_TOO_MANY_CHANNELS, "NCHNLZ");
  }
  const auto in = [](std::int32_t v, std::initializer_list<std::int32_t> set) {
    return std::find(set.begin(), set.end(), v) != set.end();
  };
  if (!in(a.IDAT, {-3, -2, -1, 1, 2, 3})) return refuse(11, "IDAT");
  if (a.ISURV < 1 || a.ISURV > 5) return refuse(IERR_ISURV_INVALID, "ISURV");
  // NCX and NCY are checked only when the plan culls by total field.
  const core::ModePlan plan = core::plan_for(a.IMODE, a.IDAT, a.ISURV, a.ISHARP);
  if (plan.culling == core::Culling::TotalField) {
    if (!in(a.NCX, {-1, 0, 1})) return refuse(17, "NCX");
    if (!in(a.NCY, {-1, 0, 1})) return refuse(17, "NCY");
  }
  // Modes without estimation skip every remaining check.
  if (plan.estimator == core::Estimator::None) return 0;
  const auto finite_nonzero = [](float v) { return std::isfinite(v) && v != 0.0f; };
  if (!in(a.INST, {0, 1})) return refuse(IERR_UNKNOWN, "INST");
  if (a.ITMAX > MAX_ITMAX) return refuse(IERR_UNKNOWN, "ITMAX");
  if (a.NOPULS < 1 || a.NOPULS > MAX_NOPULS) return refuse(IERR_UNKNOWN, "NOPULS");
  if (!finite_nonzero(a.RXAREA)) return refuse(IERR_UNKNOWN, "RXAREA");
  if (!finite_nonzero(a.PERT)) return refuse(IERR_UNKNOWN, "PERT");
  // Below 0 the start conductivity is a control of the halfspace module's
  // gate-by-gate fits, which the total-field estimation alone runs.
  const bool signed_start = plan.estimator == core::Estimator::TotalField;
  // Zero and NaN are always refused. A negative value, e.g. -0.1, is accepted only by the
  // total-field estimator.
  if (!std::isfinite(a.SIG_ST) || !(a.SIG_ST > 0.0f || (signed_start && a.SIG_ST < 0.0f))) {
    return refuse(IERR_UNKNOWN, "SIG_ST");
  }
  if (!std::isfinite(a.ROFF)) return refuse(IERR_UNKNOWN, "ROFF");
  if (!std::isfinite(a.OFFTIM)) return refuse(IERR_UNKNOWN, "OFFTIM");
  if (a.NSTN >= 1) {
    // Station 1's loop by the shoelace formula in double precision.
    double twice = 0.0;
    // n runs 2, 3, 4, 1, closing the loop. A 200-square gives twice = 80000 and area 40000; kinds
    // 2 and 3 give 0 and are refused.
    for (int k = 1; k <= 4; ++k) {
      const int n = k % 4 + 1;
      twice += static_cast<double>(a.TXX(1, k)) * a.TXY(1, n) -
               static_cast<double>(a.TXX(1, n)) * a.TXY(1, k);
    }
    const double area = 0.5 * std::fabs(twice);
    if (!(std::isfinite(area) && area > 0.0)) return refuse(IERR_UNKNOWN, "TXX, TXY");
  }
  return 0;
}

namespace {

// The codes VARN_DLL may return: its stages' codes and the entry point's
// refusals.
bool library_code(int IERR) {
  // Any other IERR fails the input.
  for (int c : {0, 1, 2, 5, 6, 11, 12, 13, 17, 20, 21, 22, 29}) {
    if (IERR == c) return true;
  }
  return false;
}

std::string text(const char* what, int value) {
  std::ostringstream s;
  s << what << value;
  return s.str();
}

// Three full requests allocated once and reused for every input. pristine is never written, so it
// resets a on each run.
struct Calls {
  std::unique_ptr<RequestArrays> pristine = std::make_unique<RequestArrays>();
  std::unique_ptr<RequestArrays> a = std::make_unique<RequestArrays>();
  std::unique_ptr<RequestArrays> b = std::make_unique<RequestArrays>();
  Calls() {
    // The processing's trace outputs: not the console, and no file that
    // grows with every input.
    for (int unit : {2, 19, 901}) fortio::open_unit(unit, "/dev/null");
  }
};

Calls& calls() {
  // Constructed on first use, so the trace units are opened only once.
  static Calls c;
  return c;
}

void copy(RequestArrays& to, const RequestArrays& from) { std::memcpy(&to, &from, sizeof to); }

// Compares bits, so matching NaNs count as equal while 0 and -0 differ.
bool same(const RequestArrays& x, const RequestArrays& y) {
  return std::memcmp(&x, &y, sizeof x) == 0;
}

}  // namespace

std::string describe_varn_dll_input(const std::uint8_t* data, std::size_t size) {
  auto a = std::make_unique<RequestArrays>();
  BytesSource src(data, size);
  decode_call(src, *a);
  return describe_call(*a);
}

// Returns an empty string when every check holds, otherwise a description of the first that
// failed.
std::string run_varn_dll_input(const std::uint8_t* data, std::size_t size) {
  Calls& k = calls();
  RequestArrays& a = *k.a;
  // Clears whatever the previous input left in the reused buffer.
  copy(a, *k.pristine);
  BytesSource src(data, size);
  decode_call(src, a);

  std::string refused_argument;
  const int refusal = expected_entry_code(a, &refused_argument);
  const core::ModePlan plan = core::plan_for(a.IMODE, a.IDAT, a.ISURV, a.ISHARP);
  // The second call: the same request with every element outside the counts
  // 0.  When that is the request itself (no padding, no patch outside the
  // counts), the two calls must agree in every byte; otherwise within the
  // counts.
  RequestArrays& b = *k.b;
  copy(b, a);
  // b is the request with every element outside the counts zeroed.
  if (counts_within_extents(a)) pad_beyond_counts(b, 0.0f, 0);
  // True when neither the padding nor the patches put anything nonzero outside the counts.
  const bool repeat = same(a, b);
  // Kept so a successful call can be shown to leave ERRORSTRING untouched.
  const std::string message_before(a.ERRORSTRING, sizeof a.ERRORSTRING);

  ConsoleWatch console;
  a.call_varn_dll();
  if (const std::string out = console.written(); !out.empty()) {
    return "the call wrote to the console: " + out;
  }
  if (!library_code(a.IERR)) return text("IERR is no code of the library: ", a.IERR);
  const std::string message(a.ERRORSTRING, sizeof a.ERRORSTRING);
  // A refusal names the refused argument; every other error is its row of
  // the error table.
  if (refusal != 0 && a.IERR == refusal &&
      message.rfind(refused_argument + " INVALID - ", 0) != 0) {
    return "the refusal's ERRORSTRING does not name " + refused_argument + ": " + message;
  }
  // An accepted call that fails later must carry exactly its error table row.
  if (refusal == 0 && a.IERR != 0 && message != ERRORSTRINGLIST(a.IERR)) {
    return text("ERRORSTRING is not row ", a.IERR);
  }
  if (a.IERR == 0 && message != message_before) return "ERRORSTRING changed on success";

  if (refusal != 0) {
    if (a.IERR != refusal) {
      return text("refused with IERR ", a.IERR) + text(" instead of ", refusal);
    }
    // Before any work: everything as passed (b holds the request as passed
    // whenever it was not padded).
    if (repeat) {
      // b still holds the request as passed; copying the two outputs leaves them as the only
      // fields allowed to differ.
      b.IERR = a.IERR;
      std::memcpy(b.ERRORSTRING, a.ERRORSTRING, sizeof a.ERRORSTRING);
      if (!same(a, b)) return "a refused call changed its arguments";
    }
    return {};
  }
  if (a.IERR == IERR_UNKNOWN) {
    return "IERR 22 (an internal error) on a call the entry point accepted";
  }
  for (int i = 1; i <= a.NSTN; ++i) {
    // Each station's output count must lie in 0..C before the outputs are read.
    if (a.NTOT_OUT(i) < 0 || a.NTOT_OUT(i) > C) return text("NTOT_OUT out of 0..200 at station ", i);
  }
  if (a.IERR == 0) {
    if (std::string bad = non_finite_point(a); !bad.empty()) return bad;
  }
  // The halfspace module of the total-field path keeps its fit settings and
  // start values from call to call: its results may differ on a second call.
  if (plan.estimator == core::Estimator::TotalField) return {};

  // Runs the zeroed copy, to compare against the first call.
  b.call_varn_dll();
  if (const std::string out = console.written(); !out.empty()) {
    return "the second call wrote to the console: " + out;
  }
  if (repeat) {
    // Bytes are expected to match exactly; compare_within_counts tells whether a difference lies
    // inside the counts.
    if (!same(a, b)) {
      const std::string where = compare_within_counts(a, b);
      return "the repeated call differs" +
             (where.empty() ? std::string(" outside the counts") : ": " + where);
    }
  } else if (std::string d = compare_within_counts(a, b); !d.empty()) {
    return "the results depend on values outside the counts: " + d;
  }
  return {};
}

}  // namespace varn::fuzz
