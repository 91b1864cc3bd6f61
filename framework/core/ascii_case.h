#pragma once
// The case of ASCII letters, for the names and tokens of protocols and of
// the configuration file. Every byte that is not an ASCII letter, UTF-8
// included, is kept as it is; utf8.h lower-cases text rune by rune.

#include <string>
#include <string_view>

namespace larch::core::ascii {

constexpr char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// True when the texts differ in the case of ASCII letters at most. Inline:
// the request parser compares every field name it knows with it.
constexpr bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Two letters of either case differ in the 0x20 bit alone.
    const auto difference = static_cast<unsigned char>(a[i] ^ b[i]);
    if (difference == 0) continue;
    const auto folded = static_cast<unsigned char>(a[i] | 0x20);
    if (difference != 0x20 || folded < 'a' || folded > 'z') return false;
  }
  return true;
}

// Appends the text with its ASCII letters in lower case.
void append_lower(std::string& out, std::string_view text);
std::string to_lower(std::string_view text);
std::string to_upper(std::string_view text);

}  // namespace larch::core::ascii
