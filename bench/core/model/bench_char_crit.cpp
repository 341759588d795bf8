// Characteristic curves plus critical times of a whole fixed-loop line.
//
// Sizes: 1000 stations on a line crossing a 400 m x 400 m loop, receivers
// every 2 m from 800 m west to 1200 m east of the centre (in- and outside
// receivers), dB/dt.  Each iteration recomputes the curves (201 evaluations
// per station) and finds and refines up to three critical times per station.
#include <benchmark/benchmark.h>

#include <memory>

#include "core/model/char_curves.hpp"
#include "core/core_work.hpp"
#include "core/model/crit_times.hpp"
#include "core/prepare/geometry.hpp"
#include "support/request_fixture.hpp"

namespace {

using namespace varn;

void BM_CurvesAndCriticalTimes(benchmark::State& state) {
  auto a = test_support::make_request_arrays();
  auto w = std::make_unique<core::CoreWorkArrays>();
  a->NSTN = MAX_STATIONS;
  a->set_fixed_loop(MAX_STATIONS, 0.0f, 0.0f, 400.0f);
  for (int i = 1; i <= MAX_STATIONS; ++i) {
    a->RXX(i) = 200.0f - 800.0f + 2.0f * static_cast<float>(i);
    a->RXY(i) = 210.0f;
  }
  core::fill_tau_grid(*w);
  auto r = a->request();
  const core::LineGeometry g = core::set_up_loop_frame(r, *w, core::AuxVector::Unused);
  for (auto _ : state) {
    a->CRIT_TAU.fill(0.0f);
    core::CALC_CHAR2(r, *w, g);
    core::CRIT_FINDER(r, *w, g);
    core::CRIT_REFINE2(r, *w, g);
    benchmark::DoNotOptimize(a->CRIT_TAU.data());
  }
  state.SetItemsProcessed(state.iterations() * MAX_STATIONS);
  state.SetLabel("stations");
}
BENCHMARK(BM_CurvesAndCriticalTimes)->Unit(benchmark::kMillisecond);

}  // namespace
