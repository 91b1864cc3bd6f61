#include "framework/templates/literal.h"

#include <cstdint>

namespace larch::templates {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool valid_code_point(std::uint32_t c) { return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF); }

// Decodes one UTF-8 sequence at text[i]; advances i. Invalid bytes decode to
// U+FFFD one byte at a time.
char32_t decode_utf8(std::string_view text, std::size_t& i) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char lead = byte(i);
  int length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
  if (length == 1) return text[i++];
  if (length == 0 || i + length > text.size()) {
    ++i;
    return 0xFFFD;
  }
  std::uint32_t c = lead & (0x7F >> length);
  for (int k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    c = (c << 6) | (byte(i + k) & 0x3F);
  }
  static constexpr std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < least[length] || !valid_code_point(c)) {
    ++i;
    return 0xFFFD;
  }
  i += length;
  return c;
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
        int h = hex_value(body[i++]);
        if (h < 0) return false;
        value = value * 16 + static_cast<std::uint32_t>(h);
      }
      if (c == 'x') {
        out += static_cast<char>(value);
        return true;
      }
      if (!valid_code_point(value)) return false;
      append_utf8(out, value);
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

void append_utf8(std::string& out, char32_t code_point) {
  auto c = static_cast<std::uint32_t>(code_point);
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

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
