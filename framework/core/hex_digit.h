#pragma once
// Hexadecimal digits: the value of one, for the decoders of escapes (%XX,
// \xXX, &#xXX;), and bytes written as lower-case pairs, for tokens and ids.

#include <span>
#include <string>

namespace larch::core {

// 0 to 15 for a hexadecimal digit of either case; -1 for any other byte.
constexpr int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
constexpr bool is_hex_digit(char c) { return hex_value(c) >= 0; }

inline void append_lower_hex(std::string& out, std::span<const unsigned char> bytes) {
  constexpr char digits[] = "0123456789abcdef";
  for (unsigned char byte : bytes) {
    out.push_back(digits[byte >> 4]);
    out.push_back(digits[byte & 0xF]);
  }
}

}  // namespace larch::core
