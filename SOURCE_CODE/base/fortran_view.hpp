// 1-based, column-major views and fixed arrays.
//
// The processing request and the core's work arrays are Fortran-shaped: the
// first index varies fastest and every index starts at 1.  Index formulas in
// the routines read exactly like the algorithm descriptions, e.g.
// VZ_DATA(i, k) or SIG1(i, j, 2); no "- 1" is scattered through the code.
//
// Bounds are checked when VARN_BOUNDS_CHECK is defined (debug and sanitizer
// builds): an index outside the extents throws InternalError.  Release builds
// index directly.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <type_traits>

#include "base/internal_error.hpp"

#if defined(VARN_BOUNDS_CHECK)
#define VARN_INDEX_CHECK(cond)                                                 \
  do {                                                                         \
    if (!(cond)) throw ::varn::InternalError("index out of bounds: " #cond);   \
  } while (0)
#else
#define VARN_INDEX_CHECK(cond) ((void)0)
#endif

namespace varn {

// View of n elements, indexed 1..n.
template <class T>
class FortranView1 {
 public:
  FortranView1() = default;
  FortranView1(T* data, int n) : data_(data), n_(n) {}
  // A view of T converts to a view of const T.
  template <class U>
    requires std::is_same_v<const U, T>
  FortranView1(const FortranView1<U>& o) : data_(o.data()), n_(o.extent()) {}

  T& operator()(int i) const {
    VARN_INDEX_CHECK(i >= 1 && i <= n_);
    return data_[i - 1];
  }
  int extent() const { return n_; }
  T* data() const { return data_; }
  void fill(const T& v) const { std::fill(data_, data_ + n_, v); }

 private:
  T* data_ = nullptr;
  int n_ = 0;
};

// View of an (n1, n2) array, first index fastest.
template <class T>
class FortranView2 {
 public:
  FortranView2() = default;
  FortranView2(T* data, int n1, int n2) : data_(data), n1_(n1), n2_(n2) {}
  template <class U>
    requires std::is_same_v<const U, T>
  FortranView2(const FortranView2<U>& o)
      : data_(o.data()), n1_(o.extent(1)), n2_(o.extent(2)) {}

  T& operator()(int i, int j) const {
    VARN_INDEX_CHECK(i >= 1 && i <= n1_ && j >= 1 && j <= n2_);
    return data_[(i - 1) + static_cast<std::ptrdiff_t>(n1_) * (j - 1)];
  }
  int extent(int dim) const { return dim == 1 ? n1_ : n2_; }
  T* data() const { return data_; }
  std::ptrdiff_t size() const { return static_cast<std::ptrdiff_t>(n1_) * n2_; }
  void fill(const T& v) const { std::fill(data_, data_ + size(), v); }

 private:
  T* data_ = nullptr;
  int n1_ = 0, n2_ = 0;
};

// View of an (n1, n2, n3) array, first index fastest.
template <class T>
class FortranView3 {
 public:
  FortranView3() = default;
  FortranView3(T* data, int n1, int n2, int n3)
      : data_(data), n1_(n1), n2_(n2), n3_(n3) {}
  template <class U>
    requires std::is_same_v<const U, T>
  FortranView3(const FortranView3<U>& o)
      : data_(o.data()), n1_(o.extent(1)), n2_(o.extent(2)), n3_(o.extent(3)) {}

  T& operator()(int i, int j, int k) const {
    VARN_INDEX_CHECK(i >= 1 && i <= n1_ && j >= 1 && j <= n2_ && k >= 1 &&
                     k <= n3_);
    return data_[(i - 1) +
                 static_cast<std::ptrdiff_t>(n1_) *
                     ((j - 1) + static_cast<std::ptrdiff_t>(n2_) * (k - 1))];
  }
  int extent(int dim) const { return dim == 1 ? n1_ : dim == 2 ? n2_ : n3_; }
  T* data() const { return data_; }
  std::ptrdiff_t size() const {
    return static_cast<std::ptrdiff_t>(n1_) * n2_ * n3_;
  }
  void fill(const T& v) const { std::fill(data_, data_ + size(), v); }

 private:
  T* data_ = nullptr;
  int n1_ = 0, n2_ = 0, n3_ = 0;
};

// Fixed-size storage with the same 1-based, first-index-fastest indexing.
// Used for the core's work arrays and for the front ends' station arrays.
template <class T, int N1>
struct FortranArray1 {
  std::array<T, N1> a{};
  T& operator()(int i) {
    VARN_INDEX_CHECK(i >= 1 && i <= N1);
    return a[i - 1];
  }
  const T& operator()(int i) const {
    VARN_INDEX_CHECK(i >= 1 && i <= N1);
    return a[i - 1];
  }
  FortranView1<T> view() { return {a.data(), N1}; }
  T* data() { return a.data(); }
  void fill(const T& v) { a.fill(v); }
};

template <class T, int N1, int N2>
struct FortranArray2 {
  std::array<T, static_cast<std::size_t>(N1) * N2> a{};
  T& operator()(int i, int j) {
    VARN_INDEX_CHECK(i >= 1 && i <= N1 && j >= 1 && j <= N2);
    return a[(i - 1) + static_cast<std::size_t>(N1) * (j - 1)];
  }
  const T& operator()(int i, int j) const {
    VARN_INDEX_CHECK(i >= 1 && i <= N1 && j >= 1 && j <= N2);
    return a[(i - 1) + static_cast<std::size_t>(N1) * (j - 1)];
  }
  FortranView2<T> view() { return {a.data(), N1, N2}; }
  T* data() { return a.data(); }
  void fill(const T& v) { a.fill(v); }
};

template <class T, int N1, int N2, int N3>
struct FortranArray3 {
  std::array<T, static_cast<std::size_t>(N1) * N2 * N3> a{};
  T& operator()(int i, int j, int k) {
    VARN_INDEX_CHECK(i >= 1 && i <= N1 && j >= 1 && j <= N2 && k >= 1 &&
                     k <= N3);
    return a[(i - 1) + static_cast<std::size_t>(N1) *
                           ((j - 1) + static_cast<std::size_t>(N2) * (k - 1))];
  }
  const T& operator()(int i, int j, int k) const {
    VARN_INDEX_CHECK(i >= 1 && i <= N1 && j >= 1 && j <= N2 && k >= 1 &&
                     k <= N3);
    return a[(i - 1) + static_cast<std::size_t>(N1) *
                           ((j - 1) + static_cast<std::size_t>(N2) * (k - 1))];
  }
  FortranView3<T> view() { return {a.data(), N1, N2, N3}; }
  T* data() { return a.data(); }
  void fill(const T& v) { a.fill(v); }
};

}  // namespace varn
