#include "framework/templates/language/literal.h"

#include <cstdint>

#include "framework/core/hex_digit.h"
#include "framework/core/utf8.h"

namespace larch::templates {
namespace {

bool valid_code_point(std::uint32_t c) { return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF); }

// Decodes one UTF-8 sequence at text[i]; advances i. Invalid bytes decode to
// U+FFFD one byte at a time.
char32_t decode_utf8(std::string_view text, std::size_t& i) {
  const core::DecodedRune decoded = core::decode_rune(text.substr(i));
  i += decoded.size;
  return decoded.rune;
}

// One escape after a backslash at body[i]; appends its bytes, advances i.
// Byte escapes (\x, octal) append raw bytes; \u and \U append UTF-8.
bool unescape(std::string_view body, std::size_t& i, char quote, std::string& out) {
  if (++i >= body.size()) return false;
  char c = body[i++];
  switch (c) {
    case 'a': out += '\a'; return true;
    case 'b': out += '\b'; return true;
    case 'f': out += '\f'; return true;
    case 'n': out += '\n'; return true;
    case 'r': out += '\r'; return true;
    case 't': out += '\t'; return true;
    case 'v': out += '\v'; return true;
    case '\\': out += '\\'; return true;
    case '"':
    case '\'':
      if (c != quote) return false;
      out += c;
      return true;
    case 'x':
    case 'u':
    case 'U': {
      int digits = c == 'x' ? 2 : c == 'u' ? 4 : 8;
      if (i + digits > body.size()) return false;
      std::uint32_t value = 0;
      for (int k = 0; k < digits; ++k) {
        int h = core::hex_value(body[i++]);
        if (h < 0) return false;
        value = value * 16 + static_cast<std::uint32_t>(h);
      }
      if (c == 'x') {
        out += static_cast<char>(value);
        return true;
      }
      if (!valid_code_point(value)) return false;
      core::append_rune(out, value);
      return true;
    }
    default:
      if (c >= '0' && c <= '7') {
        if (i + 2 > body.size()) return false;
        std::uint32_t value = static_cast<std::uint32_t>(c - '0');
        for (int k = 0; k < 2; ++k) {
          char d = body[i++];
          if (d < '0' || d > '7') return false;
          value = value * 8 + static_cast<std::uint32_t>(d - '0');
        }
        if (value > 255) return false;
        out += static_cast<char>(value);
        return true;
      }
      return false;
  }
}

}  // namespace

std::optional<std::string> unquote_string(std::string_view quoted) {
  if (quoted.size() < 2) return std::nullopt;
  std::string_view body = quoted.substr(1, quoted.size() - 2);
  std::string out;
  if (quoted.front() == '`') {
    // Carriage returns are dropped so that a file's line endings do not matter.
    for (char c : body) {
      if (c != '\r') out += c;
    }
    return out;
  }
  out.reserve(body.size());
  for (std::size_t i = 0; i < body.size();) {
    if (body[i] == '\\') {
      if (!unescape(body, i, '"', out)) return std::nullopt;
    } else {
      out += body[i++];
    }
  }
  return out;
}

std::optional<char32_t> unquote_char(std::string_view quoted) {
  if (quoted.size() < 3) return std::nullopt;
  std::string_view body = quoted.substr(1, quoted.size() - 2);
  std::size_t i = 0;
  char32_t result;
  if (body[0] == '\\') {
    std::string bytes;
    if (!unescape(body, i, '\'', bytes)) return std::nullopt;
    // \x and octal escapes give a byte value, \u and \U a code point.
    if (body[1] == 'u' || body[1] == 'U') {
      std::size_t k = 0;
      result = decode_utf8(bytes, k);
    } else {
      result = static_cast<unsigned char>(bytes[0]);
    }
  } else {
    result = decode_utf8(body, i);
  }
  if (i != body.size()) return std::nullopt;
  return result;
}

}  // namespace larch::templates
