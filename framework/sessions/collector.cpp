#include "framework/sessions/collector.h"

#include <algorithm>

#include "framework/logs/logger.h"

namespace larch::sessions {

Collector::Collector(SessionStore& store, std::chrono::milliseconds interval, Clock clock)
    : store_(store),
      interval_(interval),
      clock_(std::move(clock)),
      thread_([this](std::stop_token stop) { run(std::move(stop)); }) {}

std::chrono::milliseconds Collector::interval_for(std::int64_t gc_lifetime_seconds) {
  constexpr std::int64_t longest = 60;
  return std::chrono::seconds(std::clamp<std::int64_t>(gc_lifetime_seconds, 1, longest));
}

void Collector::run(std::stop_token stop) {
  std::unique_lock hold(lock_);
  while (true) {
    // Wakes early only for the stop request.
    wake_.wait_for(hold, stop, interval_, [] { return false; });
    if (stop.stop_requested()) return;
    hold.unlock();
    try {
      store_.collect(clock_());
    } catch (const std::exception& failure) {
      logs::error(failure);
    }
    hold.lock();
  }
}

}  // namespace larch::sessions
