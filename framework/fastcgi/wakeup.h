#pragma once
// A wake-up between coroutines of one thread: wait() returns once notify()
// has been called since the previous wait() returned, at once when it
// already has been.

#include <asio/awaitable.hpp>
#include <utility>

#include "framework/http/event_loop.h"

namespace larch::fastcgi {

class Wakeup {
 public:
  explicit Wakeup(http::EventLoop& loop) : loop_(loop) {}
  Wakeup(const Wakeup&) = delete;
  Wakeup& operator=(const Wakeup&) = delete;

  asio::awaitable<void> wait() {
    // The sleep has no end of its own: notify() cancels it.
    if (!notified_) co_await loop_.sleep_until(sleep_, http::no_deadline);
    notified_ = false;
  }
  void notify() {
    if (!std::exchange(notified_, true)) loop_.cancel(sleep_);
  }

 private:
  http::EventLoop& loop_;
  http::Waiter sleep_;
  bool notified_ = false;
};

}  // namespace larch::fastcgi
