#include "framework/http/event_loop.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <asio/detail/reactor.hpp>
#include <asio/detail/scheduler_thread_info.hpp>
#include <asio/detail/thread_context.hpp>
#include <asio/post.hpp>
#include <cerrno>
#include <limits>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "framework/http/ring.h"

namespace larch::http {
namespace {

constexpr std::size_t first_event_batch = 256;
// How often the loop looks for a reactor of Asio's, and how long it sleeps
// at most once there is one.
constexpr auto reactor_look_interval = std::chrono::milliseconds(50);
constexpr int reactor_turn_ms = 1;
constexpr std::size_t last_event_batch = 4096;
// The event token of the wake-up descriptor; a watch's is its slot and generation.
constexpr std::uint64_t wake_token = std::numeric_limits<std::uint64_t>::max();

std::uint64_t token_of(std::uint32_t slot, std::uint32_t generation) {
  return (std::uint64_t{slot} << 32) | generation;
}

[[noreturn]] void fail(const char* call) {
  throw std::system_error(errno, std::system_category(), call);
}

// Whether coroutines of this thread handed work to the io_context. With one
// thread, Asio queues it privately until the running handler returns, and
// the loop's handler never does; a look at that queue spares a poll (a lock
// and a thread record) on every turn.
bool io_context_has_work_here() {
  const auto* info = static_cast<const asio::detail::scheduler_thread_info*>(
      asio::detail::thread_context::top_of_thread_call_stack());
  return info == nullptr || !info->private_op_queue.empty();
}

}  // namespace

EventLoop::EventLoop(Engine engine) : engine_(engine), events_(first_event_batch) {
  epoll_fd_ = ::epoll_create1(EPOLL_CLOEXEC);
  if (epoll_fd_ < 0) fail("epoll_create1");
  wake_fd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wake_fd_ < 0) {
    ::close(epoll_fd_);
    fail("eventfd");
  }
  epoll_event event{};
  event.events = EPOLLIN | EPOLLET;
  event.data.u64 = wake_token;
  if (::epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, wake_fd_, &event) != 0) {
    ::close(wake_fd_);
    ::close(epoll_fd_);
    fail("epoll_ctl");
  }
}

EventLoop::~EventLoop() {
  // The ring's end cancels what it still holds.
  ring_.reset();
  for (auto& entry : ring_live_) {
    if (!entry->closed) ::close(entry->fd);
  }
  for (const Slot& slot : slots_) {
    if (slot.watch) ::close(slot.watch->fd);
  }
  ::close(wake_fd_);
  ::close(epoll_fd_);
}

Watch* EventLoop::watch(int fd) {
  std::uint32_t index;
  if (!free_slots_.empty()) {
    index = free_slots_.back();
  } else {
    index = static_cast<std::uint32_t>(slots_.size());
    slots_.emplace_back();
  }
  Slot& slot = slots_[index];
  epoll_event event{};
  event.events = EPOLLIN | EPOLLOUT | EPOLLRDHUP | EPOLLET;
  event.data.u64 = token_of(index, slot.generation);
  if (::epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, fd, &event) != 0) {
    ::close(fd);
    return nullptr;
  }
  if (!free_slots_.empty()) free_slots_.pop_back();
  slot.watch = std::make_unique<Watch>();
  slot.watch->fd = fd;
  slot.watch->slot = index;
  return slot.watch.get();
}

void EventLoop::unwatch(Watch* watch, bool may_have_duplicates) {
  if (may_have_duplicates) ::epoll_ctl(epoll_fd_, EPOLL_CTL_DEL, watch->fd, nullptr);
  ::close(watch->fd);
  watch->fd = -1;
  Slot& slot = slots_[watch->slot];
  ++slot.generation;
  free_slots_.push_back(watch->slot);
  retired_.push_back(std::move(slot.watch));
}

Watch* EventLoop::watch_named(std::uint64_t token) const {
  const auto index = static_cast<std::size_t>(token >> 32);
  if (index >= slots_.size()) return nullptr;
  const Slot& slot = slots_[index];
  if (slot.generation != static_cast<std::uint32_t>(token)) return nullptr;
  return slot.watch.get();
}

void EventLoop::begin(Waiter& waiter, Clock::time_point deadline, Waiter::Handler handler) {
  waiter.handler.emplace(std::move(handler));
  // Completing here would resume the caller inside its own suspension.
  if (passed(deadline)) {
    deferred_.push_back({&waiter, WaitResult::timed_out});
    return;
  }
  waiter.when = deadline;
  if (deadline != no_deadline) deadlines_.push(waiter);
}

asio::awaitable<WaitResult> EventLoop::sleep_until(Waiter& waiter, Clock::time_point until) {
  if (until == no_deadline) {
    waiter.listed = true;
    sleepers_.push_back(&waiter);
  }
  return suspend(waiter, until);
}

void EventLoop::cancel(Waiter& waiter) {
  if (waiter.waiting()) deferred_.push_back({&waiter, WaitResult::cancelled});
}

void EventLoop::complete(Waiter& waiter, WaitResult result) {
  if (waiter.queued()) deadlines_.erase(waiter);
  if (waiter.listed) {
    waiter.listed = false;
    std::erase(sleepers_, &waiter);
  }
  Waiter::Handler handler = std::move(*waiter.handler);
  waiter.handler.reset();
  // Resumes the coroutine here; it may end and free the waiter.
  std::move(handler)(result);
}

void EventLoop::post(std::function<void()> task) {
  {
    const std::lock_guard lock(posted_mutex_);
    posted_.push_back(std::move(task));
  }
  if (!wake_pending_.exchange(true)) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wake_fd_, &one, sizeof one);
  }
}

void EventLoop::stop() {
  stopping_ = true;
  post([] {});
}

void EventLoop::run_posted() {
  woken_ = true;
  wake_pending_ = false;
  std::uint64_t count = 0;
  [[maybe_unused]] const ssize_t got = ::read(wake_fd_, &count, sizeof count);
  std::vector<std::function<void()>> tasks;
  {
    const std::lock_guard lock(posted_mutex_);
    tasks.swap(posted_);
  }
  for (auto& task : tasks) task();
}

void EventLoop::dispatch(const epoll_event& event) {
  if (event.data.u64 == wake_token) {
    run_posted();
    return;
  }
  // Null for a socket closed since, in this turn or while a copy lived on.
  Watch* watch = watch_named(event.data.u64);
  if (watch == nullptr) return;
  const std::uint32_t what = event.events;
  if (what & (EPOLLRDHUP | EPOLLHUP | EPOLLERR)) watch->read_ended = true;
  if (what & (EPOLLOUT | EPOLLHUP | EPOLLERR)) {
    watch->writable = true;
    if (watch->writer.waiting()) complete(watch->writer, WaitResult::ready);
  }
  if (watch->fd >= 0 && (what & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR))) {
    watch->readable = true;
    if (watch->reader.waiting()) complete(watch->reader, WaitResult::ready);
  }
}

void EventLoop::expire_deadlines() {
  if (deadlines_.empty()) return;
  const Clock::time_point now = Clock::now();
  while (!deadlines_.empty() && deadlines_.earliest().when <= now) {
    complete(static_cast<Waiter&>(deadlines_.earliest()), WaitResult::timed_out);
  }
}

// Until nothing is left to run: waits that end late, and what the coroutines
// handed to the io_context (a coroutine's end, a wait on something else;
// after a wake-up, what other threads posted to it).
void EventLoop::settle(asio::io_context& context) {
  while (true) {
    std::size_t ran = 0;
    if (std::exchange(woken_, false) || asio_reactor_ || io_context_has_work_here()) {
      ran = context.poll();
    }
    while (!deferred_.empty()) {
      std::vector<Deferred> deferred;
      deferred.swap(deferred_);
      for (const Deferred& entry : deferred) {
        if (entry.waiter->waiting()) {
          complete(*entry.waiter, entry.result);
          ++ran;
        }
      }
    }
    if (ran == 0) return;
  }
}

int EventLoop::timeout_ms() const {
  if (stopping_) return 0;
  Clock::time_point wake = next_reactor_look_;
  if (!deadlines_.empty()) wake = std::min(wake, deadlines_.earliest().when);
  int ms = -1;  // no wake-up due
  if (wake != Clock::time_point::max()) {
    const auto left = wake - Clock::now();
    if (left <= Clock::duration::zero()) return 0;
    const auto rounded = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    ms = static_cast<int>(std::min<decltype(rounded)>(rounded, std::numeric_limits<int>::max()));
  }
  if (asio_reactor_) return ms < 0 ? reactor_turn_ms : std::min(ms, reactor_turn_ms);
  return ms;
}

bool EventLoop::asio_reactor_made(asio::io_context& context) {
  if (asio_reactor_) return true;
  const Clock::time_point now = Clock::now();
  if (now < next_reactor_look_) return false;
  next_reactor_look_ = now + reactor_look_interval;
  asio_reactor_ = asio::has_service<asio::detail::reactor>(context);
  if (asio_reactor_) next_reactor_look_ = Clock::time_point::max();
  return asio_reactor_;
}

bool EventLoop::fetch_events(int timeout) {
  const int count =
      ::epoll_wait(epoll_fd_, events_.data(), static_cast<int>(events_.size()), timeout);
  for (int i = 0; i < count; ++i) dispatch(events_[static_cast<std::size_t>(i)]);
  if (static_cast<std::size_t>(count) < events_.size()) return false;
  if (events_.size() < last_event_batch) events_.resize(events_.size() * 2);
  return true;
}

void EventLoop::turn(asio::io_context& context) {
  asio_reactor_made(context);
  fetch_events(timeout_ms());
  expire_deadlines();
  settle(context);
  retired_.clear();
}

void EventLoop::abandon_waiters(asio::io_context& context) {
  if (ring_) end_sends();
  // Dropping a coroutine's handler destroys its frames through the
  // io_context, and they close their descriptors as they go.
  std::vector<Waiter::Handler> handlers;
  const auto take = [&](Waiter& waiter) {
    if (!waiter.waiting()) return;
    if (waiter.queued()) deadlines_.erase(waiter);
    waiter.listed = false;
    handlers.push_back(std::move(*waiter.handler));
    waiter.handler.reset();
  };
  for (const Slot& slot : slots_) {
    if (!slot.watch) continue;
    take(slot.watch->reader);
    take(slot.watch->writer);
  }
  for (auto& entry : ring_live_) {
    take(entry->reader);
    take(entry->writer);
  }
  while (!deadlines_.empty()) take(static_cast<Waiter&>(deadlines_.earliest()));
  for (Waiter* waiter : std::exchange(sleepers_, {})) take(*waiter);
  handlers.clear();
  context.poll();
  retired_.clear();
  ring_retired_.clear();
}

void EventLoop::run(asio::io_context& context) {
  asio::post(context, [this, &context] {
    // Made here: the thread that makes a ring is the one the kernel
    // interrupts when it ends, and it may be blocked elsewhere by then.
    if (engine_ == Engine::best) ring_ = Ring::open();
    if (ring_) {
      next_buffer_.resize(Ring::buffer_count);
      buffer_length_.resize(Ring::buffer_count);
      watch_epoll();
    }
    // What was handed to the io_context before the loop ran.
    woken_ = true;
    settle(context);
    if (ring_) {
      while (!stopping_) ring_turn(context);
    }
    while (!stopping_) turn(context);
    abandon_waiters(context);
    context.stop();
  });
  context.run();
}

}  // namespace larch::http
