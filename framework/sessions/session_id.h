#pragma once
// Session ids: a configured prefix, then random bytes from the operating
// system's random source written as lower-case hexadecimal digits. Only the
// exact form is accepted back, so that an id a client sends can name a key
// or a file only once it has passed `accepts`.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace larch::sessions {

// The characters an id, a prefix or a token may hold: [A-Za-z0-9_-].
bool is_id_character(char c);

class IdFormat {
 public:
  static constexpr std::size_t min_random_bytes = 16;
  static constexpr std::size_t max_random_bytes = 64;
  static constexpr std::size_t max_prefix_size = 64;

  // The prefix must hold id characters only and the byte count lie within the
  // bounds above (std::invalid_argument otherwise); start-up checks both first.
  IdFormat(std::string prefix, std::size_t random_bytes);

  std::string new_id() const;
  // True for the prefix followed by exactly the configured number of random
  // bytes in lower-case hexadecimal digits.
  bool accepts(std::string_view id) const;

  std::string_view prefix() const { return prefix_; }
  std::size_t size() const { return prefix_.size() + 2 * random_bytes_; }

 private:
  std::string prefix_;
  std::size_t random_bytes_;
};

// Fills the bytes from the kernel's random source; throws when it fails.
void fill_random(std::span<unsigned char> bytes);

}  // namespace larch::sessions
