#pragma once
// The standard base64 alphabet with padding (RFC 4648, section 4).

#include <string>
#include <string_view>

namespace larch::core {

void append_base64(std::string& out, std::string_view bytes);
std::string base64(std::string_view bytes);

}  // namespace larch::core
