// Where the decoder of a structured fuzz input takes its choices from.
//
// The decoder asks for every choice by name, in a fixed order.  Decoding a
// fuzz input, the choices come from its bytes (FuzzBytes); writing a seed,
// they come from a list of named values, every other choice taking the first
// (typical) value of its list, and the source records the bytes that decode
// to the same choices.  So a seed is written by running the decoder itself,
// and can never drift from it.
#pragma once

#include <cstdint>
#include <algorithm>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_bytes.hpp"

namespace varn::fuzz {

class ChoiceSource {
 public:
  virtual ~ChoiceSource() = default;
  virtual std::int32_t pick(std::string_view name, std::initializer_list<std::int32_t> values) = 0;
  virtual float pick_real(std::string_view name, std::initializer_list<float> typical) = 0;
  // One byte (0..255) and four bytes of a real, without a list.
  virtual std::uint8_t byte(std::string_view name) = 0;
  virtual float bare_real(std::string_view name) = 0;
  // True while choices of optional trailing items (patches) remain.
  virtual bool more() = 0;
};

class BytesSource final : public ChoiceSource {
 public:
  BytesSource(const std::uint8_t* data, std::size_t size) : in_(data, size) {}
  std::int32_t pick(std::string_view, std::initializer_list<std::int32_t> values) override {
    return in_.pick(values);
  }
  float pick_real(std::string_view, std::initializer_list<float> typical) override {
    return in_.pick_real(typical);
  }
  std::uint8_t byte(std::string_view) override { return in_.byte(); }
  float bare_real(std::string_view) override { return in_.raw_float(); }
  bool more() override { return !in_.exhausted(); }

 private:
  FuzzBytes in_;
};

// A seed: named choices.  An integer or real named here is written as a raw
// value; a name given as a list index (index()) picks that entry of the
// choice's list.  Bytes and bare reals named here take the given values in
// order of their requests (a name asked for several times, such as the raw
// channel times, takes successive values, the last one repeated).
class SeedSource final : public ChoiceSource {
 public:
  SeedSource& set(std::string_view name, std::int32_t v) {
    ints_[std::string(name)] = v;
    return *this;
  }
  SeedSource& set_real(std::string_view name, float v) {
    reals_[std::string(name)] = v;
    return *this;
  }
  SeedSource& index(std::string_view name, std::uint8_t i) {
    indices_[std::string(name)] = i;
    return *this;
  }
  SeedSource& bytes(std::string_view name, std::vector<std::uint8_t> v) {
    byte_lists_[std::string(name)] = std::move(v);
    return *this;
  }
  SeedSource& bare_reals(std::string_view name, std::vector<float> v) {
    real_lists_[std::string(name)] = std::move(v);
    return *this;
  }
  // A trailing patch: `value` written into element (station, channel) of the
  // array with number `array` (the decoder's patch list).
  SeedSource& patch(std::uint8_t array, int station, int channel, float value) {
    patches_.push_back({array, station, channel, value});
    return *this;
  }

  std::int32_t pick(std::string_view name, std::initializer_list<std::int32_t> values) override {
    const std::string key(name);
    if (auto it = ints_.find(key); it != ints_.end()) {
      out_.raw_int(it->second);
      return it->second;
    }
    const std::uint8_t i = index_of(key, values.size());
    out_.choice(i);
    return values.begin()[i];
  }
  float pick_real(std::string_view name, std::initializer_list<float> typical) override {
    const std::string key(name);
    if (auto it = reals_.find(key); it != reals_.end()) {
      out_.raw_real(it->second);
      return it->second;
    }
    const std::uint8_t i = index_of(key, typical.size());
    out_.choice(i);
    return typical.begin()[i];
  }
  std::uint8_t byte(std::string_view name) override {
    std::uint8_t b = 0;
    if (in_patch_ >= 0) {
      const Patch& p = patches_[static_cast<std::size_t>(in_patch_)];
      const int s = p.station - 1;
      if (name == "PATCH_ARRAY") b = p.array;
      if (name == "PATCH_STATION_HI") b = static_cast<std::uint8_t>((s >> 8) & 0xFF);
      if (name == "PATCH_STATION_LO") b = static_cast<std::uint8_t>(s & 0xFF);
      if (name == "PATCH_CHANNEL") b = static_cast<std::uint8_t>(p.channel - 1);
    } else {
      b = next_of(byte_lists_, std::string(name), std::uint8_t{0});
    }
    out_.choice(b);
    return b;
  }
  float bare_real(std::string_view name) override {
    const float v = in_patch_ >= 0 ? patches_[static_cast<std::size_t>(in_patch_)].value
                                   : next_of(real_lists_, std::string(name), 0.0f);
    out_.bare_real(v);
    return v;
  }
  bool more() override {
    if (next_patch_ >= patches_.size()) return false;
    in_patch_ = static_cast<int>(next_patch_++);
    return true;
  }

  // The bytes of the seed (after the decoder has run on this source).
  const std::vector<std::uint8_t>& written() const { return out_.bytes(); }

 private:
  std::uint8_t index_of(const std::string& key, std::size_t n) {
    if (auto it = indices_.find(key); it != indices_.end() && it->second < n) return it->second;
    return 0;
  }
  template <class T>
  T next_of(std::map<std::string, std::vector<T>>& lists, const std::string& key, T none) {
    auto it = lists.find(key);
    if (it == lists.end() || it->second.empty()) return none;
    std::size_t& at = positions_[key];
    const T v = it->second[std::min(at, it->second.size() - 1)];
    ++at;
    return v;
  }
  std::map<std::string, std::int32_t> ints_;
  std::map<std::string, float> reals_;
  std::map<std::string, std::uint8_t> indices_;
  std::map<std::string, std::vector<std::uint8_t>> byte_lists_;
  std::map<std::string, std::vector<float>> real_lists_;
  std::map<std::string, std::size_t> positions_;
  struct Patch {
    std::uint8_t array;
    int station, channel;
    float value;
  };
  std::vector<Patch> patches_;
  std::size_t next_patch_ = 0;
  int in_patch_ = -1;
  FuzzBytesWriter out_;
};

}  // namespace varn::fuzz
