#pragma once
// The collector task: a thread of its own that removes expired sessions
// from the store at every interval, so that requests never wait for it.
// A failing collection is logged at the error level and tried again at the
// next interval. The task stops when the collector is destroyed.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <thread>

#include "framework/sessions/manager.h"
#include "framework/sessions/store.h"

namespace larch::sessions {

class Collector {
 public:
  Collector(SessionStore& store, std::chrono::milliseconds interval, Clock clock);
  Collector(const Collector&) = delete;
  Collector& operator=(const Collector&) = delete;

  // The interval for a collection lifetime: that many seconds, at most one
  // minute, so that expired sessions do not linger long in memory.
  static std::chrono::milliseconds interval_for(std::int64_t gc_lifetime_seconds);

 private:
  void run(std::stop_token stop);

  SessionStore& store_;
  std::chrono::milliseconds interval_;
  Clock clock_;
  std::mutex lock_;
  std::condition_variable_any wake_;
  // Last: it starts once everything it uses is made, and is stopped (which
  // wakes its wait) and joined before anything else goes.
  std::jthread thread_;
};

}  // namespace larch::sessions
