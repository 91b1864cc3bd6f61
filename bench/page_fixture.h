#pragma once
// The page-sized template of the template benchmarks: about 1.5 KB of text,
// a filler paragraph before each action, executed into a reused buffer.

#include <benchmark/benchmark.h>

#include <span>
#include <string>

#include "framework/core/value.h"
#include "framework/templates/escaping/escape_pass.h"
#include "framework/templates/language/namespace.h"

namespace larch::bench {

inline std::string page_text(std::span<const char* const> actions) {
  std::string filler(140, 'x');
  std::string text = "<!DOCTYPE html>\n<html><head><title>{{.Title}}</title></head>\n<body>\n";
  for (const char* action : actions) {
    text += "<p class=\"para\">" + filler + "</p>\n";
    text += action;
    text += "\n";
  }
  text += "</body></html>\n";
  return text;
}

inline core::Value page_data(const char* website) {
  return core::Value(core::Map{
      {"Title", "larch"},
      {"Website", website},
      {"Email", "someone@example.org"},
      {"RouterPattern", "/"},
      {"Show", true},
      {"Items", core::List{"a", "b"}},
      {"User", core::Map{{"Name", "Ann"}}},
  });
}

// Parses the page, then executes it in the loop, through the escaper (whose
// pass runs once, before the loop) or without it.
inline void execute_page(benchmark::State& state, const std::string& text,
                         const core::Value& data, bool escaped) {
  templates::Namespace templates;
  templates.set_escape_pass(templates::escape_templates);
  if (auto error = templates.parse("page.tpl", text)) {
    state.SkipWithError(error->text.c_str());
    return;
  }
  std::string out;
  out.reserve(4096);
  if (escaped) {
    if (auto error = templates.execute(out, "page.tpl", data)) {
      state.SkipWithError(error->text.c_str());
      return;
    }
  }
  const templates::Tree& tree = *templates.find("page.tpl");
  for (auto _ : state) {
    out.clear();
    auto error = escaped ? templates.execute(out, "page.tpl", data)
                         : templates::execute_tree(templates, tree, out, data, {});
    benchmark::DoNotOptimize(error);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = static_cast<double>(out.size());
}

}  // namespace larch::bench
