// Speed of the text layer on the work of the result writers and the reader:
// a 200-channel data record read free-format, and numbers written as
// free-format items and as F fields.  Inputs are built outside the timed loops.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "fortio/fortran_format.hpp"

namespace {

std::vector<float> sample_values(std::size_t n) {
  std::mt19937 rng(1);
  std::uniform_real_distribution<float> exponent(-6.0f, 6.0f);
  std::vector<float> values(n);
  for (auto& v : values) v = std::pow(10.0f, exponent(rng)) * ((rng() & 1) ? 1.0f : -1.0f);
  return values;
}

// One data record: 15 coordinates, the flag's tail (NCH) and 200 channel values.
void BM_ListReadDataRecord(benchmark::State& state) {
  std::string record = "0 100 100 0 0 0 100 100 0 0 0 0 50 50 0 200";
  for (float v : sample_values(200)) {
    record += ' ';
    record += varn::fortio::list_item(v);
  }
  for (auto _ : state) {
    varn::fortio::ListRead in(record);
    float x = 0.0f;
    std::int32_t nch = 0;
    for (int i = 0; i < 15; ++i) in.next(x);
    in.next(nch);
    for (int i = 0; i < 200; ++i) in.next(x);
    benchmark::DoNotOptimize(x);
  }
  state.SetItemsProcessed(state.iterations() * 216);  // values per second
}
BENCHMARK(BM_ListReadDataRecord);

void BM_ListItemFloat(benchmark::State& state) {
  const std::vector<float> values = sample_values(1024);
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(varn::fortio::list_item(values[i++ & 1023]));
  state.SetItemsProcessed(state.iterations());  // items per second
}
BENCHMARK(BM_ListItemFloat);

void BM_FixedField(benchmark::State& state) {
  const std::vector<float> values = sample_values(1024);
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(varn::fortio::F(values[i++ & 1023], 15, 4));
  state.SetItemsProcessed(state.iterations());  // fields per second
}
BENCHMARK(BM_FixedField);

}  // namespace
