#include "core/prepare/cull.hpp"

#include <cmath>

#include "base/errorstringlist.hpp"
#include "base/internal_error.hpp"
#include "base/vocabulary.hpp"

namespace varn::core {

bool is_null_value(float v) {
  // Decided in floating point: a NaN or an infinity is never null and is
  // never converted to an integer.
  return std::round(static_cast<double>(v)) == static_cast<double>(NULL_VALUE);
}

namespace {

// Peak of values(first..n): the channel with the largest value, the last one
// when several are equal (every value >= the best so far is taken).  The
// search starts from -1.0e9: a decay whose values all lie below it (or are
// not numbers) has no peak, and 0 is returned.
template <class Value>
int find_peak(int first, int n, Value value) {
  float best = -1.0e9f;
  int p = 0;
  for (int k = first; k <= n; ++k) {
    if (value(k) >= best) {
      best = value(k);
      p = k;
    }
  }
  return p;
}

// First channel m in first..n whose value exceeds that of channel m-1, or 0.
// Starts after a peak, so channel m-1 is always one of the decay's own.
template <class Value>
int find_rise(int first, int n, Value value) {
  VARN_EXPECTS(first >= 2);
  for (int m = first; m <= n; ++m) {
    if (value(m) > value(m - 1)) return m;
  }
  return 0;
}

// Cut of a decay that starts positive.
void truncate_positive_decay(ProcessingRequest& r, CoreWorkArrays& w, int i) {
  auto& VZ = r.VZ_DATA;
  int n = r.NCHNLZ(i);
  // Channel 1 is not tested: the decay ends at the first later channel that
  // sinks below the noise level.
  for (int k = 2; k <= n; ++k) {
    if (VZ(i, k) < r.CUTOFF) {
      if (k == 2) {
        r.NCHNLZ(i) = 0;
      } else {
        for (int m = k; m <= n; ++m) VZ(i, m) = 0.0f;
        r.NCHNLZ(i) = k - 1;
      }
      break;
    }
  }
  n = r.NCHNLZ(i);
  if (n == 0) return;
  const auto value = [&](int k) { return VZ(i, k); };
  const int p = find_peak(1, n, value);
  if (p == 0 || p == n) return;  // no peak: no rise cut either
  w.ICRIT(i, 3) = p;
  // A rise after an early peak can be the tail of a turn-on transient; only
  // a late peak (or coincident-loop data) is cut at the rise.
  if (p > 5 || is_coincident_loop(r.ISURV)) {
    const int m = find_rise(p + 1, n, value);
    if (m != 0) r.NCHNLZ(i) = m - 1;
  }
}

// Cut of a decay that starts negative (its early channels are kept).
void truncate_negative_decay(ProcessingRequest& r, CoreWorkArrays& w, int i) {
  auto& VZ = r.VZ_DATA;
  int n = r.NCHNLZ(i);
  if (n <= 5) return;
  int j = 0;
  for (int k = 6; k <= n; ++k) {
    if (VZ(i, k) > r.CUTOFF) {
      j = k;
      break;
    }
  }
  if (j == 0) return;
  w.ICRIT(i, 2) = j;
  for (int l = j; l <= n; ++l) {
    if (VZ(i, l) < r.CUTOFF) {
      for (int m = l; m <= n; ++m) VZ(i, m) = 0.0f;
      r.NCHNLZ(i) = l - 1;
      break;
    }
  }
  n = r.NCHNLZ(i);
  if (n == 0) return;
  const auto value = [&](int k) { return VZ(i, k); };
  // A decay that stays below -1.0e9 after its turn (reachable with a CUTOFF
  // below that) has no peak, and so is not cut at a rise.
  const int p = find_peak(j, n, value);
  if (p == 0 || p == n) return;
  w.ICRIT(i, 3) = p;
  const int m = find_rise(p + 1, n, value);
  if (m != 0) r.NCHNLZ(i) = m - 1;
}

}  // namespace

void CULL_DATA5(ProcessingRequest& r, CoreWorkArrays& w) {
  auto& VZ_NEW = w.VZ_DATA_NEW;
  VZ_NEW.fill(0.0f);
  // Pass 1: remove null channels and pack the rest to the front.
  for (int i = 1; i <= r.NSTN; ++i) {
    int j = 0;
    for (int k = 1; k <= r.NCHNLZ(i); ++k) {
      if (is_null_value(r.VZ_DATA(i, k))) continue;
      ++j;
      VZ_NEW(i, j) = r.VZ_DATA(i, k);
      w.TIMES(i, j) = r.TIMES_INVARN(k);
      w.CHW(i, j) = r.CHW_IN(k);
    }
    r.NCHNLZ(i) = j;
  }
  std::copy(VZ_NEW.a.begin(), VZ_NEW.a.end(), r.VZ_DATA.data());

  // Pass 2: truncation at the noise level and at a late rise.
  for (int i = 1; i <= r.NSTN; ++i) {
    const float first = r.VZ_DATA(i, 1);
    if (first > 0.0f) {
      truncate_positive_decay(r, w, i);
    } else if (first < 0.0f) {
      truncate_negative_decay(r, w, i);
    }
    // 0.0: a station without channels.
  }
}

namespace {

enum class Component { X, Y, Z };

// Which channels stay and which components the total-field culling copies,
// by the pair (NCX, NCY).  1 selects a horizontal component with Z, -1
// without Z.
struct Selection {
  bool need_x = false, need_y = false;  // channel stays only if these are not null
  bool copy_x = false, copy_y = false, copy_z = false;
  bool never = false;
};

// Both horizontal components with Z.  Decided by value: the selectors come
// from a library caller and may hold any 32-bit value, whose sum need not
// exist as a 32-bit integer.
bool all_three_components(int NCX, int NCY) { return NCX == 1 && NCY == 1; }

Selection select_components(int NCX, int NCY) {
  Selection s;
  if (all_three_components(NCX, NCY)) {
    s.need_x = s.need_y = true;
    s.copy_x = s.copy_y = s.copy_z = true;
  } else if (NCX == 1 && NCY == 0) {
    s.need_x = true;
    s.copy_x = s.copy_z = true;
  } else if (NCX == 0 && NCY == 1) {
    s.need_y = true;
    s.copy_y = s.copy_z = true;
  } else if (NCX == 0 && NCY == 0) {
    s.copy_z = true;
  } else if (NCX == -1 && NCY == 0) {
    s.need_x = true;
    s.copy_x = true;
  } else if (NCX == 0 && NCY == -1) {
    s.need_y = true;
    s.copy_y = true;
  } else if (((NCX == -1 || NCX == 1) && NCY == -1) || (NCX == -1 && NCY == 1)) {
    s.need_x = s.need_y = true;
    s.copy_x = s.copy_y = true;
  } else {
    s.never = true;
  }
  return s;
}

// The channels of station i are read up to the Z count in every component
// the selection uses: besides agreeing with X or Y, Z may not count more
// channels than a component in use holds (those would lie outside the
// channels the caller declared for it).
bool counts_agree(const ProcessingRequest& r, const Selection& sel, int i) {
  if (all_three_components(r.NCX, r.NCY)) {
    return r.NCHNLX(i) == r.NCHNLY(i) && r.NCHNLY(i) == r.NCHNLZ(i);
  }
  if (r.NCHNLZ(i) != r.NCHNLX(i) && r.NCHNLZ(i) != r.NCHNLY(i)) return false;
  if ((sel.need_x || sel.copy_x) && r.NCHNLX(i) < r.NCHNLZ(i)) return false;
  if ((sel.need_y || sel.copy_y) && r.NCHNLY(i) < r.NCHNLZ(i)) return false;
  return true;
}

// Magnitude of channel k of station i from the components in use; 0.0 for a
// pair of selectors outside the table.
float magnitude(const ProcessingRequest& r, int i, int k) {
  const float X = r.VX_DATA(i, k), Y = r.VY_DATA(i, k), Z = r.VZ_DATA(i, k);
  if (all_three_components(r.NCX, r.NCY)) return std::sqrt(X * X + Y * Y + Z * Z);
  if (r.NCX == 0) return std::sqrt(Y * Y + Z * Z);
  if (r.NCY == 0) return std::sqrt(X * X + Z * Z);
  if (r.NCX == -1 || r.NCY == -1) return std::sqrt(X * X + Y * Y);
  return 0.0f;
}

void truncate_total_field(ProcessingRequest& r, CoreWorkArrays& w, int i) {
  const auto mag = [&](int k) { return magnitude(r, i, k); };
  const int nz = r.NCHNLZ(i);
  for (int k = 1; k <= nz; ++k) {
    if (!(mag(k) < r.CUTOFF)) continue;
    if (k <= 2) {
      r.NCHNLX(i) = r.NCHNLY(i) = r.NCHNLZ(i) = 0;
      return;
    }
    for (int m = k; m <= nz; ++m) {
      r.VX_DATA(i, m) = r.VY_DATA(i, m) = r.VZ_DATA(i, m) = 0.0f;
    }
    const int n = k - 1;
    r.NCHNLX(i) = r.NCHNLY(i) = r.NCHNLZ(i) = n;
    // Magnitudes that are not numbers give no peak (p = 0), and no rise cut.
    const int p = find_peak(1, n, mag);
    if (p >= 1 && p < n) {
      w.ICRIT(i, 3) = p;
      if (p > 5) {
        const int m = find_rise(p + 1, n, mag);
        if (m != 0) {
          r.NCHNLZ(i) = m - 1;
          if (r.NCX != 0) r.NCHNLX(i) = m - 1;
          if (r.NCY != 0) r.NCHNLY(i) = m - 1;
        }
      }
    }
    return;
  }
}

}  // namespace

int CULL_TOTAL_FIELD(ProcessingRequest& r, CoreWorkArrays& w) {
  const Selection sel = select_components(r.NCX, r.NCY);
  for (int i = 1; i <= r.NSTN; ++i) {
    if (!counts_agree(r, sel, i)) return IERR_MISSING_DATA;
  }

  w.VX_DATA_NEW.fill(0.0f);
  w.VY_DATA_NEW.fill(0.0f);
  w.VZ_DATA_NEW.fill(0.0f);
  for (int i = 1; i <= r.NSTN; ++i) {
    int j = 0;
    for (int k = 1; k <= r.NCHNLZ(i); ++k) {
      if (is_null_value(r.VZ_DATA(i, k)) || sel.never) continue;
      if (sel.need_x && is_null_value(r.VX_DATA(i, k))) continue;
      if (sel.need_y && is_null_value(r.VY_DATA(i, k))) continue;
      ++j;
      if (sel.copy_x) w.VX_DATA_NEW(i, j) = r.VX_DATA(i, k);
      if (sel.copy_y) w.VY_DATA_NEW(i, j) = r.VY_DATA(i, k);
      if (sel.copy_z) w.VZ_DATA_NEW(i, j) = r.VZ_DATA(i, k);
      w.TIMES(i, j) = r.TIMES_INVARN(k);
      w.CHW(i, j) = r.CHW_IN(k);
    }
    if (sel.copy_x) r.NCHNLX(i) = j;
    if (sel.copy_y) r.NCHNLY(i) = j;
    if (sel.copy_z) r.NCHNLZ(i) = j;
  }
  std::copy(w.VX_DATA_NEW.a.begin(), w.VX_DATA_NEW.a.end(), r.VX_DATA.data());
  std::copy(w.VY_DATA_NEW.a.begin(), w.VY_DATA_NEW.a.end(), r.VY_DATA.data());
  std::copy(w.VZ_DATA_NEW.a.begin(), w.VZ_DATA_NEW.a.end(), r.VZ_DATA.data());

  for (int i = 1; i <= r.NSTN; ++i) truncate_total_field(r, w, i);
  return 0;
}

int CULL_INLINE(ProcessingRequest& r, CoreWorkArrays& w, bool with_z) {
  if (with_z) {
    for (int i = 1; i <= r.NSTN; ++i) {
      if (r.NCHNLX(i) != r.NCHNLZ(i)) return IERR_MISSING_DATA;
    }
    w.QUASIBZ_DATA.fill(0.0f);
  }
  auto& inline_data = w.QUASIBZ_DATA;
  for (int i = 1; i <= r.NSTN; ++i) {
    const int n = r.NCHNLZ(i);
    int j = 0;
    // Packing forward in place: the kept channel j never lies after k.
    for (int k = 1; k <= n; ++k) {
      const float x = with_z ? r.VX_DATA(i, k) : inline_data(i, k);
      if (is_null_value(x)) continue;
      if (with_z && is_null_value(r.VZ_DATA(i, k))) continue;
      ++j;
      if (with_z) {
        r.VX_DATA(i, j) = x;
        r.VZ_DATA(i, j) = r.VZ_DATA(i, k);
        inline_data(i, j) = x;
      } else {
        inline_data(i, j) = x;
      }
      w.TIMES(i, j) = r.TIMES_INVARN(k);
      w.CHW(i, j) = r.CHW_IN(k);
    }
    for (int k = j + 1; k <= MAX_CHANNELS; ++k) inline_data(i, k) = 0.0f;
    if (with_z) {
      for (int k = j + 1; k <= n; ++k) r.VX_DATA(i, k) = r.VZ_DATA(i, k) = 0.0f;
      r.NCHNLX(i) = j;
    }
    r.NCHNLZ(i) = j;
  }
  return 0;
}

void CALC_QUASIB(const ProcessingRequest& r, CoreWorkArrays& w) {
  // Each channel is weighted by its time in seconds, the same weights the
  // modelled quasi-B uses, so observed and modelled values share one scale.
  // The sum runs forward from channel j, as the single-precision rounding of
  // the result depends on the order.
  for (int i = 1; i <= r.NSTN; ++i) {
    const int n = r.NCHNLZ(i);
    for (int j = 1; j <= n; ++j) {
      float sum = 0.0f;
      for (int k = j; k <= n; ++k) sum += w.TIMES(i, k) * 0.001f * r.VZ_DATA(i, k);
      w.QUASIBZ_DATA(i, j) = sum;
    }
  }
}

}  // namespace varn::core
