#include "framework/sessions/session_id.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <stdexcept>
#include <system_error>

#include "framework/core/hex_digit.h"

namespace larch::sessions {

bool is_id_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

IdFormat::IdFormat(std::string prefix, std::size_t random_bytes)
    : prefix_(std::move(prefix)), random_bytes_(random_bytes) {
  bool prefix_ok = prefix_.size() <= max_prefix_size;
  for (char c : prefix_) prefix_ok = prefix_ok && is_id_character(c);
  if (!prefix_ok || random_bytes < min_random_bytes || random_bytes > max_random_bytes) {
    throw std::invalid_argument("session: an id format outside its bounds");
  }
}

std::string IdFormat::new_id() const {
  std::array<unsigned char, max_random_bytes> bytes;
  const std::span<unsigned char> random(bytes.data(), random_bytes_);
  fill_random(random);
  std::string id;
  id.reserve(size());
  id.append(prefix_);
  core::append_lower_hex(id, random);
  return id;
}

bool IdFormat::accepts(std::string_view id) const {
  if (id.size() != size() || !id.starts_with(prefix_)) return false;
  // Without a branch per digit: the digits of random ids defeat prediction.
  static constexpr auto lower_hex = [] {
    std::array<bool, 256> table{};
    for (char c : std::string_view("0123456789abcdef")) table[static_cast<unsigned char>(c)] = true;
    return table;
  }();
  bool all = true;
  for (char c : id.substr(prefix_.size())) all &= lower_hex[static_cast<unsigned char>(c)];
  return all;
}

void fill_random(std::span<unsigned char> bytes) {
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const ssize_t got = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "session: the random source failed");
    }
    filled += static_cast<std::size_t>(got);
  }
}

}  // namespace larch::sessions
