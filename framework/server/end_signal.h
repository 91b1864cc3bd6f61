#pragma once
// The end signal: a queue with one slot. A listener task that stops serving
// puts a value into it; the server run waits for the first one.

#include <condition_variable>
#include <mutex>

namespace larch::server {

class EndSignal {
 public:
  // Fills the slot; a later value finds it full and changes nothing.
  void put() {
    {
      std::lock_guard guard(mutex_);
      ended_ = true;
    }
    filled_.notify_all();
  }
  // Waits until the slot is filled; for ever when no one fills it.
  void wait() {
    std::unique_lock guard(mutex_);
    filled_.wait(guard, [this] { return ended_; });
  }
  bool ended() {
    std::lock_guard guard(mutex_);
    return ended_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable filled_;
  bool ended_ = false;
};

}  // namespace larch::server
