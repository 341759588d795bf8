// The sharpening stage on a full line.
//
// Sizes: 1000 stations of about 30 sounding points.
//   HalfspaceLine: the soundings of a 1000-station IMODE 2 dB/dt line over a
//     0.01 S/m halfspace (fixed 400 m loop, receivers every 0.3 m inside it,
//     30 log-spaced gates 0.05..20 ms), made by one processing call outside
//     the timed loop.  Most stations are solved in the first pass.
//   Gradational: 30-point profiles from 4 m down, 10 % apart, of a
//     conductive layer whose depth and contrast change along the line;
//     these take several passes of the linear program.
// Each iteration restores the soundings (the stage sharpens them in place)
// and sharpens the whole line; the trace of the kept points goes to
// numbered output 19 as in a run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "core/core_work.hpp"
#include "core/sharpen/sharp2_alt.hpp"
#include "core/sharpen/sharpen_line.hpp"
#include "support/synthetic_line.hpp"

namespace {

using namespace varn;
using test_support::RequestArrays;

std::unique_ptr<RequestArrays> halfspace_soundings() {
  test_support::HalfspaceLine h;
  h.sigma = 0.01;
  h.side = 400.0f;
  h.ngates = 30;
  h.PCERR = 0.1f;
  for (int i = 0; i < MAX_STATIONS; ++i) {
    h.rx_east.push_back(-150.0f + 0.3f * static_cast<float>(i));
    h.rx_north.push_back(10.0f);
  }
  auto a = test_support::make_request_arrays();
  test_support::fill_fixed_loop_line(h, *a);
  a->SIG_ST = 0.05f;
  a->ITMAX = 50;
  a->CUTOFF = 1.0e-9f;
  a->MINDELTA.fill(0.1f);
  a->call_varn_dll();
  return a;
}

std::unique_ptr<RequestArrays> gradational_soundings() {
  auto a = test_support::make_request_arrays();
  a->NSTN = MAX_STATIONS;
  for (int i = 1; i <= MAX_STATIONS; ++i) {
    const double depth = 30.0 + 40.0 * std::sin(0.01 * i), contrast = 20.0 + 15.0 * std::cos(0.007 * i);
    a->NTOT_OUT(i) = 30;
    double z = 4.0;
    for (int k = 1; k <= 30; ++k) {
      a->DEP_OUT(i, k) = static_cast<float>(z);
      a->COND_OUT(i, k) = static_cast<float>(3.0 + contrast * std::exp(-std::pow((z - depth) / 25.0, 2)));
      z *= 1.1;
    }
  }
  return a;
}

void sharpen_line_bench(benchmark::State& state, std::unique_ptr<RequestArrays> (*make)(), int ISHARP) {
  const auto prepared = make();
  if (prepared->IERR != 0) {
    state.SkipWithError("the soundings could not be made");
    return;
  }
  prepared->ISHARP = ISHARP;
  prepared->NUM_SPLIT = 8;
  auto a = test_support::make_request_arrays();
  auto w = std::make_unique<core::CoreWorkArrays>();
  const core::Sharpener sharpener =
      core::plan_for(prepared->IMODE, prepared->IDAT, prepared->ISURV, ISHARP).sharpener;
  long points = 0;
  for (int i = 1; i <= prepared->NSTN; ++i) points += prepared->NTOT_OUT(i);
  for (auto _ : state) {
    state.PauseTiming();
    *a = *prepared;
    a->NCSFAIL = 0;
    w->IMIN1 = core::kNoPreviousStation;
    w->VALSMISC2.fill(SHARP_FILL);
    w->SHIFT = 0.0;
    auto r = a->request();
    state.ResumeTiming();
    core::sharpen_line(r, *w, sharpener);
    benchmark::DoNotOptimize(a->COND_OUT.data());
  }
  state.counters["points_per_station"] = static_cast<double>(points) / prepared->NSTN;
  state.counters["failed_stations"] = a->NCSFAIL;
  state.SetItemsProcessed(state.iterations() * prepared->NSTN);
  state.SetLabel("soundings");
}

void BM_CSharpenHalfspaceLine(benchmark::State& s) { sharpen_line_bench(s, halfspace_soundings, 2); }
void BM_CSharpenGradationalLine(benchmark::State& s) { sharpen_line_bench(s, gradational_soundings, 2); }
void BM_GradientSharpenLine(benchmark::State& s) { sharpen_line_bench(s, gradational_soundings, 1); }
void BM_AlternativeSharpenLine(benchmark::State& s) { sharpen_line_bench(s, gradational_soundings, 11); }

BENCHMARK(BM_CSharpenHalfspaceLine)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_CSharpenGradationalLine)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_GradientSharpenLine)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_AlternativeSharpenLine)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
