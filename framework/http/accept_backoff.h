#pragma once
// What a listener does when accepting a connection fails: temporary
// failures are retried after a pause that starts at 5 ms and doubles up to
// 1 s; the pause starts again after a connection has been accepted.

#include <atomic>
#include <chrono>
#include <mutex>

#include "framework/http/clock.h"

namespace larch::http {

bool is_temporary_accept_error(int error_number);
// The next pause, given the previous one (zero after a success).
std::chrono::milliseconds next_accept_delay(std::chrono::milliseconds previous);

// One listener's pause, shared by the threads that accept on it: a failure
// within a pause joins it quietly, so that the pause is reported and
// doubled once however many threads meet the same failure.
class AcceptPause {
 public:
  struct Step {
    Clock::time_point until;
    std::chrono::milliseconds delay;
    bool starts = false;  // a new pause, to be reported
  };
  Step failed(Clock::time_point now);
  // After an accepted connection; costs an atomic load unless pausing.
  void accepted() {
    if (backing_off_.load(std::memory_order_relaxed)) reset();
  }

 private:
  void reset();

  std::mutex mutex_;  // taken only after a failure, and once after it
  std::chrono::milliseconds delay_{0};
  Clock::time_point until_{};
  std::atomic<bool> backing_off_{false};
};

}  // namespace larch::http
