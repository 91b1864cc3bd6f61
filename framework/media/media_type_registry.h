#pragma once
// A map from file extension (with its leading ".") to media type. Every type
// is entered with the charset rule of `with_utf8_charset`.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace larch::media {

// A "text/" type without a "charset" parameter gets "; charset=utf-8".
std::string with_utf8_charset(std::string_view media_type);

// The part of the name's last path element from its last "."; empty when
// that element has none.
std::string_view file_extension(std::string_view file_name);

class MediaTypeRegistry {
 public:
  // Enters the pair, replacing the extension's entry.
  void set(std::string_view extension, std::string_view media_type);
  // Enters the pair only when the extension has no entry yet.
  void set_if_absent(std::string_view extension, std::string_view media_type);

  // The type entered for exactly this extension; empty when none.
  std::string_view find(std::string_view extension) const;
  // The type for a file name: its extension as it stands, else in lower
  // case; empty when neither is registered. The view lasts until the
  // registry is next written.
  std::string_view lookup(std::string_view file_name) const;

  std::size_t size() const { return types_.size(); }

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const {
      return std::hash<std::string_view>{}(text);
    }
  };
  std::unordered_map<std::string, std::string, Hash, std::equal_to<>> types_;
};

}  // namespace larch::media
