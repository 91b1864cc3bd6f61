#pragma once
// The stored form of a session's data, for files and cookies: the number of
// entries, then each key and value, every count and length as an unsigned
// LEB128 number. Keys come in order, so equal data encodes equally.

#include <optional>
#include <string>
#include <string_view>

#include "framework/sessions/session.h"

namespace larch::sessions {

void encode_session_data(const SessionData& data, std::string& out);

// The data of an encoding that is whole and nothing more: nullopt for one
// that is cut short, has bytes after its last entry or repeats a key.
std::optional<SessionData> decode_session_data(std::string_view bytes);

}  // namespace larch::sessions
