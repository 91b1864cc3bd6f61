#pragma once
// The IMF-fixdate form of HTTP dates: "Sun, 06 Nov 1994 08:49:37 GMT".

#include <array>
#include <chrono>
#include <string>

namespace larch::core {

inline constexpr std::size_t http_time_size = 29;

// Writes the 29 characters of `at` (in UTC) into `out`.
void format_http_time(std::chrono::sys_seconds at, std::array<char, http_time_size>& out);
std::string http_time(std::chrono::sys_seconds at);

}  // namespace larch::core
