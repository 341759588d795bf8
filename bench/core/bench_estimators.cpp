// Processing calls of the quasi-B and in-loop B-field modes on synthetic
// halfspace lines (0.01 S/m, 200 m loops).
//
// Sizes: quasi-B (IMODE 22, dB/dt) on 1000 stations x 30 log-spaced gates
// 0.05..20 ms, receivers inside and outside a fixed loop, INST 0, NOPULS 1;
// the same with 200 gates on 100 stations (the modelled quasi-B of a channel
// sums every later channel, so a fit costs O(N^2) responses per pass);
// in-loop B field of a moving loop (ISURV 2) on 1000 stations x 200 gates;
// in-line X with Z (IMODE 21) on 100 stations x 30 gates outside the loop
// (the in-line model integrates along the loop sides for every sample).
// Each iteration restores the caller's arrays (the call culls them in place)
// and processes the whole line.
#include <benchmark/benchmark.h>

#include <memory>

#include "emrec/s_emrec.hpp"
#include "support/synthetic_line.hpp"

namespace {

using namespace varn;

std::unique_ptr<test_support::RequestArrays> quasi_b_line(int stations, int gates) {
  test_support::HalfspaceLine h;
  h.ngates = gates;
  for (int i = 0; i < stations; ++i) {
    h.rx_east.push_back(-300.0f + 600.0f * static_cast<float>(i) / static_cast<float>(stations));
    h.rx_north.push_back(10.0f);
  }
  auto a = test_support::make_request_arrays();
  test_support::fill_fixed_loop_line(h, *a);
  a->IMODE = 22;
  a->SIG_ST = 0.05f;
  a->ITMAX = 20;
  a->CUTOFF = 1.0e-6f;
  return a;
}

std::unique_ptr<test_support::RequestArrays> in_loop_b_line() {
  test_support::HalfspaceLine h;
  h.ngates = MAX_CHANNELS;
  h.IDAT = -2;
  h.rx_east = {20.0f};
  h.rx_north = {0.0f};
  auto a = test_support::make_request_arrays();
  test_support::fill_moving_loop_line(h, MAX_STATIONS, 10.0f, 2, *a);
  a->SIG_ST = 0.05f;
  a->CUTOFF = 1.0e-9f;
  return a;
}

std::unique_ptr<test_support::RequestArrays> in_line_line() {
  test_support::HalfspaceLine h;
  h.ngates = 30;
  for (int i = 0; i < 100; ++i) {
    h.rx_east.push_back(150.0f + 2.0f * static_cast<float>(i));
    h.rx_north.push_back(30.0f);
  }
  auto a = test_support::make_request_arrays();
  test_support::fill_fixed_loop_line(h, *a);
  a->IMODE = 21;
  a->NCX = 1;
  for (int i = 1; i <= a->NSTN; ++i) {
    a->NCHNLX(i) = h.ngates;
    for (int k = 1; k <= h.ngates; ++k) {
      float BX = 0.0f, DBX = 0.0f;
      emrec::S_EMREC(h.IDAT, 1, 1, 100.0f, 100.0f, h.side, h.side, static_cast<float>(h.sigma),
                     100.0f + h.rx_east[static_cast<std::size_t>(i - 1)], 130.0f, 1.0, 1,
                     h.RXAREA, a->TIMES_INVARN(k), 0.0f, BX, DBX);
      a->VX_DATA(i, k) = BX;
    }
  }
  a->SIG_ST = 0.05f;
  a->ITMAX = 20;
  a->CUTOFF = 1.0e-6f;
  return a;
}

void run_line(benchmark::State& state, const test_support::RequestArrays& original) {
  auto a = test_support::make_request_arrays();
  for (auto _ : state) {
    state.PauseTiming();
    *a = original;
    state.ResumeTiming();
    a->call_varn_dll();
    benchmark::DoNotOptimize(a->COND_OUT.data());
  }
  if (a->IERR != 0) state.SkipWithError("VARN_DLL returned an error");
  state.SetItemsProcessed(state.iterations() * original.NSTN);
  state.SetLabel("soundings");
}

void BM_QuasiBLine30Gates(benchmark::State& state) { run_line(state, *quasi_b_line(1000, 30)); }
BENCHMARK(BM_QuasiBLine30Gates)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_QuasiBLine200Gates(benchmark::State& state) { run_line(state, *quasi_b_line(100, 200)); }
BENCHMARK(BM_QuasiBLine200Gates)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_InLoopBLine(benchmark::State& state) { run_line(state, *in_loop_b_line()); }
BENCHMARK(BM_InLoopBLine)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_InLineWithZLine(benchmark::State& state) { run_line(state, *in_line_line()); }
BENCHMARK(BM_InLineWithZLine)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
