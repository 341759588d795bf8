// A station's profile in the 200-element double-precision arrays that the
// sharpenings work on, filled as the sharpening stage fills them.
#pragma once

#include <vector>

#include "base/constants.hpp"
#include "base/fortran_view.hpp"

namespace varn::core::testing {

struct Profile {
  static constexpr int kSize = MAX_CHANNELS;
  std::vector<double> Z, SIG, ZD, SIGD;
  int NPTS = 0;

  Profile(std::vector<double> depths, std::vector<double> conductivities)
      : Z(kSize, SHARP_FILL), SIG(kSize, SHARP_FILL), ZD(kSize, 0.0), SIGD(kSize, 0.0),
        NPTS(static_cast<int>(depths.size())) {
    for (std::size_t k = 0; k < depths.size(); ++k) {
      Z[k] = depths[k];
      SIG[k] = conductivities[k];
    }
  }
  FortranView1<double> z() { return {Z.data(), kSize}; }
  FortranView1<double> sig() { return {SIG.data(), kSize}; }
  FortranView1<double> zd() { return {ZD.data(), kSize}; }
  FortranView1<double> sigd() { return {SIGD.data(), kSize}; }
  double zd(int k) const { return ZD[static_cast<std::size_t>(k - 1)]; }
  double sigd(int k) const { return SIGD[static_cast<std::size_t>(k - 1)]; }
};

// Depths growing by a constant factor from z1 (the spacing of diffusion
// depths of log-spaced gates) and a conductivity given as a function of depth.
template <class F>
Profile geometric_profile(int npts, double z1, double factor, F sigma_of_depth) {
  std::vector<double> z, s;
  double d = z1;
  for (int k = 0; k < npts; ++k) {
    z.push_back(d);
    s.push_back(sigma_of_depth(d));
    d *= factor;
  }
  return Profile(z, s);
}

}  // namespace varn::core::testing
