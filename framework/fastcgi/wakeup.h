#pragma once
// A wake-up between coroutines of one thread: wait() returns once notify()
// has been called since the previous wait() returned, at once when it
// already has been.

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>

namespace larch::fastcgi {

class Wakeup {
 public:
  explicit Wakeup(const asio::any_io_executor& executor)
      : timer_(executor, asio::steady_timer::time_point::max()) {}
  Wakeup(const Wakeup&) = delete;
  Wakeup& operator=(const Wakeup&) = delete;

  asio::awaitable<void> wait() {
    if (!notified_) {
      // The timer never expires: notify() cancels the wait.
      waiting_ = true;
      asio::error_code cancelled;
      co_await timer_.async_wait(asio::redirect_error(asio::use_awaitable, cancelled));
      waiting_ = false;
    }
    notified_ = false;
  }
  void notify() {
    notified_ = true;
    if (waiting_) timer_.cancel();
  }

 private:
  asio::steady_timer timer_;
  bool notified_ = false;
  bool waiting_ = false;
};

}  // namespace larch::fastcgi
