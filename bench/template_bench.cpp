// Template parsing and execution of a page-sized template: about 1.5 KB of
// text and ten actions, executed into a reused buffer.

#include <benchmark/benchmark.h>

#include <string>

#include "bench/page_fixture.h"
#include "framework/templates/language/namespace.h"

namespace {

using larch::templates::Namespace;

constexpr const char* actions[] = {"{{.Website}}", "{{.Email}}", "{{.RouterPattern}}",
                                   "{{if .Show}}shown{{end}}", "{{range .Items}}<li>{{.}}</li>{{end}}",
                                   "{{with .User}}{{.Name}}{{end}}", "{{len .Items}}", "{{.Missing}}"};

void execute_page(benchmark::State& state, bool escaped) {
  const std::string text = larch::bench::page_text(actions);
  larch::bench::execute_page(state, text, larch::bench::page_data("example.org"), escaped);
  state.counters["template_bytes"] = static_cast<double>(text.size());
}

void BM_ExecutePage(benchmark::State& state) { execute_page(state, false); }
BENCHMARK(BM_ExecutePage);

// The serving path: the same page through the contextual escaper's pass,
// which runs once, then with escaping on every printed value.
void BM_ExecutePageEscaped(benchmark::State& state) { execute_page(state, true); }
BENCHMARK(BM_ExecutePageEscaped);

void BM_ParsePage(benchmark::State& state) {
  const std::string text = larch::bench::page_text(actions);
  for (auto _ : state) {
    Namespace templates;
    auto error = templates.parse("page.tpl", text);
    benchmark::DoNotOptimize(error);
  }
}
BENCHMARK(BM_ParsePage);

}  // namespace

BENCHMARK_MAIN();
