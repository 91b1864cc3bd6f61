#include "framework/fastcgi/name_value.h"

#include <cstdint>

namespace larch::fastcgi {
namespace {

// Reads one length at `at`; false when its bytes are not all there.
bool read_length(std::string_view stream, std::size_t& at, std::size_t& length) {
  if (at >= stream.size()) return false;
  const auto first = static_cast<unsigned char>(stream[at]);
  if ((first & 0x80) == 0) {
    length = first;
    at += 1;
    return true;
  }
  if (stream.size() - at < 4) return false;
  length = (std::size_t{first & 0x7Fu} << 24) |
           (std::size_t{static_cast<unsigned char>(stream[at + 1])} << 16) |
           (std::size_t{static_cast<unsigned char>(stream[at + 2])} << 8) |
           static_cast<unsigned char>(stream[at + 3]);
  at += 4;
  return true;
}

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
  std::size_t at = 0;
  while (at < stream.size()) {
    std::size_t name_length = 0;
    std::size_t value_length = 0;
    if (!read_length(stream, at, name_length) || !read_length(stream, at, value_length)) {
      return false;
    }
    if (stream.size() - at < name_length || stream.size() - at - name_length < value_length) {
      return false;
    }
    pairs.push_back({stream.substr(at, name_length), stream.substr(at + name_length, value_length)});
    at += name_length + value_length;
  }
  return true;
}

void append_pair(std::string& out, std::string_view name, std::string_view value) {
  append_length(out, name.size());
  append_length(out, value.size());
  out.append(name).append(value);
}

}  // namespace larch::fastcgi
