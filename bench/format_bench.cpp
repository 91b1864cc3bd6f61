#include <benchmark/benchmark.h>

#include <string>

#include "framework/core/duration_text.h"
#include "framework/core/formatter.h"
#include "framework/core/path_clean.h"

namespace {

using larch::core::Value;

// The development request line: the busiest format of the console log.
void BM_DevelopmentRequestLine(benchmark::State& state) {
  const Value args[] = {Value::static_text("127.0.0.1"), Value::static_text("\x1b[97;42m"),
                        Value(200),
                        Value::static_text("\x1b[0m"),
                        Value::static_text("512.3\u00B5s"),
                        Value::static_text("match"),
                        Value::static_text("\x1b[97;44m"),
                        Value::static_text("GET"),
                        Value::static_text("\x1b[0m"),
                        Value::static_text("/fortnite")};
  std::string out;
  for (auto _ : state) {
    out.clear();
    larch::core::format_to(out, "|%15s|%s %3d %s|%13s|%8s|%s %-7s %s %-3s", args);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_DevelopmentRequestLine);

void BM_MessageWithValues(benchmark::State& state) {
  const Value args[] = {Value::static_text("index.tpl"), Value(42), Value(3.25)};
  std::string out;
  for (auto _ : state) {
    out.clear();
    larch::core::format_to(out, "parse template err: %v %v %v", args);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_MessageWithValues);

void BM_DurationText(benchmark::State& state) {
  std::string out;
  for (auto _ : state) {
    out.clear();
    larch::core::append_duration(out, std::chrono::nanoseconds(512300));
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_DurationText);

void BM_CleanPath(benchmark::State& state) {
  const std::string path = state.range(0) ? "/static//css/../css/./site.css/" : "/fortnite";
  std::string buffer;
  for (auto _ : state) benchmark::DoNotOptimize(larch::core::clean_path(path, buffer).data());
}
BENCHMARK(BM_CleanPath)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
