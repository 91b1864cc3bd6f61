// Recording one request into the statistics, as the end of the road does it
// with the admin server on: a known key (the common case), and a new path
// once the table is full (unrouted paths sent by anyone).

#include <benchmark/benchmark.h>

#include <string>

#include "framework/stats/request_stats.h"

namespace {

using larch::stats::RequestStats;
using std::chrono::nanoseconds;

// Takes every key the table has room for.
void fill(RequestStats& stats) {
  for (std::size_t i = 0; i < RequestStats::default_max_keys; ++i) {
    stats.record("GET", "/filled/" + std::to_string(i), "(none)", nanoseconds(1));
  }
}

void BM_RecordKnownKey(benchmark::State& state) {
  RequestStats stats;
  for (auto _ : state) {
    stats.record("GET", "/", "larch-site/controllers/MainController", nanoseconds(1500));
  }
  benchmark::DoNotOptimize(stats.rows());
}
BENCHMARK(BM_RecordKnownKey);

void BM_RecordPathOverTheBound(benchmark::State& state) {
  RequestStats stats;
  fill(stats);
  std::string path = "/unrouted/0000000";
  std::size_t n = 0;
  for (auto _ : state) {
    path.replace(path.size() - 7, 7, std::to_string(1000000 + n++ % 1000000).substr(0, 7));
    stats.record("GET", path, "(none)", nanoseconds(900));
  }
  benchmark::DoNotOptimize(stats.rows());
}
BENCHMARK(BM_RecordPathOverTheBound);

void BM_ReadRowsOfAFullTable(benchmark::State& state) {
  RequestStats stats;
  fill(stats);
  for (auto _ : state) benchmark::DoNotOptimize(stats.rows());
}
BENCHMARK(BM_ReadRowsOfAFullTable);

}  // namespace

BENCHMARK_MAIN();
