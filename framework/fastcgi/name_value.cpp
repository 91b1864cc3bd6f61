#include "framework/fastcgi/name_value.h"

#include <cstdint>

namespace larch::fastcgi {
namespace {

void append_length(std::string& out, std::size_t length) {
  if (length < 0x80) {
    out.push_back(static_cast<char>(length));
    return;
  }
  const auto value = static_cast<std::uint32_t>(length);
  out.push_back(static_cast<char>(0x80 | (value >> 24)));
  out.push_back(static_cast<char>(value >> 16));
  out.push_back(static_cast<char>(value >> 8));
  out.push_back(static_cast<char>(value));
}

}  // namespace

bool decode_pairs(std::string_view stream, std::vector<NameValue>& pairs) {
  pairs.clear();
  const auto* at = reinterpret_cast<const unsigned char*>(stream.data());
  const auto* const end = at + stream.size();
  while (at < end) {
    std::size_t lengths[2];
    for (std::size_t& length : lengths) {
      if (at == end) return false;
      if (*at < 0x80) {
        length = *at++;
        continue;
      }
      if (end - at < 4) return false;
      length = (std::size_t{at[0] & 0x7Fu} << 24) | (std::size_t{at[1]} << 16) |
               (std::size_t{at[2]} << 8) | at[3];
      at += 4;
    }
    const auto left = static_cast<std::size_t>(end - at);
    if (left < lengths[0] || left - lengths[0] < lengths[1]) return false;
    const auto* name = reinterpret_cast<const char*>(at);
    pairs.push_back({{name, lengths[0]}, {name + lengths[0], lengths[1]}});
    at += lengths[0] + lengths[1];
  }
  return true;
}

void append_pair(std::string& out, std::string_view name, std::string_view value) {
  append_length(out, name.size());
  append_length(out, value.size());
  out.append(name).append(value);
}

}  // namespace larch::fastcgi
