#pragma once
// The canonical form of header field names: the first letter and every
// letter after a "-" in upper case, every other letter in lower case
// ("content-type" -> "Content-Type"). Bytes that are not letters are kept.
// Names are compared with ascii::iequals (ascii_case.h).

#include <string>
#include <string_view>

namespace larch::core {

std::string canonical_header_name(std::string_view name);
// Writes the canonical form of `name` into `out`, reusing its storage.
void assign_canonical_header_name(std::string& out, std::string_view name);

}  // namespace larch::core
