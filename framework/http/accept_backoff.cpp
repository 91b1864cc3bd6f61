#include "framework/http/accept_backoff.h"

#include <algorithm>
#include <cerrno>

#include "framework/http/limits.h"

namespace larch::http {

bool is_temporary_accept_error(int error_number) {
  switch (error_number) {
    case EINTR:
    case EMFILE:
    case ENFILE:
    case EAGAIN:
    case ETIMEDOUT:
    case ECONNABORTED:
    case ECONNRESET:
      return true;
    default:
      return false;
  }
}

std::chrono::milliseconds next_accept_delay(std::chrono::milliseconds previous) {
  if (previous.count() <= 0) return limits::accept_retry_first;
  return std::min(previous * 2, limits::accept_retry_max);
}

AcceptPause::Step AcceptPause::failed(Clock::time_point now) {
  const std::lock_guard lock(mutex_);
  if (now < until_) return {until_, delay_, false};
  delay_ = next_accept_delay(delay_);
  until_ = now + delay_;
  backing_off_.store(true, std::memory_order_relaxed);
  return {until_, delay_, true};
}

void AcceptPause::reset() {
  const std::lock_guard lock(mutex_);
  delay_ = std::chrono::milliseconds{0};
  until_ = {};
  backing_off_.store(false, std::memory_order_relaxed);
}

}  // namespace larch::http
