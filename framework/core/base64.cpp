#include "framework/core/base64.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace larch::core {
namespace {

constexpr char standard_alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char url_alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Writes in place after one resize: the session cookie encodes on every request.
void append_encoded(std::string& out, std::string_view bytes, const char* alphabet, bool padded) {
  const std::size_t left = bytes.size() % 3;
  const std::size_t tail = left == 0 ? 0 : padded ? 4 : left + 1;
  const std::size_t start = out.size();
  out.resize(start + bytes.size() / 3 * 4 + tail);
  char* at = out.data() + start;
  auto byte = [&](std::size_t i) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i]));
  };
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t group = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
    *at++ = alphabet[group >> 18];
    *at++ = alphabet[(group >> 12) & 63];
    *at++ = alphabet[(group >> 6) & 63];
    *at++ = alphabet[group & 63];
  }
  if (left == 0) return;
  const std::uint32_t group = byte(i) << 16 | (left == 2 ? byte(i + 1) << 8 : 0);
  *at++ = alphabet[group >> 18];
  *at++ = alphabet[(group >> 12) & 63];
  if (left == 2) *at++ = alphabet[(group >> 6) & 63];
  if (padded) std::fill(at, out.data() + out.size(), '=');
}

// The value of each base64url character; 64 and above for one outside the alphabet.
constexpr std::array<std::uint8_t, 256> decoding_table() {
  std::array<std::uint8_t, 256> table{};
  table.fill(0xFF);
  for (int i = 0; i < 64; ++i)
    table[static_cast<unsigned char>(url_alphabet[i])] = static_cast<std::uint8_t>(i);
  return table;
}
constexpr std::array<std::uint8_t, 256> sextet = decoding_table();

std::uint32_t value_of(char c) { return sextet[static_cast<unsigned char>(c)]; }

}  // namespace

void append_base64(std::string& out, std::string_view bytes) {
  append_encoded(out, bytes, standard_alphabet, true);
}

std::string base64(std::string_view bytes) {
  std::string out;
  append_base64(out, bytes);
  return out;
}

void append_base64url(std::string& out, std::string_view bytes) {
  append_encoded(out, bytes, url_alphabet, false);
}

std::string base64url(std::string_view bytes) {
  std::string out;
  append_base64url(out, bytes);
  return out;
}

std::string base64url(std::span<const unsigned char> bytes) {
  return base64url(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::optional<std::string> decode_base64url(std::string_view text) {
  const std::size_t left = text.size() % 4;
  if (left == 1) return std::nullopt;
  std::string out(text.size() / 4 * 3 + (left == 0 ? 0 : left - 1), '\0');
  char* at = out.data();
  std::uint32_t invalid = 0;  // any value of 64 or more sets bits above the sixth
  std::size_t i = 0;
  for (; i + 4 <= text.size(); i += 4) {
    const std::uint32_t a = value_of(text[i]), b = value_of(text[i + 1]), c = value_of(text[i + 2]),
                        d = value_of(text[i + 3]);
    invalid |= a | b | c | d;
    const std::uint32_t group = a << 18 | b << 12 | c << 6 | d;
    *at++ = static_cast<char>(group >> 16);
    *at++ = static_cast<char>(group >> 8);
    *at++ = static_cast<char>(group);
  }
  if (left != 0) {
    const std::uint32_t a = value_of(text[i]), b = value_of(text[i + 1]);
    const std::uint32_t c = left == 3 ? value_of(text[i + 2]) : 0;
    invalid |= a | b | c;
    // Bits past the last whole byte must be zero, so each text is the only one for its bytes.
    if ((left == 2 ? b & 0x0F : c & 0x03) != 0) return std::nullopt;
    const std::uint32_t group = a << 18 | b << 12 | c << 6;
    *at++ = static_cast<char>(group >> 16);
    if (left == 3) *at = static_cast<char>(group >> 8);
  }
  if (invalid >= 64) return std::nullopt;
  return out;
}

}  // namespace larch::core
