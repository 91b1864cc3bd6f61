#pragma once
// The 24-character time header that starts every log line:
// "2026/12/19 16:04:07.123 " in local time, milliseconds truncated.

#include <array>
#include <chrono>

namespace larch::logs {

inline constexpr std::size_t time_header_size = 24;
using TimeHeader = std::array<char, time_header_size>;

// Asks the system for the local calendar time at most once per second and
// thread; the rest is written digit by digit.
TimeHeader time_header(std::chrono::system_clock::time_point when);

}  // namespace larch::logs
