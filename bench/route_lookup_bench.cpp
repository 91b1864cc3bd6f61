// Route lookup in the program's route table: the two pages, and a miss that
// takes the suffix retry, as the request road calls it for a cleaned path.

#include <benchmark/benchmark.h>

#include <memory>
#include <string_view>

#include "controllers/default.h"
#include "controllers/fortnite.h"
#include "framework/context/route_params.h"
#include "framework/router/route_table.h"

namespace {

void BM_RouteLookup(benchmark::State& state, std::string_view path) {
  larch::router::RouteTable routes;
  routes.add("/", std::make_unique<controllers::MainController>(), true, false);
  routes.add("/fortnite", std::make_unique<controllers::FortniteController>(), true, false);
  larch::context::RouteParams params;
  for (auto _ : state) {
    params.clear();
    benchmark::DoNotOptimize(routes.find("GET", path, params));
  }
}
BENCHMARK_CAPTURE(BM_RouteLookup, root, std::string_view("/"));
BENCHMARK_CAPTURE(BM_RouteLookup, fortnite, std::string_view("/fortnite"));
BENCHMARK_CAPTURE(BM_RouteLookup, miss_with_suffix, std::string_view("/nothing.html"));

}  // namespace

BENCHMARK_MAIN();
