#include "framework/core/header_name.h"

namespace larch::core {
namespace {

char to_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
char to_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

void assign_canonical_header_name(std::string& out, std::string_view name) {
  out.resize(name.size());
  bool upper = true;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    out[i] = upper ? to_upper(c) : to_lower(c);
    upper = c == '-';
  }
}

std::string canonical_header_name(std::string_view name) {
  std::string out;
  assign_canonical_header_name(out, name);
  return out;
}

bool header_name_equals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (to_lower(a[i]) != to_lower(b[i])) return false;
  }
  return true;
}

}  // namespace larch::core
