#include "framework/context/query.h"

#include "framework/core/hex_digit.h"

namespace larch::context {
namespace {

// The bad escape as the error shows it: "%" and at most two more bytes,
// quoted, with anything unprintable written as an escape.
std::string escape_error(std::string_view escape) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text = "invalid URL escape \"";
  for (unsigned char c : escape) {
    if (c == '"' || c == '\\') {
      text += '\\';
      text += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7f) {
      text += static_cast<char>(c);
    } else {
      text += "\\x";
      text += kHex[c >> 4];
      text += kHex[c & 0xf];
    }
  }
  text += '"';
  return text;
}

// Decodes `text` into `out`; on a bad escape returns its error text.
std::optional<std::string> unescape_into(std::string_view text, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c != '%') {
      out += c;
    } else {
      const int high = i + 1 < text.size() ? core::hex_value(text[i + 1]) : -1;
      const int low = i + 2 < text.size() ? core::hex_value(text[i + 2]) : -1;
      if (high < 0 || low < 0) {
        return escape_error(text.substr(i, 3));
      }
      out += static_cast<char>(high * 16 + low);
      i += 2;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> unescape_query_component(std::string_view text) {
  std::string out;
  if (unescape_into(text, out)) {
    return std::nullopt;
  }
  return out;
}

std::optional<std::string> parse_query(std::string_view query, FormValues& out) {
  std::optional<std::string> first_error;
  // Reused for every pair, so a query costs two allocations at most.
  std::string name;
  std::string value;
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    if (pair.find(';') != std::string_view::npos) {
      if (!first_error) first_error = "invalid semicolon separator in query";
      continue;
    }
    if (pair.empty()) {
      continue;
    }
    const std::size_t eq = pair.find('=');
    const std::string_view raw_name = pair.substr(0, eq);
    const std::string_view raw_value =
        eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1);
    std::optional<std::string> error = unescape_into(raw_name, name);
    if (!error) error = unescape_into(raw_value, value);
    if (error) {
      if (!first_error) first_error = std::move(error);
      continue;
    }
    out.add(name, value);
  }
  return first_error;
}

}  // namespace larch::context
