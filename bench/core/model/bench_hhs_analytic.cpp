// Speed of the analytic halfspace response, the forward model of every fit.
//
// Sizes: each benchmark iteration evaluates 256 calls: 8 receivers (centre,
// inside, near a side, outside) of a 200 m square loop x 32 (conductivity,
// delay) pairs spanning 1e-3..1 S/m and 0.01..30 ms.  The ramp cases use
// RAMP = 0.25 E (3 points) and RAMP = 4 E (7 points).  Items = calls.
//
// The floor of a call: the error functions and exponentials it cannot avoid,
// erf(theta s) and exp(-s^2 theta^2) of the four side offsets and erf(theta r)
// and exp(-theta^2 r^2) of the four corners -- 8 erf + 8 exp for dB/dt, 4
// exp more for B -- called on the same arguments as the calls of the set,
// and nothing else.  BM_HhsDbdt / BM_HhsDbdtFloor is the cost of a call in
// units of its floor; BM_HhsDbdtGeometry evaluates with the geometry built
// once per receiver, as the fits do.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "base/constants.hpp"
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

// The set of dB/dt calls with the geometry of each receiver built once.
void BM_HhsDbdtGeometry(benchmark::State& state) {
  const std::vector<Call> calls = make_calls();
  std::vector<varn::core::HhsGeometry> geos;  // one per receiver (32 calls each)
  for (size_t i = 0; i < calls.size(); i += 32) {
    geos.push_back(
        varn::core::make_hhs_geometry(0.0f, 0.0f, 200.0f, 200.0f, calls[i].xr, calls[i].yr));
  }
  for (auto _ : state) {
    for (size_t i = 0; i < calls.size(); ++i) {
      float resp = 0.0f, dresp = 0.0f;
      varn::core::HHS_ANALYTIC_SUB2(geos[i / 32], calls[i].sigma, 1.0f, calls[i].time_ms, resp, dresp,
                                    -1, 0.0f);
      benchmark::DoNotOptimize(resp);
      benchmark::DoNotOptimize(dresp);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(calls.size()));
}

// Arguments of the floor: per call, theta s and -(s^2) theta^2 of the four
// offsets, theta r, -theta^2 r^2 and -(r r) theta^2 of the four corners.
struct FloorArgs {
  double erf_args[8];
  double exp_args[12];
};

std::vector<FloorArgs> floor_args() {
  std::vector<FloorArgs> out;
  for (const Call& c : make_calls()) {
    const double sigma = c.sigma, t = static_cast<double>(c.time_ms) * 0.001;
    const double theta = 0.5 * std::sqrt(sigma * varn::kMu0) / std::sqrt(t);
    const double t2 = theta * theta;
    const double s[4] = {double(c.xr) + 100.0, double(c.yr) + 100.0, double(c.xr) - 100.0,
                         double(c.yr) - 100.0};
    const int corner[4][2] = {{0, 1}, {2, 1}, {2, 3}, {0, 3}};
    FloorArgs a;
    for (int k = 0; k < 4; ++k) {
      a.erf_args[k] = theta * s[k];
      a.exp_args[k] = -((s[k] * s[k]) * t2);
      const double x = s[corner[k][0]], y = s[corner[k][1]];
      const double r2 = x * x + y * y, r = std::sqrt(r2);
      a.erf_args[4 + k] = theta * r;
      a.exp_args[4 + k] = -(t2 * r2);
      a.exp_args[8 + k] = -((r * r) * t2);
    }
    out.push_back(a);
  }
  return out;
}

void run_floor(benchmark::State& state, int n_exp) {
  const std::vector<FloorArgs> args = floor_args();
  for (auto _ : state) {
    for (const FloorArgs& a : args) {
      double sum = 0.0;
      for (int k = 0; k < 8; ++k) sum += std::erf(a.erf_args[k]);
      for (int k = 0; k < n_exp; ++k) sum += std::exp(a.exp_args[k]);
      benchmark::DoNotOptimize(sum);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(args.size()));
}

void BM_HhsDbdtFloor(benchmark::State& state) { run_floor(state, 8); }
void BM_HhsBFloor(benchmark::State& state) { run_floor(state, 12); }

// The call set and its floor alternately, many times, timed apart: on a
// machine whose speed drifts (other load, clock changes) the ratio of the
// two stays meaningful.  Counters: ns per call of each and their ratio.
void BM_HhsDbdtAgainstFloor(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const std::vector<Call> calls = make_calls();
  const std::vector<FloorArgs> args = floor_args();
  std::vector<varn::core::HhsGeometry> geos;
  for (size_t i = 0; i < calls.size(); i += 32) {
    geos.push_back(
        varn::core::make_hhs_geometry(0.0f, 0.0f, 200.0f, 200.0f, calls[i].xr, calls[i].yr));
  }
  Clock::duration model{}, floor{};
  for (auto _ : state) {
    const auto t0 = Clock::now();
    for (size_t i = 0; i < calls.size(); ++i) {
      float resp = 0.0f, dresp = 0.0f;
      varn::core::HHS_ANALYTIC_SUB2(geos[i / 32], calls[i].sigma, 1.0f, calls[i].time_ms, resp,
                                    dresp, -1, 0.0f);
      benchmark::DoNotOptimize(resp);
      benchmark::DoNotOptimize(dresp);
    }
    const auto t1 = Clock::now();
    for (const FloorArgs& a : args) {
      double sum = 0.0;
      for (int k = 0; k < 8; ++k) sum += std::erf(a.erf_args[k]);
      for (int k = 0; k < 8; ++k) sum += std::exp(a.exp_args[k]);
      benchmark::DoNotOptimize(sum);
    }
    model += t1 - t0;
    floor += Clock::now() - t1;
  }
  const double n = static_cast<double>(state.iterations()) * static_cast<double>(calls.size());
  const double model_ns = std::chrono::duration<double, std::nano>(model).count() / n;
  const double floor_ns = std::chrono::duration<double, std::nano>(floor).count() / n;
  state.counters["call_ns"] = model_ns;
  state.counters["floor_ns"] = floor_ns;
  state.counters["call_over_floor"] = model_ns / floor_ns;
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(calls.size()));
}

BENCHMARK(BM_HhsDbdt);
BENCHMARK(BM_HhsDbdtGeometry);
BENCHMARK(BM_HhsDbdtAgainstFloor);
BENCHMARK(BM_HhsDbdtFloor);
BENCHMARK(BM_HhsB);
BENCHMARK(BM_HhsBFloor);
BENCHMARK(BM_HhsDbdtRamp3);
BENCHMARK(BM_HhsBRamp3);
BENCHMARK(BM_HhsDbdtRamp7);
BENCHMARK(BM_HhsBRamp7);

}  // namespace
