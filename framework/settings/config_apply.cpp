#include "framework/settings/config_apply.h"

#include <algorithm>
#include <cstdlib>

#include "framework/core/ascii_case.h"
#include "framework/core/ascii_class.h"
#include "framework/core/formatter.h"
#include "framework/settings/config_parser.h"
#include "framework/settings/text_helpers.h"

namespace larch::settings {
namespace {

constexpr FieldGroup field_read_order[] = {FieldGroup::Top, FieldGroup::Listen,
                                           FieldGroup::WebConfig, FieldGroup::Log,
                                           FieldGroup::Session};

bool read_by_name(FieldType type) {
  return type == FieldType::String || type == FieldType::Bool || type == FieldType::Int ||
         type == FieldType::Int64;
}

void read_field(Settings& settings, const Configuration& config, const FieldDescriptor& field) {
  if (!read_by_name(field.type)) return;
  // The run mode is taken afresh for every field: reading RunMode changes it.
  const std::string run_mode = settings.RunMode;
  const FieldRef target = field.locate(settings);
  switch (field.type) {
    case FieldType::String:
      if (std::string value = config.text(run_mode, field.name); !value.empty()) {
        *std::get<std::string*>(target) = std::move(value);
      }
      break;
    case FieldType::Bool:
      if (const auto value = config.boolean(run_mode, field.name)) {
        *std::get<bool*>(target) = *value;
      }
      break;
    case FieldType::Int:
    case FieldType::Int64:
      if (const auto value = config.integer(run_mode, field.name)) {
        *std::get<std::int64_t*>(target) = *value;
      }
      break;
    default:
      break;
  }
}

void read_fields(Settings& settings, const Configuration& config) {
  for (const FieldGroup group : field_read_order) {
    for (const FieldDescriptor* field : fields_of(group)) read_field(settings, config, *field);
  }
}

void read_final_run_mode(Settings& settings, const Configuration& config) {
  const char* from_environment = std::getenv(run_mode_variable);
  if (from_environment != nullptr && *from_environment != '\0') {
    settings.RunMode = from_environment;
  } else if (std::string value = config.text(settings.RunMode, "RunMode"); !value.empty()) {
    settings.RunMode = std::move(value);
  }
}

void read_static_dir(Settings& settings, const Configuration& config) {
  const std::string value = config.text(settings.RunMode, static_dir_key);
  if (value.empty()) return;
  StringMap mapping;
  for (const std::string_view item : split_fields(value)) {
    const auto colon = item.find(':');
    const std::string_view prefix = colon == std::string_view::npos ? item : item.substr(0, colon);
    const std::string_view directory =
        colon == std::string_view::npos ? item : item.substr(colon + 1);
    mapping["/" + std::string(trim_char(prefix, '/'))] = std::string(directory);
  }
  settings.WebConfig.StaticDir = std::move(mapping);
}

void read_gzip_extensions(Settings& settings, const Configuration& config) {
  const std::string value = config.text(settings.RunMode, gzip_extensions_key);
  if (value.empty()) return;
  StringList extensions;
  for (const std::string_view raw : split(value, ",")) {
    const std::string_view item = core::ascii::trim_space(raw);
    if (item.empty()) continue;
    extensions.push_back(item.starts_with('.') ? std::string(item) : "." + std::string(item));
  }
  if (!extensions.empty()) settings.WebConfig.StaticExtensionsToGzip = std::move(extensions);
}

void read_static_cache(Settings& settings, const Configuration& config) {
  if (const auto size = config.integer(settings.RunMode, "StaticCacheFileSize")) {
    settings.WebConfig.StaticCacheFileSize = *size;
  }
  if (const auto count = config.integer(settings.RunMode, "StaticCacheFileNum")) {
    settings.WebConfig.StaticCacheFileNum = *count;
  }
}

void read_log_outputs(Settings& settings, const Configuration& config) {
  const std::string value = config.text(settings.RunMode, log_outputs_key);
  if (value.empty()) return;
  StringMap outputs;
  for (const std::string_view item : split(value, ";")) {
    const auto comma = item.find(',');
    if (comma == std::string_view::npos) continue;
    outputs[std::string(item.substr(0, comma))] = std::string(item.substr(comma + 1));
  }
  settings.Log.Outputs = std::move(outputs);
}

std::string qualified(const FieldDescriptor& field) {
  if (field.group == FieldGroup::Top) return std::string(field.name);
  return std::string(group_name(field.group)) + "." + std::string(field.name);
}

std::string unconvertible(const FieldDescriptor& field, std::string_view given_type,
                          const core::Value& value) {
  return core::sprintf("'%s' expected type '%s', got unconvertible type '%s', value: '%v'",
                       qualified(field), std::string(type_name(field.type)),
                       std::string(given_type), value);
}

// One key of a group section onto its field; the failure message, if any.
std::optional<std::string> decode_group_key(Settings& settings, const FieldDescriptor& field,
                                            const std::string& value) {
  switch (field.type) {
    case FieldType::String:
      *std::get<std::string*>(field.locate(settings)) = value;
      return std::nullopt;
    case FieldType::StringMap:
    case FieldType::Group:
      return core::sprintf("'%s' expected a map, got '%s'", qualified(field), "string");
    case FieldType::StringList:
      return core::sprintf("'%s': source data must be an array or slice, got %s",
                           qualified(field), "string");
    default:
      return unconvertible(field, "string", core::Value(value));
  }
}

core::Value section_value(const Section& section) {
  core::Map map;
  for (const auto& [key, value] : section) map.set(core::Value(key), core::Value(value));
  return core::Value(std::move(map));
}

}  // namespace

std::string_view file_key(const FieldDescriptor& field) {
  if (read_by_name(field.type)) return field.name;
  if (field.group == FieldGroup::WebConfig && field.name == "StaticDir") return static_dir_key;
  if (field.group == FieldGroup::WebConfig && field.name == "StaticExtensionsToGzip") {
    return gzip_extensions_key;
  }
  if (field.group == FieldGroup::Log && field.name == "Outputs") return log_outputs_key;
  return {};
}

std::vector<std::string> decode_sections(Settings& settings, const Configuration& config) {
  std::vector<std::string> failures;
  for (const FieldDescriptor* field : fields_of(FieldGroup::Top)) {
    const auto section = config.section(field->name);
    if (!section) continue;
    if (field->type != FieldType::Group) {
      failures.push_back(unconvertible(*field, type_name(FieldType::StringMap),
                                       section_value(*section)));
      continue;
    }
    for (const FieldDescriptor* member : fields_of(field->opens)) {
      const auto found = section->find(core::ascii::to_lower(member->name));
      if (found == section->end()) continue;
      if (auto failure = decode_group_key(settings, *member, found->second)) {
        failures.push_back(std::move(*failure));
      }
    }
  }
  std::sort(failures.begin(), failures.end());
  return failures;
}

void apply(Settings& settings, const Configuration& config, const ApplyTargets& targets) {
  read_fields(settings, config);
  read_final_run_mode(settings, config);
  read_static_dir(settings, config);
  read_gzip_extensions(settings, config);
  read_static_cache(settings, config);
  read_log_outputs(settings, config);

  if (const auto failures = decode_sections(settings, config); !failures.empty()) {
    std::string text = core::sprintf("%d error(s) decoding:\n\n", failures.size());
    for (std::size_t i = 0; i < failures.size(); ++i) {
      if (i > 0) text += '\n';
      text += "* " + failures[i];
    }
    targets.standard_error << "Decoding the configuration file onto the settings failed. "
                              "And if you are working on v1.x config file, please ignore this, "
                              "err: "
                           << text << '\n'
                           << std::flush;
    throw ConfigError(text);
  }

  if (const auto failure = targets.rebuild_outputs(settings.Log.Outputs, settings.Log.FileLineNum)) {
    targets.standard_error << core::sprintf("%s with the config %q got err:%s\n", failure->name,
                                            failure->config, failure->message)
                           << std::flush;
    throw ConfigError(failure->message);
  }
}

}  // namespace larch::settings
