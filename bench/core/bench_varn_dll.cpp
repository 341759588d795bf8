// One processing call on a full line.
//
// Sizes: 1000 stations x 200 channels, IMODE 2 dB/dt, fixed 400 m x 400 m
// loop, receivers every 1 m along a line through the loop centre (in-loop
// and outside receivers), 200 log-spaced gates 0.01..20 ms, INST 1
// (three samples per gate), NOPULS 1, over a 0.01 S/m halfspace.  Each
// iteration restores the caller's arrays (the call culls and rotates them in
// place) and processes the whole line.  Argument: the thread count of the
// estimation stage (0: every processor available).
#include <benchmark/benchmark.h>

#include <memory>

#include "base/parallel.hpp"
#include "support/synthetic_line.hpp"

namespace {

using namespace varn;

std::unique_ptr<test_support::RequestArrays> full_line() {
  test_support::HalfspaceLine h;
  h.sigma = 0.01;
  h.side = 400.0f;
  h.ngates = MAX_CHANNELS;
  h.t_first = 0.01f;
  h.t_last = 20.0f;
  h.INST = 1;
  h.NOPULS = 1;
  for (int i = 0; i < MAX_STATIONS; ++i) {
    h.rx_east.push_back(-500.0f + 1.0f * static_cast<float>(i));
    h.rx_north.push_back(10.0f);
  }
  auto a = test_support::make_request_arrays();
  test_support::fill_fixed_loop_line(h, *a);
  a->SIG_ST = 0.05f;
  a->ITMAX = 20;
  a->PCERR = 1.0f;
  a->CUTOFF = 1.0e-6f;
  a->MINDELTA.fill(0.1f);
  return a;
}

void BM_VarnDllFullLine(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  core::set_worker_thread_count(threads);
  state.counters["threads"] = core::worker_thread_count();
  const auto original = full_line();
  auto a = test_support::make_request_arrays();
  for (auto _ : state) {
    state.PauseTiming();
    *a = *original;
    state.ResumeTiming();
    a->call_varn_dll();
    benchmark::DoNotOptimize(a->COND_OUT.data());
  }
  if (a->IERR != 0) state.SkipWithError("VARN_DLL returned an error");
  int points = 0;
  for (int i = 1; i <= MAX_STATIONS; ++i) points += a->NTOT_OUT(i);
  state.counters["sounding_points"] = points;
  state.SetItemsProcessed(state.iterations() * MAX_STATIONS * MAX_CHANNELS);
  state.SetLabel("station-channels");
  core::set_worker_thread_count(0);
}
BENCHMARK(BM_VarnDllFullLine)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(2)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

}  // namespace
