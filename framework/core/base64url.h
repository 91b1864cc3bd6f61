#pragma once
// The URL- and file-name-safe base64 alphabet ("A-Z a-z 0-9 - _"), without
// padding, for bytes that travel in cookies and names.

#include <optional>
#include <string>
#include <string_view>

namespace larch::core {

void append_base64url(std::string& out, std::string_view bytes);

// The bytes of an unpadded text; nullopt for a character outside the
// alphabet, a length that no encoding has, or unused bits that are not zero,
// so that every byte string has exactly one accepted text.
std::optional<std::string> decode_base64url(std::string_view text);

}  // namespace larch::core
