#include "framework/templates/functions/config.h"

#include <optional>
#include <stdexcept>

namespace larch::templates {
namespace {

using core::Kind;
using core::Value;
using Args = std::span<const Value>;

template <typename T>
std::optional<Value> read_value(const settings::Parsed<T>& parsed) {
  if (!parsed) return std::nullopt;
  return Value(*parsed);
}

std::optional<Value> read_section(const settings::Configuration& configuration,
                                  std::string_view name) {
  const auto section = configuration.section(name);
  if (!section) return std::nullopt;
  core::Map map;
  for (const auto& [key, text] : *section) map.set(Value(key), Value(text));
  return Value(std::move(map));
}

// The kind of default that a failed read of `kind` returns, besides text.
bool default_fits(std::string_view kind, const Value& fallback) {
  switch (fallback.kind()) {
    case Kind::Bool: return kind == "Bool";
    case Kind::Int: return kind == "Int" || kind == "Int64";
    case Kind::Float: return kind == "Float";
    case Kind::Map: return kind == "DIY";
    default: return false;
  }
}

}  // namespace

Value config_value(const settings::Configuration& configuration, std::string_view run_mode,
                   std::string_view kind, std::string_view key, const Value& fallback) {
  std::optional<Value> read;
  if (kind == "String") {
    std::string text = configuration.text(run_mode, key);
    if (!text.empty()) return Value(std::move(text));
    if (fallback.kind() != Kind::Text) {
      throw std::runtime_error("defaultVal type must be a String if the returnType is a String");
    }
    return fallback;
  }
  if (kind == "Bool") {
    read = read_value(configuration.boolean(run_mode, key));
  } else if (kind == "Int" || kind == "Int64") {
    read = read_value(configuration.integer(run_mode, key));
  } else if (kind == "Float") {
    read = read_value(configuration.number(run_mode, key));
  } else if (kind == "DIY") {
    read = read_section(configuration, key);
  }
  if (read) return *read;
  if (fallback.kind() == Kind::Text || default_fits(kind, fallback)) return fallback;
  throw std::runtime_error("defaultVal type does not match returnType");
}

void add_config_function(FunctionTable& table, const settings::Configuration& configuration,
                         std::string run_mode) {
  using P = ParamKind;
  table.add("config", {[&configuration, run_mode = std::move(run_mode)](Args args) {
                         return config_value(configuration, run_mode, args[0].as_text(),
                                             args[1].as_text(), args[2]);
                       },
                       {P::Text, P::Text, P::Any}});
}

}  // namespace larch::templates
