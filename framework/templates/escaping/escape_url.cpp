#include <array>
#include <string>
#include <string_view>

#include "framework/core/ascii_case.h"
#include "framework/core/ascii_class.h"
#include "framework/core/hex_digit.h"
#include "framework/templates/escaping/escape_functions.h"

namespace larch::templates {
namespace {

constexpr char hex_digits[] = "0123456789ABCDEF";

using core::is_hex_digit;
using core::ascii::is_alnum;
constexpr bool is_unreserved(char c) { return is_alnum(c) || c == '-' || c == '.' || c == '_' || c == '~'; }
// The bytes that URL text holds as they are.
constexpr std::array<bool, 256> url_bytes = [] {
  std::array<bool, 256> table{};
  for (int c = 0; c < 256; ++c) table[c] = is_unreserved(static_cast<char>(c));
  for (unsigned char c : std::string_view(":/?#[]@!$&'()*+,;=")) table[c] = true;
  return table;
}();
bool is_url_char(char c) { return url_bytes[static_cast<unsigned char>(c)]; }
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

void percent_encode(std::string& out, char c) {
  auto b = static_cast<unsigned char>(c);
  out += '%';
  out += hex_digits[b >> 4];
  out += hex_digits[b & 0xF];
}

bool is_density_or_width(std::string_view d) {
  if (d.size() < 2) return false;
  char unit = d.back();
  std::string_view number = d.substr(0, d.size() - 1);
  bool point = false;
  for (std::size_t i = 0; i < number.size(); ++i) {
    char c = number[i];
    if (c == '.' && unit == 'x' && !point && i > 0 && i + 1 < number.size()) {
      point = true;
    } else if (c < '0' || c > '9') {
      return false;
    }
  }
  return unit == 'w' || unit == 'x' || unit == 'h';
}

}  // namespace

bool url_scheme_allowed(std::string_view url) {
  std::size_t i = 0;
  while (i < url.size() && static_cast<unsigned char>(url[i]) <= 0x20) ++i;
  std::string scheme;
  for (; i < url.size(); ++i) {
    char c = url[i];
    if (c == '/' || c == '?' || c == '#') return true;
    if (c == ':') return scheme == "http" || scheme == "https" || scheme == "mailto";
    // Browsers drop tabs and line breaks anywhere in a URL.
    if (c == '\t' || c == '\n' || c == '\r') continue;
    scheme += core::ascii::lower(c);
  }
  return true;
}

void filter_url(std::string& out, std::string_view url) {
  if (url_scheme_allowed(url)) out.append(url);
  else out.append(refused_url);
}

void normalize_url(std::string& out, std::string_view url, std::string_view also) {
  std::size_t kept = 0;  // start of the bytes not yet appended, all passing as they are
  for (std::size_t i = 0; i < url.size(); ++i) {
    const char c = url[i];
    const bool keep =
        c == '%' ? i + 2 < url.size() && is_hex_digit(url[i + 1]) && is_hex_digit(url[i + 2])
                 : is_url_char(c);
    if (keep && also.find(c) == std::string_view::npos) continue;
    out.append(url.substr(kept, i - kept));
    percent_encode(out, c);
    kept = i + 1;
  }
  out.append(url.substr(kept));
}

void escape_url_query(std::string& out, std::string_view text) {
  std::size_t kept = 0;  // start of the unreserved bytes not yet appended
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (is_unreserved(text[i])) continue;
    out.append(text.substr(kept, i - kept));
    percent_encode(out, text[i]);
    kept = i + 1;
  }
  out.append(text.substr(kept));
}

void filter_srcset(std::string& out, std::string_view srcset) {
  bool first = true;
  std::size_t i = 0;
  while (i < srcset.size()) {
    while (i < srcset.size() && (is_blank(srcset[i]) || srcset[i] == ',')) ++i;
    if (i == srcset.size()) break;
    std::size_t url_end = i;
    while (url_end < srcset.size() && !is_blank(srcset[url_end])) ++url_end;
    std::string_view url = srcset.substr(i, url_end - i);
    // Commas that end the URL end the candidate.
    bool ends_candidate = false;
    while (!url.empty() && url.back() == ',') {
      url.remove_suffix(1);
      ends_candidate = true;
    }
    std::string_view descriptor;
    i = url_end;
    if (!ends_candidate) {
      std::size_t comma = srcset.find(',', i);
      if (comma == std::string_view::npos) comma = srcset.size();
      descriptor = srcset.substr(i, comma - i);
      while (!descriptor.empty() && is_blank(descriptor.front())) descriptor.remove_prefix(1);
      while (!descriptor.empty() && is_blank(descriptor.back())) descriptor.remove_suffix(1);
      i = comma;
    }
    if (!first) out += ", ";
    first = false;
    if (url_scheme_allowed(url)) normalize_url(out, url, ",");
    else out.append(refused_url);
    if (is_density_or_width(descriptor)) {
      out += ' ';
      out.append(descriptor);
    }
  }
}

}  // namespace larch::templates
