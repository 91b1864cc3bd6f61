#pragma once
// Shared by the template tests: one namespace with a small function table and
// a data map holding every kind the language treats specially.

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "framework/core/value.h"
#include "framework/templates/language/kind_name.h"
#include "framework/templates/language/namespace.h"

namespace larch::templates::testing {

using core::Value;

inline std::shared_ptr<const FunctionTable> test_functions() {
  auto table = std::make_shared<FunctionTable>();
  using P = ParamKind;
  auto first = [](std::span<const Value> args) { return args[0]; };
  table->add("kind", {[](std::span<const Value> args) { return Value(kind_name(args[0].kind())); },
                      {P::Any}});
  table->add("same", {[](std::span<const Value> args) { return Value(args[0] == args[1]); },
                      {P::Any, P::Any}});
  table->add("takes_int", {first, {P::Int}});
  table->add("takes_uint", {first, {P::Uint}});
  table->add("takes_float", {first, {P::Float}});
  table->add("takes_complex", {first, {P::Complex}});
  table->add("fail", {[](std::span<const Value>) -> Value { throw std::runtime_error("boom"); },
                      {P::Any},
                      true});
  return table;
}

inline Value test_data() {
  core::Map data{
      {"Name", "Ann"},
      {"Empty", ""},
      {"Zero", 0},
      {"True", true},
      {"List", core::List{1, 2, 3}},
      {"EmptyList", core::List{}},
      {"Map", core::Map{{"b", 2}, {"a", 1}}},
      {"Nested", core::Map{{"Inner", core::Map{{"X", "deep"}}}}},
      {"Record", core::Record{"Person", {{"Name", "Bo", ""}}}},
      {"Html", Value(core::Kind::Html, "<b>")},
      {"Add", Value::function([](std::span<const Value> args) {
         return Value(args[0].as_int() + args[1].as_int());
       })},
  };
  return Value(std::move(data));
}

struct Rendered {
  std::string out;
  std::string error;  // empty on success
  std::uint32_t line = 0, column = 0;  // of the failure
};

inline Rendered render(std::string_view text, const Value& data = test_data(),
                       const ExecLimits& limits = {}) {
  Namespace templates(test_functions());
  Rendered result;
  std::optional<TemplateError> error = templates.parse("t", text);
  if (!error) error = execute_tree(templates, *templates.find("t"), result.out, data, limits);
  if (error) {
    result.error = error->text;
    result.line = error->line;
    result.column = error->column;
  }
  return result;
}

}  // namespace larch::templates::testing
