/*
 * Runs each station through the halfspace module and turns its results into a sounding. For each
 * station it takes the loop centre as the mean of the loop vertices and copies the culled gates
 * into zeroed local arrays, leaving null components at 0. It then writes one trace line and calls
 * S_TOTALB, which fills conductivities and depths. collect_sounding then compacts the accepted
 * gates into the output rows. The unit-prefix word is static and keeps its last value between
 * calls.
 */
#include "core/estimate/init_totalb.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "base/vocabulary.hpp"
#include "fortio/fortran_format.hpp"
#include "fortio/numbered_output.hpp"
#include "emrec/s_totalb.hpp"

namespace varn::core {

namespace {

// The test runs on sig * 1000. For example, 0.05 S/m gives 50 mS/m and is kept, while 50 S/m gives
// exactly 50000 and is dropped.
constexpr float kMaxConductivity = 50000.0f;   // mS/m (50 S/m); at or above: dropped

// Any value that rounds to NULL_VALUE counts as null, not only an exact match.
bool is_null(float v) {
  // Decided in floating point: a NaN or an infinity is never null.
  return std::round(static_cast<double>(v)) == static_cast<double>(NULL_VALUE);
}

// Gates of one station as S_TOTALB takes them.
struct StationGates {
  FortranArray1<float, MAX_CHANNELS> GATE_TIM, GATE_CHW, X_DATA, Y_DATA, Z_DATA, ASIG, ADEP;
};

}  // namespace

int collect_sounding(ProcessingRequest& r, const CoreWorkArrays& w, int i, int n,
                     FortranView1<const float> ASIG, FortranView1<const float> ADEP) {
  // The compaction is done in place. np never exceeds k, so copying row k down to row np never
  // overwrites a row that is still to be read.
  int np = 0;
  float d = 0.0f;
  for (int k = 1; k <= n; ++k) {
    const float sig = ASIG(k), dep = ADEP(k);
    if (is_null(sig) || is_null(dep)) continue;
    // d moves only when IEDIT is not 0. With depths 10, 8, 12 and IEDIT 1, the points are 10 and
    // 12; with IEDIT 0, all three are kept. The negated comparisons also drop a NaN.
    if (!(dep > 0.0f) || !(dep > d) || !(sig * 1000.0f < kMaxConductivity)) continue;
    ++np;
    r.DEP_OUT(i, np) = dep;
    r.TIM_OUT(i, np) = w.TIMES(i, k);
    r.COND_OUT(i, np) = sig * 1000.0f;
    r.VX_DATA(i, np) = r.VX_DATA(i, k);
    r.VY_DATA(i, np) = r.VY_DATA(i, k);
    r.VZ_DATA(i, np) = r.VZ_DATA(i, k);
    if (r.IEDIT != 0) d = dep;
  }
  return np;
}

std::array<char, 5>& totalb_unit_prefix() {
  // Storage lasts for the whole process, so an IDAT that matches neither branch reuses the
  // previous prefix.
  static std::array<char, 5> prefix = {'\0', '\0', '\0', '\0', '\0'};
  return prefix;
}

int INIT_TOTALB(ProcessingRequest& r, CoreWorkArrays& w, const LineGeometry& g,
                const CallScalars& cs) {
  std::array<char, 5>& prefix = totalb_unit_prefix();
  if (r.IDAT == idat::kDbdtPerAmp) {
    prefix = {'m', 'i', 'c', 'r', 'o'};
  } else if (r.IDAT == idat::kBFieldPerAmp) {
    prefix = {'p', 'i', 'c', 'o', ' '};
  }
  // The clamp keeps station and channel indices inside the fixed array bounds; a negative count
  // gives no iterations.
  const int nstn = std::clamp(r.NSTN, 0, MAX_STATIONS);
  for (int i = 1; i <= nstn; ++i) {
    float xc = 0.0f, yc = 0.0f;
    for (int k = 1; k <= N_LOOP_VERTICES; ++k) {
      xc += r.TXX(i, k) * 0.25f;
      yc += r.TXY(i, k) * 0.25f;
    }
    const int n = std::clamp(r.NCHNLZ(i), 0, MAX_CHANNELS);
    StationGates s;  // all 0
    for (int k = 1; k <= n; ++k) {
      if (!is_null(r.VX_DATA(i, k))) s.X_DATA(k) = r.VX_DATA(i, k);
      if (!is_null(r.VY_DATA(i, k))) s.Y_DATA(k) = r.VY_DATA(i, k);
      if (!is_null(r.VZ_DATA(i, k))) s.Z_DATA(k) = r.VZ_DATA(i, k);
      s.GATE_TIM(k) = w.TIMES(i, k);
      s.GATE_CHW(k) = w.CHW(i, k);
    }
    fortio::write_line(kTotalFieldTraceUnit,
                       (fortio::ListWrite() << "Calling s_totalB:  i_Stn=" << i
                                            << "  ncx=" << r.NCX << "  ncy=" << r.NCY)
                           .str());
    emrec::TotalbStation st;
    // These are views of length n over the local arrays. S_TOTALB's results are read only through
    // ASIG and ADEP.
    st.GATE_TIM = {s.GATE_TIM.data(), n};
    st.GATE_CHW = {s.GATE_CHW.data(), n};
    st.X_DATA = {s.X_DATA.data(), n};
    st.Y_DATA = {s.Y_DATA.data(), n};
    st.Z_DATA = {s.Z_DATA.data(), n};
    st.XCEN = xc;
    st.YCEN = yc;
    st.XLEN = g.XLEN;
    st.YLEN = g.YLEN;
    st.XREC = w.COORD(i, 1);
    st.YREC = w.COORD(i, 2);
    st.TXI = r.TXCURRENT(i);
    st.RXAREA = r.RXAREA;
    st.SIG_ST = r.SIG_ST;
    st.PERT = r.PERT;
    st.TOL = r.TOL;
    st.PCERR = r.PCERR;
    st.CUTOFF = r.CUTOFF;
    st.RAMP = cs.RAMP;
    st.AUXVEC = r.AUXVEC;
    st.ITMAX = r.ITMAX;
    st.I_STN = i;
    st.IDAT = r.IDAT;
    st.IMODE = r.IMODE;
    st.NCX = r.NCX;
    st.NCY = r.NCY;
    st.UNIT_PREFIX = std::string_view(prefix.data(), prefix.size());
    emrec::S_TOTALB(st, {s.ASIG.data(), n}, {s.ADEP.data(), n});

    // This runs after S_TOTALB has filled ASIG and ADEP. Rows past the returned count keep their
    // old values.
    r.NTOT_OUT(i) = collect_sounding(r, w, i, n, {s.ASIG.data(), n}, {s.ADEP.data(), n});
  }
  return 0;
}

}  // namespace varn::core
