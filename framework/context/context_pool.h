#pragma once
// Reusable request contexts. A pool is used by one thread at a time; the
// request road takes from the calling thread's own pool, so taking and
// returning a context takes no lock. A lease of a thread's pool that ends on
// another thread (a coroutine resumed elsewhere) goes back to that thread's
// pool instead.

#include <cstddef>
#include <memory>
#include <vector>

#include "framework/context/context.h"

namespace larch::context {

class ContextPool {
 public:
  // A context taken from a pool, returned to it when the lease ends.
  class Lease {
   public:
    Lease(ContextPool& pool, std::unique_ptr<Context> context)
        : pool_(&pool), context_(std::move(context)) {}
    Lease(Lease&&) = default;
    Lease& operator=(Lease&&) = delete;
    ~Lease() {
      if (context_) pool_->home().give_back(std::move(context_));
    }
    Context& operator*() const { return *context_; }
    Context* operator->() const { return context_.get(); }

   private:
    ContextPool* pool_;
    std::unique_ptr<Context> context_;
  };

  // A context reset for this request: one from the free list, or a new one.
  Lease take(http::ResponseWriter& response, http::Request& request);

  std::size_t idle() const { return free_.size(); }

  // The calling thread's own pool.
  static ContextPool& for_this_thread();

  // Contexts beyond this many idle ones are dropped when returned.
  static constexpr std::size_t max_idle = 1024;

 private:
  void give_back(std::unique_ptr<Context> context);
  // The pool a returning context goes to: this one, or, for a thread's own
  // pool, the pool of the thread that returns it.
  ContextPool& home();

  bool thread_owned_ = false;

  std::vector<std::unique_ptr<Context>> free_;
};

}  // namespace larch::context
