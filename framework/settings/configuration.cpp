#include "framework/settings/configuration.h"

#include <mutex>

#include "framework/core/ascii_case.h"
#include "framework/core/formatter.h"
#include "framework/settings/text_helpers.h"

namespace larch::settings {
namespace {

std::string mode_key(std::string_view run_mode, std::string_view key) {
  std::string joined(run_mode);
  joined += "::";
  joined += key;
  return joined;
}

}  // namespace

void Configuration::replace(Sections sections) {
  std::unique_lock lock(mutex_);
  sections_ = std::move(sections);
}

Sections Configuration::snapshot() const {
  std::shared_lock lock(mutex_);
  return sections_;
}

std::string Configuration::lookup(std::string_view key) const {
  const std::string lowered = core::ascii::to_lower(key);
  const auto parts = split(lowered, "::");
  const std::string_view section = parts.size() == 1 ? std::string_view("default") : parts[0];
  const std::string_view name = parts.size() == 1 ? parts[0] : parts[1];
  std::shared_lock lock(mutex_);
  const auto found_section = sections_.find(section);
  if (found_section == sections_.end()) return {};
  const auto found = found_section->second.find(name);
  return found == found_section->second.end() ? std::string() : found->second;
}

std::string Configuration::text(std::string_view run_mode, std::string_view key) const {
  std::string value = lookup(mode_key(run_mode, key));
  return value.empty() ? lookup(key) : value;
}

std::string Configuration::text_or(std::string_view run_mode, std::string_view key,
                                   std::string_view fallback) const {
  std::string value = text(run_mode, key);
  return value.empty() ? std::string(fallback) : value;
}

std::vector<std::string> Configuration::list(std::string_view run_mode,
                                             std::string_view key) const {
  std::vector<std::string> items = split_list(lookup(mode_key(run_mode, key)));
  return items.empty() ? split_list(lookup(key)) : items;
}

std::vector<std::string> Configuration::list_or(std::string_view run_mode, std::string_view key,
                                                std::vector<std::string> fallback) const {
  std::vector<std::string> items = list(run_mode, key);
  return items.empty() ? fallback : items;
}

template <typename T, typename Convert>
Parsed<T> Configuration::converted(std::string_view run_mode, std::string_view key,
                                   Convert convert) const {
  Parsed<T> in_mode = convert(lookup(mode_key(run_mode, key)));
  return in_mode ? in_mode : convert(lookup(key));
}

Parsed<std::int64_t> Configuration::integer(std::string_view run_mode,
                                            std::string_view key) const {
  return converted<std::int64_t>(run_mode, key, parse_integer);
}

std::int64_t Configuration::integer_or(std::string_view run_mode, std::string_view key,
                                       std::int64_t fallback) const {
  return integer(run_mode, key).value_or(fallback);
}

Parsed<bool> Configuration::boolean(std::string_view run_mode, std::string_view key) const {
  return converted<bool>(run_mode, key, parse_boolean);
}

bool Configuration::boolean_or(std::string_view run_mode, std::string_view key,
                               bool fallback) const {
  return boolean(run_mode, key).value_or(fallback);
}

Parsed<double> Configuration::number(std::string_view run_mode, std::string_view key) const {
  return converted<double>(run_mode, key, parse_float);
}

double Configuration::number_or(std::string_view run_mode, std::string_view key,
                                double fallback) const {
  return number(run_mode, key).value_or(fallback);
}

Parsed<Section> Configuration::section(std::string_view name) const {
  const std::string lowered = core::ascii::to_lower(name);
  std::shared_lock lock(mutex_);
  const auto found = sections_.find(lowered);
  if (found == sections_.end()) {
    return Parsed<Section>::failure(core::sprintf("section %q not found", lowered));
  }
  return found->second;
}

Section Configuration::section_or(std::string_view name, Section fallback) const {
  return section(name).value_or(std::move(fallback));
}

}  // namespace larch::settings
