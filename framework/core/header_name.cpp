#include "framework/core/header_name.h"

#include <array>

#include "framework/core/ascii_case.h"

namespace larch::core {
namespace {

// Every byte in upper case (row 1) and in lower case (row 0), so that the
// canonical form costs one look-up per byte.
constexpr std::array<std::array<char, 256>, 2> case_table = [] {
  std::array<std::array<char, 256>, 2> table{};
  for (int i = 0; i < 256; ++i) {
    table[0][i] = ascii::lower(static_cast<char>(i));
    table[1][i] = ascii::upper(static_cast<char>(i));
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

}  // namespace larch::core
