#pragma once
// One worker thread's I/O engine: an edge-triggered epoll set in which each
// socket is registered once, for reading and writing, and never modified or
// removed (closing the socket leaves the set). Coroutines wait for
// readiness or a deadline through it; the loop resumes them inline, inside
// the worker's io_context, which only runs handlers and never a reactor.
//
// Readiness is two flags per socket: an edge sets them, and the transport
// clears them when a call would block or a read came back short, so that a
// socket costs no system call beyond its reads and writes.
//
// A closed socket stays in the set while a copy of it lives on (a child
// process that has not yet run its program holds one), so its events may
// still come: each event names a slot and that slot's generation, and one of
// an earlier generation is dropped.
//
// Code that waits on Asio's own timers or sockets on the worker's
// io_context still works: once the loop finds that the io_context has a
// reactor, it runs it too on every turn and wakes at least once a
// millisecond; the engine's own waits never make one.

#include <asio/async_result.hpp>
#include <asio/awaitable.hpp>
#include <asio/io_context.hpp>
#include <asio/use_awaitable.hpp>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "framework/http/deadline_heap.h"

struct epoll_event;

namespace larch::http {

enum class WaitResult : std::uint8_t { ready, timed_out, cancelled };

// One suspended coroutine, woken once by readiness, its deadline or a cancel.
struct Waiter : DeadlineEntry {
  using Handler = asio::async_result<asio::use_awaitable_t<>, void(WaitResult)>::handler_type;

  std::optional<Handler> handler;
  bool listed = false;  // a sleep without a deadline, kept among the loop's sleepers

  bool waiting() const { return handler.has_value(); }
};

// A descriptor registered with the loop.
struct Watch {
  int fd = -1;
  bool readable = false;
  bool writable = true;
  bool read_ended = false;  // hang-up, error or the peer's end: reads report it at once
  Waiter reader;
  Waiter writer;
  std::uint32_t slot = 0;  // place among the loop's slots
};

class EventLoop {
 public:
  EventLoop();
  EventLoop(const EventLoop&) = delete;
  EventLoop& operator=(const EventLoop&) = delete;
  ~EventLoop();

  // Registers a non-blocking descriptor and takes it over; null (and the
  // descriptor closed) when the system refuses it.
  Watch* watch(int fd);
  // Closes the descriptor. Nothing may wait on it. A descriptor that may
  // have duplicates (a listening socket that a graceful restart keeps) is
  // taken out of the set first: closing one copy leaves it registered.
  void unwatch(Watch* watch, bool may_have_duplicates = false);

  // Suspends until the descriptor may be read (or written), the deadline
  // passes or the wait is cancelled; only on the loop's thread. A wait is
  // no coroutine of its own: the caller's frame is all that it holds.
  asio::awaitable<WaitResult> wait_readable(Watch& watch, Clock::time_point deadline) {
    return suspend(watch.reader, deadline);
  }
  asio::awaitable<WaitResult> wait_writable(Watch& watch, Clock::time_point deadline) {
    return suspend(watch.writer, deadline);
  }
  // Suspends until the time, or until cancel(waiter).
  asio::awaitable<WaitResult> sleep_until(Waiter& waiter, Clock::time_point until);
  // Wakes a waiting coroutine with WaitResult::cancelled, after the caller
  // has returned to the loop; nothing when it is not waiting.
  void cancel(Waiter& waiter);

  // Runs `task` on the loop's thread soon; from any thread. Work handed to
  // the io_context from another thread is run only after such a post.
  void post(std::function<void()> task);

  // Serves until stop(), on the calling thread, which runs `context` too.
  // Coroutines still waiting at the end are destroyed.
  void run(asio::io_context& context);
  // From any thread: run() returns soon after.
  void stop();

 private:
  asio::awaitable<WaitResult> suspend(Waiter& waiter, Clock::time_point deadline) {
    return asio::async_initiate<const asio::use_awaitable_t<>&, void(WaitResult)>(
        [this, &waiter, deadline](Waiter::Handler handler) {
          begin(waiter, deadline, std::move(handler));
        },
        asio::use_awaitable);
  }
  void begin(Waiter& waiter, Clock::time_point deadline, Waiter::Handler handler);
  void complete(Waiter& waiter, WaitResult result);
  void turn(asio::io_context& context);
  void dispatch(const epoll_event& event);
  Watch* watch_named(std::uint64_t token) const;
  void run_posted();
  void expire_deadlines();
  void settle(asio::io_context& context);
  int timeout_ms() const;
  // Whether the io_context has made a reactor, looked at now and then.
  bool asio_reactor_made(asio::io_context& context);
  void abandon_waiters(asio::io_context& context);

  int epoll_fd_ = -1;
  int wake_fd_ = -1;  // an eventfd: posts from other threads
  DeadlineHeap deadlines_;
  std::vector<epoll_event> events_;
  struct Slot {
    std::unique_ptr<Watch> watch;  // none: free
    std::uint32_t generation = 0;  // counts the watches the slot has held
  };
  std::vector<Slot> slots_;
  std::vector<std::uint32_t> free_slots_;
  // Closed during a turn, freed after it: a coroutine that an event resumed
  // may close the watch that the event is still being handled for.
  std::vector<std::unique_ptr<Watch>> retired_;
  // Waits that end after the caller has returned to the loop: cancelled,
  // or begun after their deadline.
  struct Deferred {
    Waiter* waiter;
    WaitResult result;
  };
  std::vector<Deferred> deferred_;
  // Sleeps without a deadline: found nowhere else when the loop ends.
  std::vector<Waiter*> sleepers_;
  bool woken_ = false;  // posts from other threads were run: the io_context may hold theirs too
  bool asio_reactor_ = false;
  Clock::time_point next_reactor_look_{};

  std::mutex posted_mutex_;  // between threads only, never on a connection's path
  std::vector<std::function<void()>> posted_;
  std::atomic<bool> wake_pending_{false};
  std::atomic<bool> stopping_{false};
};

}  // namespace larch::http
