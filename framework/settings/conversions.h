#pragma once
// The typed reads of configuration values: each turns one looked-up text into
// a value or a failure message. Nothing here throws.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace larch::settings {

// A converted value, or the message saying why the text did not convert.
template <typename T>
class Parsed {
 public:
  Parsed(T value) : value_(std::move(value)) {}
  static Parsed failure(std::string message) {
    Parsed parsed;
    parsed.error_ = std::move(message);
    return parsed;
  }

  bool ok() const { return value_.has_value(); }
  explicit operator bool() const { return ok(); }
  // Requires ok().
  const T& value() const { return *value_; }
  const T& operator*() const { return *value_; }
  const T* operator->() const { return &*value_; }
  // Empty when ok().
  const std::string& error() const { return error_; }
  T value_or(T fallback) const { return value_ ? *value_ : std::move(fallback); }

 private:
  Parsed() = default;
  std::optional<T> value_;
  std::string error_;
};

// An optional "+" or "-" and decimal digits only, within the 64-bit range.
Parsed<std::int64_t> parse_integer(std::string_view text);
// The fixed word list ("1", "t", "true", "yes", "on", ... and their false
// counterparts); anything else fails with "parsing %q: invalid syntax".
Parsed<bool> parse_boolean(std::string_view text);
// A 64-bit floating-point number with an optional sign.
Parsed<double> parse_float(std::string_view text);
// No items for an empty text; otherwise the items between every ";", empty
// items kept.
std::vector<std::string> split_list(std::string_view text);

}  // namespace larch::settings
