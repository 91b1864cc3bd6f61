#include "framework/templates/functions/text.h"

#include <stdexcept>
#include <string>

#include "framework/core/text_form.h"
#include "framework/core/utf8.h"

namespace larch::templates {
namespace {

using core::Value;
using Args = std::span<const Value>;

bool is_space_rune(char32_t rune) {
  switch (rune) {
    case '\t': case '\n': case '\v': case '\f': case '\r': case ' ':
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F:
    case 0x3000:
      return true;
    default: return rune >= 0x2000 && rune <= 0x200A;
  }
}

bool same_trimmed_text(const Value& a, const Value& b) {
  return trim_space(core::to_text(a)) == trim_space(core::to_text(b));
}

bool not_nil(const Value& v) { return trim_space(core::to_text(v)) != "<nil>"; }

}  // namespace

std::string_view trim_space(std::string_view text) {
  std::size_t first = text.size();
  std::size_t last = 0;
  for (std::size_t at = 0; at < text.size();) {
    const auto decoded = core::decode_rune(text.substr(at));
    if (!is_space_rune(decoded.rune)) {
      if (first == text.size()) first = at;
      last = at + decoded.size;
    }
    at += decoded.size;
  }
  if (first == text.size()) return text.substr(0, 0);
  return text.substr(first, last - first);
}

std::string_view substring(std::string_view text, std::int64_t start, std::int64_t length) {
  const auto n = static_cast<std::int64_t>(core::count_code_points(text));
  if (start < 0) start = 0;
  if (start > n) {
    if (n == 0) {
      throw std::runtime_error("substr: start " + std::to_string(start) +
                               " is beyond the end of an empty text");
    }
    start %= n;
  }
  if (length < 0) {
    throw std::runtime_error("substr: end " + std::to_string(start + length) +
                             " is before start " + std::to_string(start));
  }
  const std::int64_t end = length > n - start ? n : start + length;
  // Byte offsets of the start and end code points.
  std::size_t from = 0;
  std::size_t at = 0;
  for (std::int64_t index = 0; index < end; ++index) {
    if (index == start) from = at;
    at += core::decode_rune(text.substr(at)).size;
  }
  if (start == end) from = at;
  return text.substr(from, at - from);
}

Value nested_value(const Value& map, std::span<const Value> keys) {
  if (map.is_nil()) throw std::runtime_error("map_get: the map argument has no value");
  for (std::size_t k = 0; k < keys.size(); ++k) {
    if (keys[k].is_nil()) {
      throw std::runtime_error("map_get: key " + std::to_string(k + 1) + " has no value");
    }
  }
  if (keys.empty()) return Value();
  const Value* level = &map;
  for (const Value& key : keys) {
    if (level->kind() != core::Kind::Map) return Value();
    level = level->as_map().find(key);
    if (!level) return Value();
  }
  return *level;
}

void add_text_functions(FunctionTable& table) {
  using P = ParamKind;
  table.add("substr", {[](Args args) {
                         return Value(std::string(
                             substring(args[0].as_text(), args[1].as_int(), args[2].as_int())));
                       },
                       {P::Text, P::Int, P::Int}});
  table.add("compare", {[](Args args) { return Value(same_trimmed_text(args[0], args[1])); },
                        {P::Any, P::Any}});
  table.add("compare_not", {[](Args args) { return Value(!same_trimmed_text(args[0], args[1])); },
                            {P::Any, P::Any}});
  table.add("not_nil", {[](Args args) { return Value(not_nil(args[0])); }, {P::Any}});
  table.add("not_null", {[](Args args) { return Value(not_nil(args[0])); }, {P::Any}});
  table.add("map_get", {[](Args args) { return nested_value(args[0], args.subspan(1)); },
                        {P::Any, P::Any},
                        true});
}

}  // namespace larch::templates
