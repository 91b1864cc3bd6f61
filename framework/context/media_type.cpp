#include "framework/context/media_type.h"

#include <cstring>

#include "framework/core/ascii_case.h"
#include "framework/core/field_text.h"

namespace larch::context {
namespace {

bool is_token_char(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u > 0x20 && u < 0x7f && std::strchr("()<>@,;:\\\"/[]?=", c) == nullptr;
}

bool is_special(char c) { return std::strchr("()<>@,;:\\\"/[]?=", c) != nullptr; }

std::string_view trim_left(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  return s;
}

// Splits a leading token off `s`.
std::string_view take_token(std::string_view& s) {
  std::size_t n = 0;
  while (n < s.size() && is_token_char(s[n])) ++n;
  const std::string_view token = s.substr(0, n);
  s.remove_prefix(n);
  return token;
}

// A token or a quoted string; nullopt when neither stands at the start.
std::optional<std::string> take_value(std::string_view& s) {
  if (s.empty() || s.front() != '"') {
    const std::string_view token = take_token(s);
    if (token.empty()) return std::nullopt;
    return std::string(token);
  }
  std::string value;
  for (std::size_t i = 1; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '"') {
      s.remove_prefix(i + 1);
      return value;
    }
    // Browsers send file names with unescaped backslashes; only a special
    // character after one is taken as escaped.
    if (c == '\\' && i + 1 < s.size() && is_special(s[i + 1])) {
      value += s[++i];
    } else {
      value += c;
    }
  }
  return std::nullopt;
}

// The type alone ("form-data") or type "/" subtype.
const char* check_type(std::string_view type) {
  std::string_view rest = type;
  if (take_token(rest).empty()) return "mime: no media type";
  if (rest.empty()) return nullptr;
  if (rest.front() != '/') return "mime: expected slash after first token";
  rest.remove_prefix(1);
  if (take_token(rest).empty()) return "mime: expected token after slash";
  if (!rest.empty()) return "mime: unexpected content after media subtype";
  return nullptr;
}

}  // namespace

std::optional<std::string_view> MediaType::param(std::string_view name) const {
  for (const auto& [key, value] : params) {
    if (key == name) return std::string_view(value);
  }
  return std::nullopt;
}

MediaTypeResult parse_media_type(std::string_view text) {
  const std::size_t semicolon = text.find(';');
  MediaType media;
  media.type = core::ascii::to_lower(core::trim_blanks(text.substr(0, semicolon)));
  if (const char* error = check_type(media.type)) {
    return {std::nullopt, error};
  }
  std::string_view rest =
      semicolon == std::string_view::npos ? std::string_view() : text.substr(semicolon);
  while (!(rest = trim_left(rest)).empty()) {
    if (rest == ";") break;  // a trailing semicolon is tolerated
    if (rest.front() != ';') return {std::nullopt, "mime: invalid media parameter"};
    rest = trim_left(rest.substr(1));
    std::string name = core::ascii::to_lower(take_token(rest));
    rest = trim_left(rest);
    if (name.empty() || rest.empty() || rest.front() != '=') {
      return {std::nullopt, "mime: invalid media parameter"};
    }
    rest = trim_left(rest.substr(1));
    std::optional<std::string> value = take_value(rest);
    if (!value) return {std::nullopt, "mime: invalid media parameter"};
    if (media.param(name)) return {std::nullopt, "mime: duplicate parameter name"};
    media.params.emplace_back(std::move(name), std::move(*value));
  }
  return {std::move(media), {}};
}

}  // namespace larch::context
