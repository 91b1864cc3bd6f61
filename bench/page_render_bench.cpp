// Rendering of the deployment's root page, views/index.tpl, with the data
// its controller gives, through the contextual escaper, into a reused buffer.
// Run from the repository root, where views/ is.

#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>

#include "framework/core/value.h"
#include "framework/templates/escaping/escape_pass.h"
#include "framework/templates/language/namespace.h"

namespace {

using larch::core::Value;

std::string read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return in ? text.str() : std::string();
}

void BM_RenderIndexPage(benchmark::State& state) {
  const std::string text = read_file("views/index.tpl");
  if (text.empty()) {
    state.SkipWithError("views/index.tpl not readable from the working directory");
    return;
  }
  larch::templates::Namespace templates;
  templates.set_escape_pass(larch::templates::escape_templates);
  if (auto error = templates.parse("index.tpl", text)) {
    state.SkipWithError(error->text.c_str());
    return;
  }
  const Value data(larch::core::Map{
      {Value::static_text("RouterPattern"), Value::static_text("/")},
      {Value::static_text("Website"), Value::static_text("larch.dev")},
      {Value::static_text("Email"), Value::static_text("hello@larch.dev")},
  });
  std::string out;
  if (auto error = templates.execute(out, "index.tpl", data)) {
    state.SkipWithError(error->text.c_str());
    return;
  }
  for (auto _ : state) {
    out.clear();
    auto error = templates.execute(out, "index.tpl", data);
    benchmark::DoNotOptimize(error);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["page_bytes"] = static_cast<double>(out.size());
}
BENCHMARK(BM_RenderIndexPage);

}  // namespace

BENCHMARK_MAIN();
