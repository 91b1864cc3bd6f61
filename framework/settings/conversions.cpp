#include "framework/settings/conversions.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <system_error>

#include "framework/core/formatter.h"

namespace larch::settings {
namespace {

std::string syntax_error(std::string_view text) {
  return core::sprintf("parsing %q: invalid syntax", std::string(text));
}

std::string range_error(std::string_view text) {
  return core::sprintf("parsing %q: value out of range", std::string(text));
}

bool all_digits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

Parsed<std::int64_t> parse_integer(std::string_view text) {
  std::string_view number = text;
  if (!number.empty() && (number.front() == '+' || number.front() == '-')) {
    number.remove_prefix(1);
  }
  if (!all_digits(number)) return Parsed<std::int64_t>::failure(syntax_error(text));
  // from_chars takes a "-" but not a "+".
  const std::string_view digits = text.front() == '+' ? number : text;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error == std::errc::result_out_of_range) {
    return Parsed<std::int64_t>::failure(range_error(text));
  }
  return value;
}

Parsed<bool> parse_boolean(std::string_view text) {
  static constexpr std::array<std::string_view, 14> truths = {
      "1", "t", "T", "true", "TRUE", "True", "YES", "yes", "Yes", "Y", "y", "ON", "on", "On"};
  static constexpr std::array<std::string_view, 14> falsehoods = {
      "0", "f", "F", "false", "FALSE", "False", "NO", "no", "No", "N", "n", "OFF", "off", "Off"};
  if (std::find(truths.begin(), truths.end(), text) != truths.end()) return true;
  if (std::find(falsehoods.begin(), falsehoods.end(), text) != falsehoods.end()) return false;
  return Parsed<bool>::failure(syntax_error(text));
}

Parsed<double> parse_float(std::string_view text) {
  std::string_view number = text;
  const bool negative = !number.empty() && number.front() == '-';
  if (!number.empty() && (number.front() == '+' || negative)) number.remove_prefix(1);
  // from_chars would take a second sign.
  if (number.empty() || number.front() == '+' || number.front() == '-') {
    return Parsed<double>::failure(syntax_error(text));
  }
  double value = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (error == std::errc::result_out_of_range) return Parsed<double>::failure(range_error(text));
  if (error != std::errc{} || end != number.data() + number.size()) {
    return Parsed<double>::failure(syntax_error(text));
  }
  return negative ? -value : value;
}

std::vector<std::string> split_list(std::string_view text) {
  std::vector<std::string> items;
  if (text.empty()) return items;
  for (;;) {
    const auto at = text.find(';');
    items.emplace_back(text.substr(0, at));
    if (at == std::string_view::npos) break;
    text.remove_prefix(at + 1);
  }
  return items;
}

}  // namespace larch::settings
