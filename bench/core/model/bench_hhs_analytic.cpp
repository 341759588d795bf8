// Speed of the analytic halfspace response, the forward model of every fit.
//
// Sizes: each benchmark iteration evaluates 256 calls: 8 receivers (centre,
// inside, near a side, outside) of a 200 m square loop x 32 (conductivity,
// delay) pairs spanning 1e-3..1 S/m and 0.01..30 ms.  The ramp cases use
// RAMP = 0.25 E (3 points) and RAMP = 4 E (7 points).  Items = calls.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "core/model/hhs_analytic.hpp"

namespace {

struct Call {
  float sigma, xr, yr, time_ms;
};

std::vector<Call> make_calls() {
  const float receivers[8][2] = {{0.0f, 0.0f},    {40.0f, -25.0f}, {99.5f, 10.0f},
                                 {-70.0f, 97.0f}, {150.0f, 0.0f},  {300.0f, 50.0f},
                                 {100.0f, 250.0f}, {-500.0f, -400.0f}};
  std::vector<Call> calls;
  for (const auto& r : receivers) {
    for (int k = 0; k < 32; ++k) {
      const float sigma = std::pow(10.0f, -3.0f + 3.0f * float(k % 8) / 7.0f);
      const float time_ms = std::pow(10.0f, -2.0f + 3.5f * float(k / 8) / 3.0f);
      calls.push_back({sigma, r[0], r[1], time_ms});
    }
  }
  return calls;
}

// ramp_factor: RAMP as a multiple of the window start E = TIME/1000 - RAMP/2.
void run(benchmark::State& state, int idat, float ramp_factor) {
  const std::vector<Call> calls = make_calls();
  std::vector<float> ramps;
  for (const auto& c : calls) {
    // RAMP = f E with E = t - RAMP/2  =>  RAMP = f t / (1 + f/2).
    ramps.push_back(ramp_factor * c.time_ms * 1e-3f / (1.0f + 0.5f * ramp_factor));
  }
  for (auto _ : state) {
    for (size_t i = 0; i < calls.size(); ++i) {
      const Call& c = calls[i];
      float resp = 0.0f, dresp = 0.0f;
      varn::core::HHS_ANALYTIC_SUB2(0.0f, 0.0f, 200.0f, 200.0f, c.sigma, c.xr, c.yr, 1.0f,
                                    c.time_ms, resp, dresp, 1, idat, ramps[i]);
      benchmark::DoNotOptimize(resp);
      benchmark::DoNotOptimize(dresp);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(calls.size()));
}

void BM_HhsDbdt(benchmark::State& state) { run(state, -1, 0.0f); }
void BM_HhsB(benchmark::State& state) { run(state, -2, 0.0f); }
void BM_HhsDbdtRamp3(benchmark::State& state) { run(state, -1, 0.25f); }
void BM_HhsBRamp3(benchmark::State& state) { run(state, -2, 0.25f); }
void BM_HhsDbdtRamp7(benchmark::State& state) { run(state, -1, 4.0f); }
void BM_HhsBRamp7(benchmark::State& state) { run(state, -2, 4.0f); }

BENCHMARK(BM_HhsDbdt);
BENCHMARK(BM_HhsB);
BENCHMARK(BM_HhsDbdtRamp3);
BENCHMARK(BM_HhsBRamp3);
BENCHMARK(BM_HhsDbdtRamp7);
BENCHMARK(BM_HhsBRamp7);

}  // namespace
