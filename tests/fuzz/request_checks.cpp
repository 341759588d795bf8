/*
 * Helpers over a pair of RequestArrays. counts_within_extents guards every count-based index;
 * pad_beyond_counts fills each slot outside the counted ranges, and all outputs, with one given
 * value. compare_within_counts names the first difference between two arrays only inside the
 * ranges the counts cover, and non_finite_point names the first output point that is not finite.
 * Differences keeps only the first mismatch, so each text names one element.
 */
#include "fuzz/request_checks.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <sstream>

namespace varn::fuzz {
namespace {

constexpr int S = MAX_STATIONS, C = MAX_CHANNELS;

// Compares bit patterns, so a NaN matches an identical NaN and 0.0 differs from -0.0, unlike ==.
bool same_bits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

// Collects the first difference.
class Differences {
 public:
  bool found() const { return !text_.empty(); }
  const std::string& text() const { return text_; }

  // Once text_ is set, every later call returns at once; a j of 0 leaves out the second index, as
  // in "NCHNLX(3): 5 vs 6" against "VX_DATA(3,7): ...".
  void ints(const char* what, int i, int j, int x, int y) {
    if (found() || x == y) return;
    std::ostringstream s;
    s << what << "(" << i;
    if (j > 0) s << "," << j;
    s << "): " << x << " vs " << y;
    text_ = s.str();
  }
  void reals(const char* what, int i, int j, float x, float y) {
    if (found() || same_bits(x, y)) return;
    std::ostringstream s;
    // Nine significant digits are enough to tell any two distinct floats apart in the text.
    s.precision(9);
    s << what << "(" << i;
    if (j > 0) s << "," << j;
    s << "): " << x << " vs " << y;
    text_ = s.str();
  }

 private:
  std::string text_;
};

// Gives 0 when NSTN is 0.
int largest_count(const RequestArrays& a) {
  int m = 0;
  for (int i = 1; i <= a.NSTN; ++i) m = std::max({m, a.NCHNLX(i), a.NCHNLY(i), a.NCHNLZ(i)});
  return m;
}

}  // namespace

// NSTN 0 passes with nothing to check; any count outside 0..MAX_CHANNELS fails, and callers then
// skip indexing by counts.
bool counts_within_extents(const RequestArrays& a) {
  if (a.NSTN < 0 || a.NSTN > S) return false;
  for (int i = 1; i <= a.NSTN; ++i) {
    for (int n : {a.NCHNLX(i), a.NCHNLY(i), a.NCHNLZ(i)}) {
      if (n < 0 || n > C) return false;
    }
  }
  return true;
}

// The loops start right after each count, so they rely on counts that pass counts_within_extents.
// Example: with NSTN 2 and NCHNLX(1) 3, VX_DATA(1,4..C) takes value, and stations 3..S are filled
// whole.
void pad_beyond_counts(RequestArrays& a, float value, int int_value) {
  for (int i = a.NSTN + 1; i <= S; ++i) {
    a.NCHNLX(i) = a.NCHNLY(i) = a.NCHNLZ(i) = int_value;
    a.NTXVERTEX(i) = a.NRXPOINT(i) = int_value;
    for (int v = 1; v <= N_LOOP_VERTICES; ++v) a.TXX(i, v) = a.TXY(i, v) = value;
    a.RXX(i) = a.RXY(i) = value;
    a.MINDELTA(i) = value;
    a.TXCURRENT(i) = static_cast<double>(value);
    for (int c = 1; c <= N_CRIT; ++c) a.CRIT_TAU(i, c) = value;
    for (int k = 1; k <= C; ++k) a.VX_DATA(i, k) = a.VY_DATA(i, k) = a.VZ_DATA(i, k) = value;
  }
  for (int i = 1; i <= a.NSTN; ++i) {
    for (int k = a.NCHNLX(i) + 1; k <= C; ++k) a.VX_DATA(i, k) = value;
    for (int k = a.NCHNLY(i) + 1; k <= C; ++k) a.VY_DATA(i, k) = value;
    for (int k = a.NCHNLZ(i) + 1; k <= C; ++k) a.VZ_DATA(i, k) = value;
  }
  // Example: with a largest count of 5, TIMES_INVARN and CHW_IN are filled from 6 on.
  for (int k = largest_count(a) + 1; k <= C; ++k) a.TIMES_INVARN(k) = a.CHW_IN(k) = value;
  // Outputs: the call writes them before it reads them.
  a.COND_OUT.fill(value);
  a.DEP_OUT.fill(value);
  a.TIM_OUT.fill(value);
  a.NTOT_OUT.fill(int_value);
  a.MIDPT.fill(value);
  a.COORDEN.fill(value);
}

std::string compare_within_counts(const RequestArrays& x, const RequestArrays& y) {
  Differences d;
  d.ints("IERR", 0, 0, x.IERR, y.IERR);
  d.ints("IMODE", 0, 0, x.IMODE, y.IMODE);
  d.ints("NCSFAIL", 0, 0, x.NCSFAIL, y.NCSFAIL);
  d.ints("NSTN", 0, 0, x.NSTN, y.NSTN);
  // ERRORSTRING is compared byte for byte only when no earlier scalar differed.
  if (!d.found() && std::memcmp(x.ERRORSTRING, y.ERRORSTRING, sizeof x.ERRORSTRING) != 0) {
    return "ERRORSTRING differs";
  }
  for (int v = 1; v <= 4; ++v) d.reals("AUXVEC", v, 0, x.AUXVEC(v), y.AUXVEC(v));
  // The per-station loop indexes by x's counts, so it is skipped when a scalar differs or x's
  // counts are out of range.
  if (d.found() || !counts_within_extents(x)) return d.text();
  const bool trailer = x.ISHARP == 2;
  for (int i = 1; i <= x.NSTN && !d.found(); ++i) {
    d.ints("NCHNLX", i, 0, x.NCHNLX(i), y.NCHNLX(i));
    d.ints("NCHNLY", i, 0, x.NCHNLY(i), y.NCHNLY(i));
    d.ints("NCHNLZ", i, 0, x.NCHNLZ(i), y.NCHNLZ(i));
    d.ints("NTOT_OUT", i, 0, x.NTOT_OUT(i), y.NTOT_OUT(i));
    // A count mismatch stops the comparison, because the loops below index both arrays by x's
    // counts.
    if (d.found()) break;
    const auto count = [](int n) { return std::clamp(n, 0, C); };
    for (int k = 1; k <= count(x.NCHNLX(i)); ++k) d.reals("VX_DATA", i, k, x.VX_DATA(i, k), y.VX_DATA(i, k));
    for (int k = 1; k <= count(x.NCHNLY(i)); ++k) d.reals("VY_DATA", i, k, x.VY_DATA(i, k), y.VY_DATA(i, k));
    for (int k = 1; k <= count(x.NCHNLZ(i)); ++k) d.reals("VZ_DATA", i, k, x.VZ_DATA(i, k), y.VZ_DATA(i, k));
    // NTOT_OUT is not covered by counts_within_extents, so it is clamped to 0..C here.
    const int n = count(x.NTOT_OUT(i));
    // With ISHARP 2, one more COND_OUT and DEP_OUT point is compared, capped at C: NTOT_OUT 10
    // compares 11 points, NTOT_OUT C compares C.
    const int last = trailer ? std::min(n + 1, C) : n;
    for (int k = 1; k <= last; ++k) {
      d.reals("COND_OUT", i, k, x.COND_OUT(i, k), y.COND_OUT(i, k));
      d.reals("DEP_OUT", i, k, x.DEP_OUT(i, k), y.DEP_OUT(i, k));
    }
    for (int k = 1; k <= n; ++k) d.reals("TIM_OUT", i, k, x.TIM_OUT(i, k), y.TIM_OUT(i, k));
    for (int v = 1; v <= N_LOOP_VERTICES; ++v) {
      d.reals("TXX", i, v, x.TXX(i, v), y.TXX(i, v));
      d.reals("TXY", i, v, x.TXY(i, v), y.TXY(i, v));
    }
    d.reals("RXX", i, 0, x.RXX(i), y.RXX(i));
    d.reals("RXY", i, 0, x.RXY(i), y.RXY(i));
    // Only the first two columns of COORDEN and MIDPT are compared.
    for (int c = 1; c <= 2; ++c) {
      d.reals("COORDEN", i, c, x.COORDEN(i, c), y.COORDEN(i, c));
      d.reals("MIDPT", i, c, x.MIDPT(i, c), y.MIDPT(i, c));
    }
    for (int c = 1; c <= N_CRIT; ++c) d.reals("CRIT_TAU", i, c, x.CRIT_TAU(i, c), y.CRIT_TAU(i, c));
  }
  return d.text();
}

std::string non_finite_point(const RequestArrays& a) {
  // Out-of-range counts give an empty text rather than a finding.
  if (!counts_within_extents(a)) return {};
  for (int i = 1; i <= a.NSTN; ++i) {
    const int n = std::clamp(a.NTOT_OUT(i), 0, C);
    for (int k = 1; k <= n; ++k) {
      // At each point the arrays are tested in the order COND_OUT, DEP_OUT, TIM_OUT, and the first
      // non-finite one is named.
      const char* what = !std::isfinite(a.COND_OUT(i, k)) ? "COND_OUT"
                         : !std::isfinite(a.DEP_OUT(i, k)) ? "DEP_OUT"
                         : !std::isfinite(a.TIM_OUT(i, k)) ? "TIM_OUT"
                                                           : nullptr;
      if (what != nullptr) {
        std::ostringstream s;
        s << what << "(" << i << "," << k << ") is not finite";
        return s.str();
      }
    }
  }
  return {};
}

}  // namespace varn::fuzz
