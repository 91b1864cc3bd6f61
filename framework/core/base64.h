#pragma once
// The two base64 alphabets of RFC 4648: the standard one with padding
// (section 4), for mail, and the URL- and file-name-safe one ("A-Z a-z 0-9
// - _") without padding (section 5), for bytes that travel in cookies,
// names and JOSE messages.

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace larch::core {

void append_base64(std::string& out, std::string_view bytes);
std::string base64(std::string_view bytes);

void append_base64url(std::string& out, std::string_view bytes);
std::string base64url(std::string_view bytes);
std::string base64url(std::span<const unsigned char> bytes);

// The bytes of an unpadded base64url text; nullopt for a character outside
// the alphabet, a length that no encoding has, or unused bits that are not
// zero, so that every byte string has exactly one accepted text.
std::optional<std::string> decode_base64url(std::string_view text);

}  // namespace larch::core
