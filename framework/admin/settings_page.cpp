#include "framework/admin/settings_page.h"

#include <nlohmann/json.hpp>
#include <type_traits>
#include <variant>

#include "framework/admin/html.h"
#include "framework/admin/secrets.h"

namespace larch::admin {
namespace {

using Json = nlohmann::ordered_json;

std::string json_text(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The field's value as JSON, with its secrets masked.
Json shown_value(const settings::FieldDescriptor& field, const settings::Settings& record) {
  return std::visit(
      [&field](auto target) -> Json {
        using T = std::remove_const_t<std::remove_pointer_t<decltype(target)>>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          return nullptr;
        } else if constexpr (std::is_same_v<T, std::string>) {
          if (is_secret_field(field.name) && !target->empty()) return masked_secret;
          return *target;
        } else if constexpr (std::is_same_v<T, settings::StringMap>) {
          // Only the log outputs map to configurations; a static mapping has none.
          Json object = Json::object();
          for (const auto& [name, value] : *target) {
            object[name] = field.name == "Outputs" ? mask_configuration(value) : value;
          }
          return object;
        } else if constexpr (std::is_same_v<T, settings::RecoverFunction>) {
          return *target ? "(function)" : "";
        } else {
          return *target;
        }
      },
      field.locate(record));
}

}  // namespace

SettingsPage make_settings_page(const settings::Settings& record) {
  Json object = Json::object();
  std::string table = "<table>\n";
  append_header_row(table, {"setting", "type", "value"});
  for (const settings::FieldDescriptor& field : settings::field_table()) {
    if (field.locate == nullptr) continue;  // a group: its fields follow
    const Json value = shown_value(field, record);
    object[std::string(field.name)] = value;
    std::string name(settings::group_name(field.group));
    if (!name.empty()) name += '.';
    name += field.name;
    append_row(table, {name, settings::type_name(field.type),
                       value.is_string() ? value.get_ref<const std::string&>() : json_text(value)});
  }
  table += "</table>\n";
  return {html_document("Settings", table), json_text(object)};
}

}  // namespace larch::admin
