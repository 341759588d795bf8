// The sharpening stage on a full line.
//
// Sizes: 1000 stations each.
//   HalfspaceLine: the soundings of a 1000-station IMODE 2 dB/dt line over a
//     0.01 S/m halfspace (fixed 400 m loop, receivers every 0.3 m inside it,
//     30 log-spaced gates 0.05..20 ms), made by one processing call outside
//     the timed loop.  Most stations are solved in the first pass.
//   LongSoundings: the same line with 200 gates, 0.01..50 ms (195 to 199
//     points, about 30 kept) or 0.003..100 ms (about 38 kept), one sublayer:
//     programs of 60 to 80 rows and 150 to 190 columns.  At the default of
//     eight sublayers (LongSoundingsDefaultSplit), programs of about 70
//     rows and 170 columns, as long as the stations fit their sublayers.
//   Gradational: 30-point profiles from 4 m down, 10 % apart, of a
//     conductive layer whose depth and contrast change along the line;
//     these take several passes of the linear program.
//   Layered: 60-point profiles of three-layer soundings (a conductive layer
//     between resistive halfspaces, as smooth apparent conductivities), 3.8
//     to 4.3 % apart, about 16 kept, eight sublayers: programs of about 40
//     rows and 100 columns, many without a solution in their first passes.
// Counters: failed_stations (no C-sharpened result), mean_passes over the
// stations with a trailer of passes.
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

std::unique_ptr<RequestArrays> halfspace_line(int ngates, float t_first, float t_last) {
  test_support::HalfspaceLine h;
  h.sigma = 0.01;
  h.side = 400.0f;
  h.ngates = ngates;
  h.t_first = t_first;
  h.t_last = t_last;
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

std::unique_ptr<RequestArrays> halfspace_soundings() { return halfspace_line(30, 0.05f, 20.0f); }
std::unique_ptr<RequestArrays> long_soundings() { return halfspace_line(200, 0.01f, 50.0f); }
std::unique_ptr<RequestArrays> longer_soundings() { return halfspace_line(200, 0.003f, 100.0f); }

// Three-layer apparent conductivities along the line: top, layer and
// basement conductivities (mS/m) and the depths of the two transitions vary
// smoothly from station to station.
std::unique_ptr<RequestArrays> layered_soundings() {
  auto a = test_support::make_request_arrays();
  a->NSTN = MAX_STATIONS;
  constexpr int kPoints = 60;
  for (int i = 1; i <= MAX_STATIONS; ++i) {
    const double top = 1.0 + 2.0 * (1.0 + std::sin(0.013 * i)), layer = 25.0 + 60.0 * (1.0 + std::cos(0.007 * i)) / 2.0;
    const double basement = 1.0 + 2.0 * (1.0 + std::cos(0.011 * i));
    const double d1 = 17.0 + 12.0 * (1.0 + std::sin(0.005 * i)) / 2.0, d2 = d1 * (3.0 + std::sin(0.009 * i));
    const double width = 0.06 + 0.02 * std::sin(0.017 * i);
    a->NTOT_OUT(i) = kPoints;
    double z = 8.5 + std::sin(0.003 * i);
    const double factor = 1.0405 + 0.0025 * std::sin(0.019 * i);
    for (int k = 1; k <= kPoints; ++k) {
      const double p = 1.0 / (1.0 + std::exp(-std::log10(z / d1) / width));
      const double q = 1.0 / (1.0 + std::exp(-std::log10(z / d2) / width));
      a->DEP_OUT(i, k) = static_cast<float>(z);
      a->COND_OUT(i, k) = static_cast<float>(top * (1.0 - p) + layer * (p - q) + basement * q);
      z *= factor;
    }
  }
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

void sharpen_line_bench(benchmark::State& state, std::unique_ptr<RequestArrays> (*make)(), int ISHARP,
                        int NUM_SPLIT = 8) {
  const auto prepared = make();
  if (prepared->IERR != 0) {
    state.SkipWithError("the soundings could not be made");
    return;
  }
  prepared->ISHARP = ISHARP;
  prepared->NUM_SPLIT = NUM_SPLIT;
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
  if (ISHARP == 2) {
    // The trailer's pass count (1..20) of every station that has one.
    long passes = 0, with_trailer = 0;
    for (int i = 1; i <= a->NSTN; ++i) {
      const int n = a->NTOT_OUT(i);
      if (n < 1 || n >= MAX_CHANNELS) continue;
      const float p = a->DEP_OUT(i, n + 1);
      if (p >= 1.0f && p <= 20.0f) {
        passes += static_cast<long>(p);
        ++with_trailer;
      }
    }
    state.counters["mean_passes"] = with_trailer > 0 ? static_cast<double>(passes) / with_trailer : 0.0;
  }
  state.SetItemsProcessed(state.iterations() * prepared->NSTN);
  state.SetLabel("soundings");
}

// The pivot limit of C-sharpening (kCSharpPivotsPerRowAndColumn, 30 pivots
// per row and column of a pass's program) was set from a measurement of the
// solver on the programs of many profiles, with no limit:
//   93,561 feasible programs of rough, layered and random-walk profiles (8
//   to 150 points, NUM_SPLIT 0 to 10, passes 1 to 20): half take under 0.5
//   pivots per row and column, 99 % under 2, 99.9 % under 5.5, and the
//   longest 24.6 (smooth layered profiles, whose programs are highly
//   degenerate: most pivots leave the objective where it is);
//   146,000 programs without a solution: 15 were still in the phase that
//   drives the artificial variables out at a limit of 50.
// Below, a limit that cut feasible programs short would show as more
// failed_stations and a larger mean_passes on the layered and long-sounding
// lines (a fixed limit of 100 pivots failed every long sounding).
void BM_CSharpenHalfspaceLine(benchmark::State& s) { sharpen_line_bench(s, halfspace_soundings, 2); }
void BM_CSharpenGradationalLine(benchmark::State& s) { sharpen_line_bench(s, gradational_soundings, 2); }
void BM_CSharpenLongSoundings(benchmark::State& s) { sharpen_line_bench(s, long_soundings, 2, 1); }
void BM_CSharpenLongSoundingsDefaultSplit(benchmark::State& s) { sharpen_line_bench(s, long_soundings, 2); }
void BM_CSharpenLongerSoundings(benchmark::State& s) { sharpen_line_bench(s, longer_soundings, 2, 1); }
void BM_CSharpenLayeredLine(benchmark::State& s) { sharpen_line_bench(s, layered_soundings, 2); }
void BM_GradientSharpenLine(benchmark::State& s) { sharpen_line_bench(s, gradational_soundings, 1); }
void BM_AlternativeSharpenLine(benchmark::State& s) { sharpen_line_bench(s, gradational_soundings, 11); }

BENCHMARK(BM_CSharpenHalfspaceLine)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_CSharpenGradationalLine)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CSharpenLongSoundings)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CSharpenLongSoundingsDefaultSplit)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CSharpenLongerSoundings)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CSharpenLayeredLine)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_GradientSharpenLine)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_AlternativeSharpenLine)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
