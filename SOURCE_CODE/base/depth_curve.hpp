// The depth curve of the conductivity-depth conversion: the normalised
// depth of a halfspace's response against its normalised time, shared by the
// core's depth conversion and the halfspace module's.
//
// x = log10 of the normalised time t G / sigma (t in ms, sigma in S/m,
// G = 2500 / loop area in 1/m^2), y = log10 of depth over the loop's
// equivalent radius.  69 points, x ascending from -4 to 6; beyond x = 2.8
// the curve rises with slope 1/2 (depth growing as the diffusion depth).
#pragma once

#include <array>

namespace varn {

inline constexpr int N_DEPTH_TABLE = 69;

inline constexpr std::array<float, N_DEPTH_TABLE> DEPTH_TABLE_X = {
    -4.0f,     -3.8f,     -3.6f,     -3.4f,     -3.2f,     -3.0f,     -2.8f,
    -2.6f,     -2.4f,     -2.2f,     -2.0f,     -1.8f,     -1.50285f, -1.40028f,
    -1.29772f, -1.19516f, -1.09259f, -0.99004f, -0.88746f, -0.78489f, -0.68233f,
    -0.57978f, -0.4772f,  -0.37465f, -0.27208f, -0.16951f, -0.06695f, 0.03563f,
    0.13818f,  0.24075f,  0.34331f,  0.44587f,  0.54843f,  0.651f,    0.75356f,
    0.85612f,  0.95869f,  1.06126f,  1.16382f,  1.26637f,  1.36894f,  1.47151f,
    1.57408f,  1.67664f,  1.7792f,   1.88177f,  1.98433f,  2.08689f,  2.18946f,
    2.29201f,  2.39459f,  2.49715f,  2.8f,      3.0f,      3.2f,      3.4f,
    3.6f,      3.8f,      4.0f,      4.2f,      4.4f,      4.6f,      4.8f,
    5.0f,      5.2f,      5.4f,      5.6f,      5.8f,      6.0f};

inline constexpr std::array<float, N_DEPTH_TABLE> DEPTH_TABLE_Y = {
    -2.2006f,  -2.10044f, -2.0003f,  -1.90022f, -1.79986f, -1.6996f,  -1.59881f,
    -1.49789f, -1.39657f, -1.29456f, -1.19158f, -1.08729f, -1.02579f, -0.95397f,
    -0.88696f, -0.82197f, -0.75619f, -0.68954f, -0.62297f, -0.55658f, -0.49088f,
    -0.42637f, -0.36341f, -0.30374f, -0.25078f, -0.19706f, -0.14313f, -0.09013f,
    -0.03838f, 0.01347f,  0.06633f,  0.1177f,   0.1702f,   0.22118f,  0.2737f,
    0.32461f,  0.37663f,  0.42744f,  0.47924f,  0.53057f,  0.58229f,  0.63346f,
    0.68448f,  0.73612f,  0.78661f,  0.83754f,  0.88823f,  0.93929f,  0.98985f,
    1.03989f,  1.09153f,  1.14585f,  1.24625f,  1.34627f,  1.44626f,  1.54626f,
    1.64626f,  1.74625f,  1.84628f,  1.94628f,  2.04626f,  2.14625f,  2.24625f,
    2.34627f,  2.44626f,  2.54626f,  2.64626f,  2.74626f,  2.84626f};

}  // namespace varn
