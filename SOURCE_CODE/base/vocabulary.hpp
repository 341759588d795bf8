// What the values of the processing controls mean, in one place: the data
// types (IDAT), the processing modes (IMODE), the survey geometries (ISURV)
// and the sharpening selectors (ISHARP), and the numbered outputs that
// receive the processing's trace text.  The reader's checks, the front end's
// line plan, the core's mode plan and the stages that still ask what the
// data are or where the receiver sits all read them here.
//
// A library caller can hand any 32-bit value in a control (IDAT may be
// INT_MIN).  Every test below compares values and none negates, adds or
// takes the absolute value of a control (|INT_MIN| does not exist as a 32-bit
// integer), so each is defined for every value.
#pragma once

#include <initializer_list>

namespace varn {

// True when v is one of the values of `set`.
constexpr bool is_one_of(int v, std::initializer_list<int> set) {
  for (const int s : set) {
    if (v == s) return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// Data types (IDAT).  The magnitude says what the channels hold, the sign how
// they are scaled: per ampere of transmitter current (negative) or
// normalised to the primary field (positive, ppm).
namespace idat {
inline constexpr int kDbdtPerAmp = -1;    // dB/dt, uV/A
inline constexpr int kBFieldPerAmp = -2;  // B field, pT/A
inline constexpr int kQuasiBPerAmp = -3;  // quasi-B formed from dB/dt, pT/A
inline constexpr int kDbdtPpm = 1;        // dB/dt, ppm
inline constexpr int kBFieldPpm = 2;      // B field, ppm
}  // namespace idat

// |IDAT| 1: the time derivative of the field, the voltage a receiver coil
// sees.
constexpr bool is_dbdt(int IDAT) { return IDAT == idat::kDbdtPpm || IDAT == idat::kDbdtPerAmp; }

// |IDAT| 2: the field itself.
constexpr bool is_b_field(int IDAT) {
  return IDAT == idat::kBFieldPpm || IDAT == idat::kBFieldPerAmp;
}

// |IDAT| 3: quasi-B, dB/dt summed over each channel and the later ones.
// (+3 has no unit of its own: no line may give it, a processing call may.)
constexpr bool is_quasi_b(int IDAT) { return IDAT == 3 || IDAT == idat::kQuasiBPerAmp; }

// The data types the processing defines: |IDAT| 1, 2 or 3.
constexpr bool is_data_type(int IDAT) {
  return is_dbdt(IDAT) || is_b_field(IDAT) || is_quasi_b(IDAT);
}

// ---------------------------------------------------------------------------
// Processing modes (IMODE).
namespace imode {
inline constexpr int kTotalField = 0;         // magnitude of the X, Y, Z vector
inline constexpr int kInLine = 1;             // in-line (X) component
inline constexpr int kConventionalZ = 2;      // Z component
inline constexpr int kSamson = 3;             // total-field anomaly in an ambient field
inline constexpr int kInfinitem = 4;          // offset receivers, two-point difference
inline constexpr int kUtem = 5;               // UTEM: processed as kConventionalZ
inline constexpr int kSourceMapping = 12;     // in-line, with the along-line Hilbert transform
inline constexpr int kSourceMappingDebug = -12;  // the same, with debug lines and dump files
inline constexpr int kQuasiB = 20;            // quasi-B formed from dB/dt
inline constexpr int kInLineWithZ = 21;       // in-line and Z fitted together
inline constexpr int kDbdtWithQuasiB = 22;    // dB/dt fitted with its quasi-B
}  // namespace imode

// The modes a line's parameter record may select.
constexpr bool is_line_mode(int IMODE) {
  using namespace imode;
  return is_one_of(IMODE, {kTotalField, kInLine, kSourceMapping, kSourceMappingDebug,
                           kConventionalZ, kQuasiB, kDbdtWithQuasiB, kSamson, kInfinitem, kUtem});
}

// The modes a processing call defines: those of a line (source mapping is
// handed on as 12), the in-line fit with Z, and the negative mates of the
// modes that estimate from the characteristic curves, which take their
// mate's path without estimating anything.
constexpr bool is_call_mode(int IMODE) {
  using namespace imode;
  return is_one_of(IMODE, {kTotalField, kInLine, kConventionalZ, kSamson, kInfinitem, kUtem,
                           kSourceMapping, kQuasiB, kInLineWithZ, kDbdtWithQuasiB,
                           -kInLine, -kConventionalZ, -kUtem, -kSourceMapping, -kQuasiB,
                           -kInLineWithZ, -kDbdtWithQuasiB});
}

// The modes whose estimation and depth conversion run in the halfspace
// module, station by station, without characteristic curves, critical times
// or editing.
constexpr bool is_halfspace_mode(int IMODE) {
  return is_one_of(IMODE, {imode::kTotalField, imode::kSamson, imode::kInfinitem});
}

// ---------------------------------------------------------------------------
// Survey geometries (ISURV): where the transmitter loop and the receiver are
// along the line.
namespace isurv {
inline constexpr int kFixedLoop = 1;        // one loop for the line, the receiver moved
inline constexpr int kInLoop = 2;           // moving loop, receiver inside it at a fixed offset
inline constexpr int kFixedOffset = 3;      // moving loop, receiver at a fixed offset
inline constexpr int kCoincidentLoop = 4;   // moving loop that is its own receiver
inline constexpr int kCentralLoop = 5;      // moving loop, receiver at its centre
}  // namespace isurv

// The geometries the processing defines: 1 to 5.
constexpr bool is_survey_geometry(int ISURV) {
  return ISURV >= isurv::kFixedLoop && ISURV <= isurv::kCentralLoop;
}

// One loop for the whole line: each station's receiver has a geometry of its
// own relative to it.
constexpr bool is_fixed_loop(int ISURV) { return ISURV == isurv::kFixedLoop; }

// The loop moves with the station, so every station sees the geometry of
// station 1 relative to its own loop: 2 to 5.
constexpr bool is_moving_loop(int ISURV) {
  return ISURV >= isurv::kInLoop && ISURV <= isurv::kCentralLoop;
}

// A moving loop with its receiver inside it at a fixed offset, the geometry
// whose B field is estimated from the characteristic curves alone.
constexpr bool is_in_loop(int ISURV) { return ISURV == isurv::kInLoop; }

// The loop is its own receiver: no receiver offset, and decays cut at a late
// rise.
constexpr bool is_coincident_loop(int ISURV) { return ISURV == isurv::kCoincidentLoop; }

// A moving loop with its receiver at its centre.
constexpr bool is_central_loop(int ISURV) { return ISURV == isurv::kCentralLoop; }

// A moving loop that carries a receiver of its own, at one offset from the
// loop centre at every station (station 1's): 2, 3 and 5.  The coincident
// loop has no receiver apart from the loop.
constexpr bool keeps_receiver_offset(int ISURV) {
  return is_one_of(ISURV, {isurv::kInLoop, isurv::kFixedOffset, isurv::kCentralLoop});
}

// The receiver shares the loop's centre: the coincident loop and the central
// loop.  The in-line and quasi-B estimators have no model for them.
constexpr bool receiver_centred_on_loop(int ISURV) {
  return ISURV == isurv::kCoincidentLoop || ISURV == isurv::kCentralLoop;
}

// ---------------------------------------------------------------------------
// Sharpening selectors (ISHARP, keyword SHARPEN).
namespace isharp {
inline constexpr int kNone = 0;          // and every negative value
inline constexpr int kGradient = 1;
inline constexpr int kCSharpening = 2;   // by linear programming
inline constexpr int kAlternative = 11;  // gradient, depths linked along the line
}  // namespace isharp

// A selector the processing defines: none (0 or below), 1, 2 or 11.
constexpr bool is_sharpening_selector(int ISHARP) {
  return ISHARP <= isharp::kNone ||
         is_one_of(ISHARP, {isharp::kGradient, isharp::kCSharpening, isharp::kAlternative});
}

// ---------------------------------------------------------------------------
// Numbered outputs of the processing's trace text (default files "fort.<n>"
// in the working directory).  The front ends list them among the files a
// run may write and close them at its end.
//
// The halfspace module: the warnings of its depth search and of its spline.
inline constexpr int kHalfspaceTraceUnit = 2;
// The profiles handed to the C-sharpening and the alternative sharpening.
inline constexpr int kSharpeningTraceUnit = 19;
// One line per station of the total-field path.
inline constexpr int kTotalFieldTraceUnit = 901;
// What the library's entry point knows of an internal failure of a call (the
// call returns error 22).  It lies beside 901 and away from the numbers on
// which the programs open their files (1 to 23, 91, 92): VARN4_v5 links the
// processing into its own process, where the unit of a result file would
// take the trace into that file.
inline constexpr int kFailureTraceUnit = 922;

// The sharpenings that write kSharpeningTraceUnit (the gradient sharpening
// writes no trace).
constexpr bool traces_sharpening(int ISHARP) {
  return ISHARP == isharp::kCSharpening || ISHARP == isharp::kAlternative;
}

}  // namespace varn
