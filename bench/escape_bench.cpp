// What contextual escaping costs at execution: the same page executed with and
// without its escape pass (the pass itself runs once, before the loop), and
// the escaping functions alone.

#include <benchmark/benchmark.h>

#include <string>

#include "bench/page_fixture.h"
#include "framework/core/value.h"
#include "framework/templates/escaping/escape_plan.h"
#include "framework/templates/escaping/transition.h"

namespace {

using larch::core::Value;
using namespace larch::templates;

// Actions in element text, attributes, a URL and a script.
constexpr const char* actions[] = {"{{.Website}}",
                                   "<a href=\"{{.Website}}\">{{.Email}}</a>",
                                   "<p title=\"{{.RouterPattern}}\">{{.RouterPattern}}</p>",
                                   "{{if .Show}}shown{{end}}",
                                   "{{range .Items}}<li>{{.}}</li>{{end}}",
                                   "<script>var user = {{.User}};</script>",
                                   "<a href=\"/search?q={{.Email}}\">search</a>",
                                   "{{.Missing}}"};

void execute_page(benchmark::State& state, bool escaped) {
  larch::bench::execute_page(state, larch::bench::page_text(actions),
                             larch::bench::page_data("https://example.org/"), escaped);
}

void BM_ExecutePageEscaped(benchmark::State& state) { execute_page(state, true); }
void BM_ExecutePageUnescaped(benchmark::State& state) { execute_page(state, false); }

void apply_plan(benchmark::State& state, const char* before, const Value& value) {
  EscapePlan plan = plan_for(transition_text(EscapeContext{}, before).after).plan;
  std::string out;
  for (auto _ : state) {
    out.clear();
    plan.apply(out, value);
    benchmark::DoNotOptimize(out.data());
  }
}

const Value sample_text("Ann O'Neil <ann@example.org> & friends, 2024");

void BM_EscapeText(benchmark::State& state) { apply_plan(state, "<p>", sample_text); }
void BM_EscapeUrlAttr(benchmark::State& state) { apply_plan(state, "<a href=\"", sample_text); }
void BM_EscapeJsValue(benchmark::State& state) { apply_plan(state, "<script>x = ", sample_text); }

BENCHMARK(BM_ExecutePageEscaped);
BENCHMARK(BM_ExecutePageUnescaped);
BENCHMARK(BM_EscapeText);
BENCHMARK(BM_EscapeUrlAttr);
BENCHMARK(BM_EscapeJsValue);

}  // namespace

BENCHMARK_MAIN();
