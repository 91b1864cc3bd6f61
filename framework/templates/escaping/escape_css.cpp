#include <string>
#include <string_view>

#include "framework/core/ascii_class.h"
#include "framework/core/hex_digit.h"
#include "framework/templates/escaping/escape_functions.h"

namespace larch::templates {
namespace {

using core::is_hex_digit;
using core::ascii::is_alpha;
using core::ascii::is_digit;
bool is_separator(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ',';
}

// -?-?[A-Za-z_][A-Za-z0-9_-]*
bool is_identifier(std::string_view t) {
  std::size_t i = 0;
  while (i < t.size() && i < 2 && t[i] == '-') ++i;
  if (i == t.size() || !(is_alpha(t[i]) || t[i] == '_')) return false;
  for (; i < t.size(); ++i)
    if (!(is_alpha(t[i]) || is_digit(t[i]) || t[i] == '_' || t[i] == '-')) return false;
  return true;
}

// [+-]?(digits[.digits]|.digits)(unit|%)?
bool is_number_with_unit(std::string_view t) {
  std::size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < t.size() && is_digit(t[i])) ++i, ++digits;
  if (i < t.size() && t[i] == '.') {
    ++i;
    std::size_t fraction = 0;
    while (i < t.size() && is_digit(t[i])) ++i, ++fraction;
    if (fraction == 0) return false;
    digits += fraction;
  }
  if (digits == 0) return false;
  if (i < t.size() && t[i] == '%') return i + 1 == t.size();
  for (; i < t.size(); ++i)
    if (!is_alpha(t[i])) return false;
  return true;
}

bool is_colour(std::string_view t) {
  if (t.size() < 4 || t.size() > 9 || t[0] != '#') return false;
  for (char c : t.substr(1))
    if (!is_hex_digit(c)) return false;
  std::size_t n = t.size() - 1;
  return n == 3 || n == 4 || n == 6 || n == 8;
}

bool is_safe_css(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    if (is_separator(text[i])) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && !is_separator(text[end])) ++end;
    std::string_view token = text.substr(i, end - i);
    if (!is_identifier(token) && !is_number_with_unit(token) && !is_colour(token)) return false;
    i = end;
  }
  return true;
}

}  // namespace

void filter_css_value(std::string& out, std::string_view text) {
  if (is_safe_css(text)) out.append(text);
  else out.append(refused_value);
}

void escape_css_string(std::string& out, std::string_view text) {
  static constexpr char hex_digits[] = "0123456789abcdef";
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    auto b = static_cast<unsigned char>(c);
    bool special = b < 0x20 || b == 0x7F ||
                   std::string_view("\"'\\<>&/()").find(c) != std::string_view::npos;
    if (!special) {
      out += c;
      continue;
    }
    out += '\\';
    if (b >= 0x10) out += hex_digits[b >> 4];
    out += hex_digits[b & 0xF];
    // A hex digit or blank after the escape would be read as part of it.
    if (i + 1 < text.size() && (is_hex_digit(text[i + 1]) || text[i + 1] == ' ' ||
                                text[i + 1] == '\t' || text[i + 1] == '\n')) {
      out += ' ';
    }
  }
}

}  // namespace larch::templates
