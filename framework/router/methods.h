#pragma once
// The 16 request methods the framework accepts, compared byte for byte.

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace larch::router {

inline constexpr std::array<std::string_view, 16> accepted_methods{
    "GET",  "POST",    "PUT",  "DELETE", "PATCH",    "OPTIONS",   "HEAD", "TRACE",
    "CONNECT", "MKCOL", "COPY", "MOVE",   "PROPFIND", "PROPPATCH", "LOCK", "UNLOCK"};

// The method's place in accepted_methods, or nullopt ("get" is not "GET").
constexpr std::optional<std::size_t> method_index(std::string_view method) {
  for (std::size_t i = 0; i < accepted_methods.size(); ++i) {
    if (accepted_methods[i] == method) return i;
  }
  return std::nullopt;
}

}  // namespace larch::router
