#pragma once
// The start-hook guard: a once-only flag with a lock. The first caller runs
// the work while holding the lock; every other caller, in whatever thread,
// waits until that work is over and then skips it, also when it failed.

#include <mutex>

namespace larch::server {

class StartHookGuard {
 public:
  // True for the one call that ran the work; its failure leaves as thrown.
  template <typename Work>
  bool run_once(Work&& work) {
    const std::lock_guard lock(mutex_);
    if (done_) return false;
    done_ = true;
    work();
    return true;
  }

 private:
  std::mutex mutex_;
  bool done_ = false;
};

}  // namespace larch::server
