#pragma once
// Reading the values of protocol text: header fields and the items of their
// lists, cookie pairs, byte ranges, status codes.

#include <cstdint>
#include <optional>
#include <string_view>

namespace larch::core {

// The text without the blanks (spaces and tabs) around it.
constexpr std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// The number a text of decimal digits alone stands for (no sign, no
// blanks); nothing for an empty text, any other byte, or a number beyond
// the largest signed 64-bit value.
std::optional<std::int64_t> parse_decimal(std::string_view text);

}  // namespace larch::core
