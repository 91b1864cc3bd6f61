// The 404 error page: building its document (once per code, at start-up),
// and answering a request with it, which copies the built bytes into the
// answer of a reused request context.

#include <benchmark/benchmark.h>

#include <string_view>

#include "framework/context/context.h"
#include "framework/errors/default_pages.h"
#include "framework/errors/error_answer.h"
#include "framework/errors/error_pages.h"
#include "framework/settings/settings.h"
#include "tests/support/recording_writer.h"
#include "tests/support/test_request.h"

namespace {

void BM_BuildErrorPage(benchmark::State& state) {
  constexpr std::string_view content =
      "<br>The page you have requested has flown the coop.<br>Perhaps you are here because:"
      "<br><br><ul><br>The page has moved<br>The page no longer exists<br>You were looking for "
      "your puppy and got lost<br>You like 404 pages</ul>";
  for (auto _ : state) benchmark::DoNotOptimize(larch::errors::error_page("Not Found", content));
}
BENCHMARK(BM_BuildErrorPage);

void BM_AnswerNotFound(benchmark::State& state) {
  larch::errors::ErrorPages pages;
  larch::errors::register_default_pages(pages);
  const larch::settings::Settings settings = larch::settings::build_defaults();
  larch::testing::TestRequest request("GET", "/nothing");
  larch::testing::RecordingWriter writer;
  larch::context::Context context;
  for (auto _ : state) {
    writer.body.clear();
    writer.statuses.clear();
    context.reset(writer, request.request);
    larch::errors::error_answer(pages, settings, "404", context);
    benchmark::DoNotOptimize(writer.body.data());
    context.release();
  }
  state.counters["page_bytes"] = static_cast<double>(writer.body.size());
}
BENCHMARK(BM_AnswerNotFound);

}  // namespace

BENCHMARK_MAIN();
