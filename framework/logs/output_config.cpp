#include "framework/logs/output_config.h"

#include <limits>
#include <nlohmann/json.hpp>

#include "framework/core/ascii_case.h"

namespace larch::logs {
namespace {

using Json = nlohmann::ordered_json;

[[noreturn]] void wrong_type(std::string_view key, std::string_view want, const Json& got) {
  throw ConfigError("json: \"" + std::string(key) + "\" must be " + std::string(want) + ", got " +
                    (got.is_number_float() ? "float" : got.type_name()));
}

template <typename Int>
void assign_integer(std::string_view key, const Json& value, Int& out) {
  if (!value.is_number_integer()) wrong_type(key, "an integer", value);
  if (value.is_number_unsigned()) {
    const auto u = value.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<Int>::max())) {
      throw ConfigError("json: \"" + std::string(key) + "\" is out of range");
    }
    out = static_cast<Int>(u);
    return;
  }
  const auto i = value.get<std::int64_t>();
  if (i < std::numeric_limits<Int>::min() || i > std::numeric_limits<Int>::max()) {
    throw ConfigError("json: \"" + std::string(key) + "\" is out of range");
  }
  out = static_cast<Int>(i);
}

void assign(std::string_view key, const Json& value, const ConfigField& field) {
  std::visit(
      [&](auto* target) {
        using Target = std::remove_pointer_t<decltype(target)>;
        if constexpr (std::is_same_v<Target, bool>) {
          if (!value.is_boolean()) wrong_type(key, "a boolean", value);
          *target = value.get<bool>();
        } else if constexpr (std::is_same_v<Target, std::string>) {
          if (!value.is_string()) wrong_type(key, "a string", value);
          *target = value.get<std::string>();
        } else if constexpr (std::is_same_v<Target, std::vector<std::string>>) {
          if (!value.is_array()) wrong_type(key, "a list of strings", value);
          std::vector<std::string> items;
          for (const auto& item : value) {
            if (!item.is_string()) wrong_type(key, "a list of strings", item);
            items.push_back(item.get<std::string>());
          }
          *target = std::move(items);
        } else {
          assign_integer(key, value, *target);
        }
      },
      field.target);
}

// nlohmann prefixes its messages with "[json.exception.<kind>.<id>] ".
std::string reader_message(const nlohmann::json::exception& e) {
  std::string_view text = e.what();
  if (text.starts_with("[json.exception.")) {
    const auto end = text.find("] ");
    if (end != std::string_view::npos) text.remove_prefix(end + 2);
  }
  return "json: " + std::string(text);
}

}  // namespace

void decode_output_config(std::string_view text, std::span<const ConfigField> fields,
                          bool empty_ok) {
  if (empty_ok && text.empty()) return;
  Json json;
  try {
    json = Json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    throw ConfigError(reader_message(e));
  }
  if (json.is_null()) return;
  if (!json.is_object()) {
    throw ConfigError(std::string("json: cannot decode ") + json.type_name() +
                      " into an output configuration");
  }
  for (const auto& [key, value] : json.items()) {
    if (value.is_null()) continue;
    for (const auto& field : fields) {
      if (core::ascii::iequals(key, field.key)) assign(field.key, value, field);
    }
  }
}

void check_formatter(const std::string& formatter) {
  if (!formatter.empty()) throw ConfigError("the formatter with name: " + formatter + " not found");
}

unsigned parse_file_mode(std::string_view key, std::string_view text) {
  unsigned mode = 0;
  bool valid = !text.empty() && text.size() <= 6;
  for (char c : text) {
    if (c < '0' || c > '7') valid = false;
    mode = mode * 8 + static_cast<unsigned>(c - '0');
  }
  if (!valid || mode > 07777) {
    throw ConfigError("\"" + std::string(key) +
                      "\" must be an octal file mode such as \"0660\", got \"" + std::string(text) +
                      "\"");
  }
  return mode;
}

}  // namespace larch::logs
