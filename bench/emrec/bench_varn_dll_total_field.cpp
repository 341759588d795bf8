// One processing call on a full total-field line.
//
// Sizes: 1000 stations x 200 channels, IMODE 0 dB/dt with X, Y and Z
// (NCX = NCY = 1), fixed 400 m x 400 m loop, receivers every 1 m along a
// line 10 m north of the loop centre (inside, across the sides, outside),
// 200 log-spaced gates 0.01..20 ms, no ramp, over a 0.01 S/m halfspace,
// start conductivity 0.005 S/m, 1 % data error.  Each iteration restores the
// caller's arrays and the halfspace module's state (the call culls and
// compacts the data in place; the module keeps start values and settings).
#include <benchmark/benchmark.h>

#include <memory>

#include "fortio/numbered_output.hpp"
#include "emrec/emrec_state.hpp"
#include "emrec/synthetic_total_field.hpp"

namespace {

using namespace varn;

std::unique_ptr<test_support::RequestArrays> full_line() {
  test_support::TotalFieldLine h;
  h.sigma = 0.01;
  h.a = 200.0f;
  h.b = 200.0f;
  h.ngates = MAX_CHANNELS;
  h.t_first = 0.01f;
  h.t_last = 20.0f;
  h.PCERR = 1.0f;
  for (int i = 0; i < MAX_STATIONS; ++i) {
    h.rx.emplace_back(-500.0f + 1.0f * static_cast<float>(i), 10.0f);
  }
  auto a = test_support::make_request_arrays();
  test_support::fill_total_field_line(h, *a);
  a->SIG_ST = 0.005f;
  a->ITMAX = 20;
  return a;
}

void BM_VarnDllTotalFieldLine(benchmark::State& state) {
  // The call writes a trace line per station on unit 901; a benchmark keeps
  // no trace file.
  fortio::open_unit(901, "/dev/null");
  const auto original = full_line();
  auto a = test_support::make_request_arrays();
  for (auto _ : state) {
    state.PauseTiming();
    *a = *original;
    emrec::emrec_state() = emrec::EmrecState{};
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
  fortio::close_unit(901);
}
BENCHMARK(BM_VarnDllTotalFieldLine)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
