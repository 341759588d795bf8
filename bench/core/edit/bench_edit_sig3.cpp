// Editing stage on a full line: 1000 stations of dB/dt data with 200
// channels each, both branches fitted everywhere, three critical times per
// station (the merge's largest lists), then the depth conversion.
// Reports soundings (stations) per second.
#include <benchmark/benchmark.h>

#include <memory>

#include "core/core_work.hpp"
#include "core/edit/edit_sig3.hpp"
// The tests' request fixture owns every array of a request.
#include "support/request_fixture.hpp"

namespace {

using namespace varn;

void fill_line(test_support::RequestArrays& a, core::CoreWorkArrays& w) {
  a.NSTN = MAX_STATIONS;
  w.ICRIT.fill(ICRIT_NONE);
  for (int i = 1; i <= MAX_STATIONS; ++i) {
    a.NCHNLZ(i) = MAX_CHANNELS;
    w.INLOOP(i) = 0;
    w.OFF(i) = 100.0f;
    w.ICRIT(i, 2) = 100;
    a.CRIT_TAU(i, 1) = -1.495f;
    a.CRIT_TAU(i, 2) = -1.005f;
    a.CRIT_TAU(i, 3) = -0.505f;
    for (int k = 1; k <= MAX_CHANNELS; ++k) {
      const float fk = static_cast<float>(k);
      w.TIMES(i, k) = 0.01f * fk;
      a.VZ_DATA(i, k) = (k == 99) ? -1.0f : 1.0f;
      w.SIG1(i, k, 1) = 0.1f;
      w.SIG1(i, k, 2) = -2.0f + 0.01f * fk;
      w.SIG1(i, k, 3) = 1.0f;
      w.SIG1(i, k, 4) = 1.0f;
      w.SIG2(i, k, 1) = 10.0f;
      w.SIG2(i, k, 2) = 1.0f + 0.01f * fk;
      w.SIG2(i, k, 3) = -1.0f;
      w.SIG2(i, k, 4) = -1.0f;
      w.IFLAG(i, k, 1) = 1;
      w.IFLAG(i, k, 2) = 1;
    }
  }
}

void BM_EditSig3DbdtLine(benchmark::State& state) {
  auto a = test_support::make_request_arrays();
  auto w = std::make_unique<core::CoreWorkArrays>();
  fill_line(*a, *w);
  a->IDAT = -1;
  a->IMODE = 2;
  a->ISURV = 1;
  core::LineGeometry g;
  g.XLEN = 50.0f;
  g.YLEN = 50.0f;
  auto vz = std::make_unique<FortranArray2<float, MAX_STATIONS, MAX_CHANNELS>>();
  *vz = a->VZ_DATA;
  for (auto _ : state) {
    state.PauseTiming();
    a->VZ_DATA = *vz;  // the stage compacts the data rows
    state.ResumeTiming();
    core::ProcessingRequest r = a->request();
    core::EDIT_SIG3(r, *w, g, core::plan_for(r.IMODE, r.IDAT, r.ISURV, 0));
    benchmark::DoNotOptimize(a->NTOT_OUT(MAX_STATIONS));
  }
  state.SetItemsProcessed(state.iterations() * MAX_STATIONS);
}
BENCHMARK(BM_EditSig3DbdtLine)->Unit(benchmark::kMillisecond);

}  // namespace
