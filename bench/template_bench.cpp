// Template parsing and execution of a page-sized template: about 1.5 KB of
// text and ten actions, executed into a reused buffer.

#include <benchmark/benchmark.h>

#include <string>

#include "framework/core/value.h"
#include "framework/templates/namespace.h"

namespace {

using larch::core::Value;
using larch::templates::Namespace;

std::string page_text() {
  std::string filler(140, 'x');
  std::string text = "<!DOCTYPE html>\n<html><head><title>{{.Title}}</title></head>\n<body>\n";
  const char* actions[] = {"{{.Website}}", "{{.Email}}", "{{.RouterPattern}}",
                           "{{if .Show}}shown{{end}}", "{{range .Items}}<li>{{.}}</li>{{end}}",
                           "{{with .User}}{{.Name}}{{end}}", "{{len .Items}}", "{{.Missing}}"};
  for (const char* action : actions) {
    text += "<p class=\"para\">" + filler + "</p>\n";
    text += action;
    text += "\n";
  }
  text += "</body></html>\n";
  return text;
}

Value page_data() {
  return Value(larch::core::Map{
      {"Title", "larch"},
      {"Website", "example.org"},
      {"Email", "someone@example.org"},
      {"RouterPattern", "/"},
      {"Show", true},
      {"Items", larch::core::List{"a", "b"}},
      {"User", larch::core::Map{{"Name", "Ann"}}},
  });
}

void BM_ExecutePage(benchmark::State& state) {
  Namespace templates;
  if (templates.parse("page.tpl", page_text())) {
    state.SkipWithError("parse failed");
    return;
  }
  const Value data = page_data();
  std::string out;
  out.reserve(4096);
  for (auto _ : state) {
    out.clear();
    auto error = templates.execute_unescaped(out, "page.tpl", data);
    benchmark::DoNotOptimize(error);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = static_cast<double>(out.size());
  state.counters["template_bytes"] = static_cast<double>(page_text().size());
}
BENCHMARK(BM_ExecutePage);

// The serving path: the same page through the contextual escaper's pass,
// which runs once, then with escaping on every printed value.
void BM_ExecutePageEscaped(benchmark::State& state) {
  Namespace templates;
  if (templates.parse("page.tpl", page_text())) {
    state.SkipWithError("parse failed");
    return;
  }
  const Value data = page_data();
  std::string out;
  out.reserve(4096);
  for (auto _ : state) {
    out.clear();
    auto error = templates.execute(out, "page.tpl", data);
    benchmark::DoNotOptimize(error);
    benchmark::DoNotOptimize(out.data());
  }
  if (auto error = templates.execute(out, "page.tpl", data)) state.SkipWithError(error->text.c_str());
}
BENCHMARK(BM_ExecutePageEscaped);

void BM_ParsePage(benchmark::State& state) {
  const std::string text = page_text();
  for (auto _ : state) {
    Namespace templates;
    auto error = templates.parse("page.tpl", text);
    benchmark::DoNotOptimize(error);
  }
}
BENCHMARK(BM_ParsePage);

}  // namespace

BENCHMARK_MAIN();
