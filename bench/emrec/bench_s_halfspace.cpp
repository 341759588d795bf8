// One evaluation of the halfspace model per output set.
//
// Sizes: 300 m square loop, receiver 40 m east and 25 m south of its centre,
// 10 mS/m, delay 1 ms, no ramp (and a 0.2 ms ramp: five ramp points); X, Y
// and Z modelled.  Quasi-B sums 20 log-spaced times from 1 ms.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <vector>

#include "emrec/emrec_state.hpp"
#include "emrec/s_halfspace.hpp"

namespace {

using namespace varn::emrec;

// The enumerator values are the first benchmark argument and also index names[] in BM_SHalfspace,
// so their order must match the label list.
enum Output { kB = 0, kDbdt = 1, kXDbdt = 2, kQuasiB = 3, kAnomaly = 4 };

// Resets the process-wide state to its defaults and then sets the model. The half-sides of 150
// give the 300 m loop, RX_DY -25 puts the receiver south, and SIG_HS 0.01 S/m is the 10 mS/m
// halfspace.
void load(double ramp) {
  EmrecState& st = emrec_state();
  st = EmrecState{};
  st.HALF_X = 150.0;
  st.HALF_Y = 150.0;
  st.RX_DX = 40.0;
  st.RX_DY = -25.0;
  st.SIG_HS = 0.01;
  st.RESP_NORM = 100.0;
  st.RAMP_LEN = ramp;
  st.UNIT_MULT = 1e12;
}

void BM_SHalfspace(benchmark::State& state) {
  const auto output = static_cast<Output>(state.range(0));
  // The second argument counts tenths of a millisecond, so 2 gives a 0.2 ms ramp and 0 gives none.
  load(state.range(1) * 1e-4);
  std::vector<double> times = {1e-3};
  if (output == kQuasiB) {
    times.clear();
    // Times are 1e-3 × 10^(k/10): k=0 gives 1 ms and k=19 gives about 79.4 ms.
    for (int k = 0; k < 20; ++k) times.push_back(1e-3 * std::pow(10.0, k / 10.0));
  }
  const std::array<double, 4> tmi = {0.17, 0.49, 0.85, 55000.0};
  const int n = static_cast<int>(times.size());
  double v = 0.0, d = 0.0;
  // Each output writes through its own pair of pointer arguments and passes null for the others,
  // so v and d receive only the selected result.
  for (auto _ : state) {
    switch (output) {
      case kB:
        S_HALFSPACE(1, 2, 1, 1, {times.data(), n}, 10.0, 0, nullptr, &v, &d, nullptr, nullptr,
                    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        break;
      case kDbdt:
        S_HALFSPACE(1, 1, 1, 1, {times.data(), n}, 10.0, 0, nullptr, nullptr, nullptr, nullptr,
                    nullptr, &v, &d, nullptr, nullptr, nullptr, nullptr);
        break;
      case kXDbdt:
        S_HALFSPACE(1, 1, 1, 1, {times.data(), n}, 10.0, 0, nullptr, nullptr, nullptr, nullptr,
                    nullptr, nullptr, nullptr, &v, &d, nullptr, nullptr);
        break;
      case kQuasiB:
        S_HALFSPACE(1, 3, 1, 1, {times.data(), n}, 10.0, 0, nullptr, nullptr, nullptr, &v, &d,
                    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        break;
      case kAnomaly:
        S_HALFSPACE(1, 2, 1, 1, {times.data(), n}, 10.0, 3, tmi.data(), nullptr, nullptr,
                    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &v, &d);
        break;
    }
    benchmark::DoNotOptimize(v);
    benchmark::DoNotOptimize(d);
  }
  state.SetItemsProcessed(state.iterations());
  static const char* names[] = {"|B| (9,10)", "|dB/dt| (13,14)", "X dB/dt (15,16)",
                                "quasi-B of 20 times (11,12)", "total-field anomaly (17,18)"};
  state.SetLabel(names[output]);
}
// The first product gives all five outputs without a ramp, and the second adds |B| and |dB/dt|
// with a 0.2 ms ramp.
BENCHMARK(BM_SHalfspace)
    ->ArgsProduct({{kB, kDbdt, kXDbdt, kQuasiB, kAnomaly}, {0}})
    ->ArgsProduct({{kB, kDbdt}, {2}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
