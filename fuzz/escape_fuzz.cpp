// The contextual escaper on arbitrary templates and values. The input is a
// template text, then (after a 0xFF byte) a value text. Every value printed
// starts with the marker "<zq", which the template text can never spell, so
// a "<zq" anywhere in the output means a value's '<' went out unescaped.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <string_view>

#include "framework/core/value.h"
#include "framework/templates/escaping/escape_pass.h"
#include "framework/templates/language/namespace.h"
#include "fuzz/bounded_builtins.h"

namespace {

using larch::core::Kind;
using larch::core::Value;
using namespace larch::templates;

// The template text with every "zq" broken up, so that only a value can
// bring the marker.
std::string without_marker(std::string_view text) {
  std::string out(text);
  for (std::size_t at = out.find("zq"); at != std::string::npos; at = out.find("zq", at))
    out[at + 1] = 'z';
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  static const auto functions = larch::fuzz::bounded_builtins();
  std::string_view input(reinterpret_cast<const char*>(bytes), size);
  std::size_t split = input.find('\xFF');
  std::string text = without_marker(input.substr(0, split));
  std::string value = "<zq";
  if (split != std::string_view::npos) value += input.substr(split + 1);

  Namespace templates(functions);
  templates.set_escape_pass(escape_templates);
  if (templates.parse("page", text)) return 0;
  const Value data(larch::core::Map{
      {"x", value},
      {"l", larch::core::List{value, 1, Value(Kind::JS, "1")}},
      {"m", larch::core::Map{{value, value}}},
      {"n", -1.5},
  });
  const ExecLimits limits{.max_depth = 200, .max_steps = 5000};
  std::vector<std::string> names;
  for (const auto& [name, tree] : templates.templates()) names.push_back(name);
  for (const auto& name : names) {
    std::string out;
    (void)templates.execute(out, name, data, limits);
    if (out.find("<zq") != std::string::npos) {
      std::fprintf(stderr, "unescaped value in the output of %s:\n%s\n", name.c_str(),
                   out.c_str());
      std::abort();
    }
  }
  return 0;
}
