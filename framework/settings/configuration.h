#pragma once
// Parsed configuration data and the reads over it. Section names and keys are
// stored in lower case; values are texts exactly as parsed. Reads take a
// shared lock, so request tasks may read while nothing writes; only start-up
// replaces the data.
//
// Key texts: "key" is a key of the section "default"; "section::key" (further
// "::" parts ignored) names a section. Keys are compared without case.
//
// The run-mode reads (those taking `run_mode`) look under
// run_mode + "::" + key first: a text there wins when not empty, a number or
// boolean when it converts, a list when it has an item; otherwise the key
// itself is read, and its failure is the result.

#include <cstdint>
#include <map>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "framework/settings/conversions.h"

namespace larch::settings {

using Section = std::map<std::string, std::string, std::less<>>;
using Sections = std::map<std::string, Section, std::less<>>;

class Configuration {
 public:
  // The empty configuration, in which every key is absent.
  Configuration() = default;
  explicit Configuration(Sections sections) : sections_(std::move(sections)) {}
  Configuration(const Configuration&) = delete;
  Configuration& operator=(const Configuration&) = delete;

  void replace(Sections sections);
  Sections snapshot() const;

  // The value under a key text; empty when absent.
  std::string lookup(std::string_view key) const;

  std::string text(std::string_view run_mode, std::string_view key) const;
  std::string text_or(std::string_view run_mode, std::string_view key,
                      std::string_view fallback) const;
  std::vector<std::string> list(std::string_view run_mode, std::string_view key) const;
  std::vector<std::string> list_or(std::string_view run_mode, std::string_view key,
                                   std::vector<std::string> fallback) const;
  Parsed<std::int64_t> integer(std::string_view run_mode, std::string_view key) const;
  std::int64_t integer_or(std::string_view run_mode, std::string_view key,
                          std::int64_t fallback) const;
  Parsed<bool> boolean(std::string_view run_mode, std::string_view key) const;
  bool boolean_or(std::string_view run_mode, std::string_view key, bool fallback) const;
  Parsed<double> number(std::string_view run_mode, std::string_view key) const;
  double number_or(std::string_view run_mode, std::string_view key, double fallback) const;

  // A whole section by its name (lowered, no run-mode lookup).
  Parsed<Section> section(std::string_view name) const;
  Section section_or(std::string_view name, Section fallback) const;

 private:
  template <typename T, typename Convert>
  Parsed<T> converted(std::string_view run_mode, std::string_view key, Convert convert) const;

  mutable std::shared_mutex mutex_;
  Sections sections_;
};

}  // namespace larch::settings
