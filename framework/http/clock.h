#pragma once
// The clock of the HTTP layer's deadlines.

#include <chrono>

namespace larch::http {

using Clock = std::chrono::steady_clock;
inline constexpr Clock::time_point no_deadline = Clock::time_point::max();

inline bool passed(Clock::time_point deadline) {
  return deadline != no_deadline && Clock::now() >= deadline;
}

}  // namespace larch::http
