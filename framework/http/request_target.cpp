#include "framework/http/request_target.h"

#include <array>

#include "framework/core/ascii_class.h"
#include "framework/core/hex_digit.h"

namespace larch::http {
namespace {

using core::ascii::is_alpha;
using core::ascii::is_digit;

// The scheme of an absolute target, up to "://"; 0 when there is none.
std::size_t scheme_length(std::string_view target) {
  if (target.empty() || !is_alpha(target[0])) return 0;
  std::size_t i = 1;
  while (i < target.size() && (is_alpha(target[i]) || is_digit(target[i]) || target[i] == '+' ||
                               target[i] == '-' || target[i] == '.')) {
    ++i;
  }
  return target.substr(i).starts_with("://") ? i : 0;
}

void split_path_query(std::string_view rest, TargetParts& parts) {
  const std::size_t mark = rest.find('?');
  parts.path = rest.substr(0, mark);
  if (mark != std::string_view::npos) parts.query = rest.substr(mark + 1);
}

}  // namespace

bool valid_host(std::string_view host) {
  static constexpr auto allowed = [] {
    std::array<bool, 256> table{};
    for (int c = 'a'; c <= 'z'; ++c) table[c] = true;
    for (int c = 'A'; c <= 'Z'; ++c) table[c] = true;
    for (int c = '0'; c <= '9'; ++c) table[c] = true;
    for (char c : std::string_view("-._~!$&'()*+,;=:[]%@"))
      table[static_cast<unsigned char>(c)] = true;
    return table;
  }();
  for (char c : host) {
    if (!allowed[static_cast<unsigned char>(c)]) return false;
  }
  return true;
}

std::optional<TargetParts> split_target(std::string_view method, std::string_view target) {
  TargetParts parts;
  if (target.starts_with('/')) {
    split_path_query(target, parts);
  } else if (target == "*") {
    parts.path = target;
  } else if (const std::size_t scheme = scheme_length(target); scheme > 0) {
    std::string_view rest = target.substr(scheme + 3);
    const std::size_t end = rest.find_first_of("/?");
    std::string_view authority = rest.substr(0, end);
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
      authority = authority.substr(at + 1);
    }
    if (!valid_host(authority)) return std::nullopt;
    parts.host = authority;
    parts.host_from_target = true;
    if (end != std::string_view::npos) split_path_query(rest.substr(end), parts);
  } else if (method == "CONNECT") {
    if (!valid_host(target)) return std::nullopt;
    parts.host = target;
    parts.host_from_target = true;
  } else {
    return std::nullopt;
  }
  if (!valid_percent_encoding(parts.path)) return std::nullopt;
  return parts;
}

bool valid_percent_encoding(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') continue;
    if (i + 2 >= text.size()) return false;
    if (core::hex_value(text[i + 1]) < 0 || core::hex_value(text[i + 2]) < 0) return false;
    i += 2;
  }
  return true;
}

void percent_decode(std::string_view text, std::string& out) {
  out.resize(text.size());
  std::size_t n = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      out[n++] = static_cast<char>(core::hex_value(text[i + 1]) * 16 + core::hex_value(text[i + 2]));
      i += 2;
    } else {
      out[n++] = text[i];
    }
  }
  out.resize(n);
}

}  // namespace larch::http
