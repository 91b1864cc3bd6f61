#pragma once
// The URL-safe base64 alphabet without padding (RFC 4648 section 5), as
// JOSE and ACME write every binary value.

#include <span>
#include <string>
#include <string_view>

namespace larch::acme {

std::string base64url(std::span<const unsigned char> bytes);
std::string base64url(std::string_view bytes);

}  // namespace larch::acme
