// Parser and executor of the template language on arbitrary input: up to
// three texts (split at 0xFF bytes) parsed into one namespace, then every
// template in it executed against data of every kind. Any failure must come
// back as a TemplateError; nothing may crash, leak or hang.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "framework/core/value.h"
#include "framework/templates/language/namespace.h"
#include "fuzz/bounded_builtins.h"

namespace {

using larch::core::Value;
using namespace larch::templates;

// The fuzzer's copies of the built-ins, and "eq" for comparisons.
std::shared_ptr<const FunctionTable> fuzz_functions() {
  auto table = larch::fuzz::bounded_builtins();
  table->add("eq", {[](std::span<const Value> args) { return Value(args[0] == args[1]); },
                    {ParamKind::Any, ParamKind::Any}});
  return table;
}

Value fuzz_data() {
  larch::core::Map inner{{"X", "deep"}, {"N", 3}};
  return Value(larch::core::Map{
      {"Name", "Ann"},
      {"Html", Value(larch::core::Kind::Html, "<b>")},
      {"List", larch::core::List{1, "two", 3.5, Value(), inner}},
      {"Map", inner},
      {"Record", larch::core::Record{"R", {{"F", 1, ""}}}},
      {"Fn", Value::function([](std::span<const Value> args) {
         return args.empty() ? Value() : args[0];
       })},
      {"Nil", Value()},
      {"Uint", 7u},
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  static const auto functions = fuzz_functions();
  static const Value data = fuzz_data();
  if (size == 0) return 0;
  std::string_view input(reinterpret_cast<const char*>(bytes), size);
  Delimiters delimiters;
  switch (static_cast<unsigned char>(input[0]) % 4) {
    case 1: delimiters = {"[[", "]]"}; break;
    case 2: delimiters = {"<%", "%>"}; break;
    case 3: delimiters = {"{", "}"}; break;
    default: break;
  }
  input.remove_prefix(1);
  Namespace templates(functions, delimiters);
  const char* names[] = {"a", "b", "c"};
  for (const char* name : names) {
    std::size_t end = input.find('\xFF');
    (void)templates.parse(name, input.substr(0, end));
    if (end == std::string_view::npos) break;
    input.remove_prefix(end + 1);
  }
  const ExecLimits limits{.max_depth = 200, .max_steps = 2000};
  for (const auto& [name, tree] : templates.templates()) {
    std::string out;
    (void)execute_tree(templates, *tree, out, data, limits);
  }
  return 0;
}
