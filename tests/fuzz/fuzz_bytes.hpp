// Turns fuzz bytes into the choices of a structured input.
//
// Each choice takes one byte.  Below kRaw the byte picks from the choice's
// own list of values (for reals: below kSpecial from the typical values of
// that parameter, from kSpecial on from the hostile values every real is
// tried with); from kRaw on the next four bytes are the value itself.  Bytes
// past the end read as 0, so every input decodes, and a short input picks
// the first (typical) value of every later choice.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <span>
#include <vector>

namespace varn::fuzz {

class FuzzBytes {
 public:
  static constexpr std::uint8_t kSpecial = 0xC0;
  static constexpr std::uint8_t kRaw = 0xF8;

  FuzzBytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  bool exhausted() const { return pos_ >= size_; }

  std::int32_t raw_int() {
    std::uint32_t u = 0;
    for (int b = 0; b < 4; ++b) u |= static_cast<std::uint32_t>(byte()) << (8 * b);
    std::int32_t v;
    std::memcpy(&v, &u, sizeof v);
    return v;
  }
  float raw_float() {
    const std::int32_t i = raw_int();
    float v;
    std::memcpy(&v, &i, sizeof v);
    return v;
  }

  std::int32_t pick(std::initializer_list<std::int32_t> values) {
    const std::uint8_t b = byte();
    if (b >= kRaw) return raw_int();
    return values.begin()[b % values.size()];
  }

  // Hostile values every real parameter is tried with.
  static std::span<const float> specials() {
    static const float kValues[] = {
        0.0f, -0.0f, 1.0f, -1.0f, 1.0e-6f, -1.0e-6f, 1.0e-40f /* subnormal */,
        -1.0e-40f, std::numeric_limits<float>::min(), 1.0e30f, -1.0e30f, -1.0e10f,
        std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
        std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
        -std::numeric_limits<float>::infinity(), -9999999.0f /* NULL */, -1.0e31f,
        1.0e9f, -1.0e9f, 0.5f, 2.0f};
    return kValues;
  }

  float pick_real(std::initializer_list<float> typical) {
    const std::uint8_t b = byte();
    if (b >= kRaw) return raw_float();
    if (b >= kSpecial) {
      const auto s = specials();
      return s[(b - kSpecial) % s.size()];
    }
    return typical.begin()[b % typical.size()];
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

// Writes the bytes that decode to given choices (seed inputs).
class FuzzBytesWriter {
 public:
  // The choice with index `index` in its list.
  FuzzBytesWriter& choice(std::uint8_t index) {
    bytes_.push_back(index);
    return *this;
  }
  FuzzBytesWriter& raw_int(std::int32_t v) {
    bytes_.push_back(FuzzBytes::kRaw);
    std::uint32_t u;
    std::memcpy(&u, &v, sizeof u);
    for (int b = 0; b < 4; ++b) bytes_.push_back(static_cast<std::uint8_t>(u >> (8 * b)));
    return *this;
  }
  FuzzBytesWriter& raw_real(float v) {
    std::int32_t i;
    std::memcpy(&i, &v, sizeof i);
    return raw_int(i);
  }
  // Four bytes of a value read with FuzzBytes::raw_float (no marker byte).
  FuzzBytesWriter& bare_real(float v) {
    std::uint32_t u;
    std::memcpy(&u, &v, sizeof u);
    for (int b = 0; b < 4; ++b) bytes_.push_back(static_cast<std::uint8_t>(u >> (8 * b)));
    return *this;
  }
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace varn::fuzz
