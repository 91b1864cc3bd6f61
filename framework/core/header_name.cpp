#include "framework/core/header_name.h"

#include <array>

namespace larch::core {
namespace {

constexpr char to_upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
constexpr char to_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Every byte in upper case (row 1) and in lower case (row 0), so that the
// canonical form costs one look-up per byte.
constexpr std::array<std::array<char, 256>, 2> case_table = [] {
  std::array<std::array<char, 256>, 2> table{};
  for (int i = 0; i < 256; ++i) {
    table[0][i] = to_lower(static_cast<char>(i));
    table[1][i] = to_upper(static_cast<char>(i));
  }
  return table;
}();

}  // namespace

void assign_canonical_header_name(std::string& out, std::string_view name) {
  out.resize(name.size());
  // Through a pointer of its own: writes through out[i] would make the
  // string's own pointer be read again for every byte.
  char* to = out.data();
  bool upper = true;
  for (const char c : name) {
    *to++ = case_table[upper][static_cast<unsigned char>(c)];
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
    if (a[i] != b[i] && to_lower(a[i]) != to_lower(b[i])) return false;
  }
  return true;
}

}  // namespace larch::core
