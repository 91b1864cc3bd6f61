#include "framework/context/context_pool.h"

namespace larch::context {

ContextPool::Lease ContextPool::take(http::ResponseWriter& response, http::Request& request) {
  std::unique_ptr<Context> context;
  if (free_.empty()) {
    context = std::make_unique<Context>();
  } else {
    context = std::move(free_.back());
    free_.pop_back();
  }
  context->reset(response, request);
  return Lease(*this, std::move(context));
}

void ContextPool::give_back(std::unique_ptr<Context> context) {
  context->release();
  if (free_.size() < max_idle) free_.push_back(std::move(context));
}

ContextPool& ContextPool::home() { return thread_owned_ ? for_this_thread() : *this; }

ContextPool& ContextPool::for_this_thread() {
  thread_local ContextPool pool = [] {
    ContextPool made;
    made.thread_owned_ = true;
    return made;
  }();
  return pool;
}

}  // namespace larch::context
