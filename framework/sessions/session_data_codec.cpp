#include "framework/sessions/session_data_codec.h"

#include <cstdint>

namespace larch::sessions {
namespace {

void append_number(std::string& out, std::uint64_t number) {
  do {
    const auto low = static_cast<unsigned char>(number & 0x7F);
    number >>= 7;
    out.push_back(static_cast<char>(number != 0 ? low | 0x80 : low));
  } while (number != 0);
}

std::optional<std::uint64_t> take_number(std::string_view& bytes) {
  std::uint64_t number = 0;
  for (int shift = 0; shift < 64 && !bytes.empty(); shift += 7) {
    const auto byte = static_cast<unsigned char>(bytes.front());
    bytes.remove_prefix(1);
    number |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
    if ((byte & 0x80) == 0) return number;
  }
  return std::nullopt;
}

std::optional<std::string_view> take_text(std::string_view& bytes) {
  const auto size = take_number(bytes);
  if (!size || *size > bytes.size()) return std::nullopt;
  const std::string_view text = bytes.substr(0, static_cast<std::size_t>(*size));
  bytes.remove_prefix(text.size());
  return text;
}

}  // namespace

void encode_session_data(const SessionData& data, std::string& out) {
  append_number(out, data.size());
  for (const auto& [key, value] : data) {
    append_number(out, key.size());
    out.append(key);
    append_number(out, value.size());
    out.append(value);
  }
}

std::optional<SessionData> decode_session_data(std::string_view bytes) {
  const auto count = take_number(bytes);
  // Every entry takes at least two bytes: a bound before anything is made.
  if (!count || *count > bytes.size() / 2) return std::nullopt;
  SessionData data;
  for (std::uint64_t i = 0; i < *count; ++i) {
    const auto key = take_text(bytes);
    if (!key) return std::nullopt;
    const auto value = take_text(bytes);
    if (!value || !data.emplace(*key, *value).second) return std::nullopt;
  }
  if (!bytes.empty()) return std::nullopt;
  return data;
}

}  // namespace larch::sessions
