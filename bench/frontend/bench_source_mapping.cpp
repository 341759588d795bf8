// Speed of the source-mapping steps and of the array-channel writer on a line
// of the largest size the processing takes: 1000 stations of 200 channels.
// Inputs are built outside the timed loops.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "base/constants.hpp"
#include "fortio/numbered_output.hpp"
#include "frontend/shared/hilbert.hpp"
#include "frontend/shared/line_data.hpp"
#include "frontend/shared/line_plan.hpp"
#include "frontend/shared/outputdata.hpp"
#include "frontend/shared/source_depth.hpp"

namespace {

using namespace varn;
using namespace varn::frontend;

// Both sizes are the maxima, so every array below is filled end to end.
constexpr int kStations = MAX_STATIONS;
constexpr int kChannels = MAX_CHANNELS;

// Z data of a line 10 m between stations over two sources, the anomaly
// widening with channel time, with a little ripple for extra peaks.
std::unique_ptr<StationChannelArray> line_data() {
  auto V = std::make_unique<StationChannelArray>();
  for (int i = 1; i <= kStations; ++i) {
    for (int k = 1; k <= kChannels; ++k) {
      // Depth grows with channel, from 22 at k=1 to 420 at k=200. Each term z/(x²+z²) peaks at 1/z
      // where x is 0 and has half-width z, so the anomalies widen with channel time.
      const float z = 20.0f + 2.0f * static_cast<float>(k);
      // x1 is 0 at station 300 and x2 at station 700, placing the two sources 4000 m apart.
      const float x1 = 10.0f * static_cast<float>(i - 300);
      const float x2 = 10.0f * static_cast<float>(i - 700);
      (*V)(i, k) = 1.0e3f * (z / (x1 * x1 + z * z) + 0.5f * z / (x2 * x2 + z * z)) +
                   0.01f * std::sin(0.7f * static_cast<float>(i));
    }
  }
  return V;
}

void BM_Hilbert(benchmark::State& state) {
  const auto V = line_data();
  auto H = std::make_unique<StationChannelArray>();
  FortranArray1<int, MAX_STATIONS> NCH;
  // Every station carries all 200 channels.
  NCH.fill(kChannels);
  for (auto _ : state) {
    // Declared inside the loop so each call starts from the same filter length and error value.
    int NFILT = kHilbertFilterLength, IERR = 0;
    HILBERT(NFILT, kStations, NCH, *V, -1, NULL_REAL, *H, IERR);
    benchmark::DoNotOptimize(H->data());
  }
  state.SetItemsProcessed(state.iterations() * kStations * kChannels);  // samples per second
}
BENCHMARK(BM_Hilbert)->Unit(benchmark::kMillisecond);

void BM_FindTotMax(benchmark::State& state) {
  const auto V = line_data();
  auto H = std::make_unique<StationChannelArray>();
  FortranArray1<int, MAX_STATIONS> NCH;
  NCH.fill(kChannels);
  int NFILT = kHilbertFilterLength, IERR = 0;
  // The transform is computed once, outside the timed loop, because FIND_TOT_MAX reads both V and
  // H and only the peak search is timed.
  HILBERT(NFILT, kStations, NCH, *V, -1, NULL_REAL, *H, IERR);
  auto COORDEN = std::make_unique<StationCoordinates>();
  // Only the easting is set, at the same 10 m spacing that line_data assumes.
  for (int i = 1; i <= kStations; ++i) (*COORDEN)(i, 1) = 10.0f * static_cast<float>(i);
  auto X_TOT_MAX = std::make_unique<PeakArray>();
  auto SDEPTH = std::make_unique<PeakArray>();
  FortranArray1<int, MAX_CHANNELS> NPEAK;
  for (auto _ : state) {
    FIND_TOT_MAX(1, kStations, kChannels, *COORDEN, *V, *H, *X_TOT_MAX, *SDEPTH, NPEAK);
    benchmark::DoNotOptimize(NPEAK.data());
  }
  state.SetItemsProcessed(state.iterations() * kStations * kChannels);  // samples per second
}
BENCHMARK(BM_FindTotMax)->Unit(benchmark::kMillisecond);

// The whole writer with every file selected: 1000 stations of 200 points,
// 200 array columns.
void BM_OutputDataAllFiles(benchmark::State& state) {
  // A private directory under the temp path, removed after the loop.
  const auto dir = std::filesystem::temp_directory_path() / "varn_bench_outputdata";
  std::filesystem::create_directories(dir);
  auto line = std::make_unique<LineData>();
  LineData& L = *line;
  L.par.IDAT = -1;
  L.par.IMODE = 2;
  L.par.ISURV = 1;
  // All three flags set select every output file.
  L.par.OUTPUTFMTFLAGS = {true, true, true};
  L.NSTN = kStations;
  L.LINEDIR = 1;
  L.NCHMAX = kChannels;
  for (int i = 1; i <= kStations; ++i) {
    L.COORDEN(i, 1) = L.MIDPT(i, 1) = 10.0f * static_cast<float>(i);
    L.COORDEN(i, 2) = L.MIDPT(i, 2) = 5000.0f;
    L.NTOT_OUT(i) = kChannels;
    for (int k = 1; k <= kChannels; ++k) {
      L.COND_OUT(i, k) = 10.0f + static_cast<float>(k);
      L.DEP_OUT(i, k) = 2.5f * static_cast<float>(k);
      L.TIM_OUT(i, k) = 0.01f * static_cast<float>(k);
      L.VZ_DATA(i, k) = 1.0f / static_cast<float>(k);
    }
  }
  const std::string out = (dir / "out.xyz").string();
  const OutputContext ctx{.version_text = "VArn", .USERFILENAME = "line.txt",
                          .COMPILEDATECHAR = "Mar  4 2022", .COMPILETIMECHAR = "16:25:36",
                          .run_stamp = {"20240131", "235958.125"}};
  // The plan is built once, outside the timed region.
  const LinePlan plan = plan_for(L.par);
  for (auto _ : state) {
    state.PauseTiming();
    // A fresh copy under paused timing, so every iteration starts from the same line data whatever
    // OUTPUTDATA does to its argument.
    auto copy = std::make_unique<LineData>(L);
    // The units are reopened on each iteration because close_all_units closes them after every
    // call.
    fortio::open_unit(21, out);
    fortio::open_unit(22, out + ".FLA");
    fortio::open_unit(23, out + ".ARR");
    fortio::open_unit(20, out + ".CDI");
    state.ResumeTiming();
    benchmark::DoNotOptimize(OUTPUTDATA(*copy, plan, ctx));
    // Runs after ResumeTiming, so closing the four files is part of the measured time.
    fortio::close_all_units();
  }
  std::filesystem::remove_all(dir);
  state.SetItemsProcessed(state.iterations() * kStations * kChannels);  // points per second
}
BENCHMARK(BM_OutputDataAllFiles)->Unit(benchmark::kMillisecond);

}  // namespace
