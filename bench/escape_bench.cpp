// What contextual escaping costs at execution: the same page executed with and
// without its escape pass (the pass itself runs once, before the loop), and
// the escaping functions alone.

#include <benchmark/benchmark.h>

#include <string>

#include "framework/core/value.h"
#include "framework/templates/context_transition.h"
#include "framework/templates/escape.h"
#include "framework/templates/escape_plan.h"
#include "framework/templates/namespace.h"

namespace {

using larch::core::Value;
using namespace larch::templates;

// About 1.5 KB with actions in element text, attributes, a URL and a script.
std::string page_text() {
  std::string filler(140, 'x');
  std::string text = "<!DOCTYPE html>\n<html><head><title>{{.Title}}</title></head>\n<body>\n";
  const char* actions[] = {"{{.Website}}",
                           "<a href=\"{{.Website}}\">{{.Email}}</a>",
                           "<p title=\"{{.RouterPattern}}\">{{.RouterPattern}}</p>",
                           "{{if .Show}}shown{{end}}",
                           "{{range .Items}}<li>{{.}}</li>{{end}}",
                           "<script>var user = {{.User}};</script>",
                           "<a href=\"/search?q={{.Email}}\">search</a>",
                           "{{.Missing}}"};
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
      {"Website", "https://example.org/"},
      {"Email", "someone@example.org"},
      {"RouterPattern", "/"},
      {"Show", true},
      {"Items", larch::core::List{"a", "b"}},
      {"User", larch::core::Map{{"Name", "Ann"}}},
  });
}

void execute_page(benchmark::State& state, bool escaped) {
  Namespace templates;
  templates.set_escape_pass(escape_templates);
  if (templates.parse("page.tpl", page_text())) {
    state.SkipWithError("parse failed");
    return;
  }
  const Value data = page_data();
  std::string out;
  out.reserve(4096);
  if (escaped && templates.execute(out, "page.tpl", data)) {
    state.SkipWithError("execution failed");
    return;
  }
  for (auto _ : state) {
    out.clear();
    auto error = escaped ? templates.execute(out, "page.tpl", data)
                         : templates.execute_unescaped(out, "page.tpl", data);
    benchmark::DoNotOptimize(error);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = static_cast<double>(out.size());
}

void BM_ExecutePageEscaped(benchmark::State& state) { execute_page(state, true); }
void BM_ExecutePageUnescaped(benchmark::State& state) { execute_page(state, false); }

void apply_plan(benchmark::State& state, const char* before, const Value& value) {
  EscapePlan plan = plan_for(transition_text(Context{}, before).after).plan;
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
