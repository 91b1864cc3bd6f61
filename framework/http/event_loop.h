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
// Where the kernel allows it, plain TCP connections go through an io_uring
// instead (RingSocket): a multishot receive per connection into buffers
// the ring lends, and sends submitted together once per turn, the turn's one
// system call. The epoll set stays for the other descriptors (listeners,
// TLS, the wake-up), and the ring watches it.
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
#include <span>
#include <vector>

#include "framework/http/deadline_heap.h"

struct epoll_event;
struct io_uring_cqe;
struct msghdr;

namespace larch::http {

enum class WaitResult : std::uint8_t { ready, timed_out, cancelled };

// What serves a loop's plain sockets.
enum class Engine : std::uint8_t {
  best,   // the ring where the kernel allows it, else the epoll set
  epoll,  // the epoll set alone, as where io_uring is missing or forbidden
};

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

class Ring;

// A connected socket served through the ring; freed once the kernel has
// given back everything it held of it.
struct RingSocket {
  static constexpr std::uint16_t no_buffer = 0xffff;
  int fd = -1;
  Waiter reader;                    // for received bytes or the end
  Waiter writer;                    // for the send in flight
  std::uint16_t first = no_buffer;  // received and unread buffers, oldest first
  std::uint16_t last = no_buffer;
  std::uint16_t held = 0;
  std::uint32_t offset = 0;  // read already of the first
  int read_error = 0;
  int sent = 0;                // the last send's result: bytes, or a negated errno
  std::uint8_t in_kernel = 0;  // operations not yet completed
  bool read_ended = false;
  bool receiving = false;
  bool received_once = false;
  bool receive_cancelled = false;
  // With no buffer left in the ring, the socket's readiness is waited for
  // and it is read directly.
  bool polling = false;
  bool ready = false;
  bool sending = false;
  bool closed = false;
  std::size_t slot = 0;  // place among the loop's live ring sockets
};

class EventLoop {
 public:
  explicit EventLoop(Engine engine = Engine::best);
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

  // Whether plain TCP connections go through the ring: settled when run()
  // starts, on the loop's thread.
  bool has_ring() const { return ring_ != nullptr; }

  // Takes over a connected socket and starts receiving from it.
  RingSocket* ring_socket(int fd);
  // Closes the socket; what the kernel still holds of it is freed later.
  void ring_close(RingSocket* socket);
  // Copies out received bytes, as many as fit, or reads them from a socket
  // found ready; 0 when none are waiting, or the end was met (read_ended).
  std::size_t take_received(RingSocket& socket, std::span<char> into);
  // Receives again first if nothing is being received.
  asio::awaitable<WaitResult> wait_received(RingSocket& socket, Clock::time_point deadline);
  // Submits one send with the turn; `message` stays valid until it completes.
  void ring_send(RingSocket& socket, const msghdr& message);
  asio::awaitable<WaitResult> wait_sent(RingSocket& socket, Clock::time_point deadline) {
    return suspend(socket.writer, deadline);
  }
  // Asks the kernel to end the send in flight soon.
  void cancel_send(RingSocket& socket);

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
  // Dispatches the epoll set's events; true when the batch was full.
  bool fetch_events(int timeout);
  void dispatch(const epoll_event& event);
  Watch* watch_named(std::uint64_t token) const;
  void run_posted();
  void expire_deadlines();
  void settle(asio::io_context& context);
  int timeout_ms() const;
  // Whether the io_context has made a reactor, looked at now and then.
  bool asio_reactor_made(asio::io_context& context);
  void abandon_waiters(asio::io_context& context);
  void ring_turn(asio::io_context& context);
  void ring_complete(const io_uring_cqe& completion);
  void poll_epoll();
  void watch_epoll();
  void receive(RingSocket& socket);
  void keep_receiving(RingSocket& socket);
  std::size_t read_directly(RingSocket& socket, std::span<char> into);
  void cancel_in_kernel(std::uint64_t operation);
  void ring_retire(RingSocket& socket);
  void end_sends();

  Engine engine_;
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

  std::unique_ptr<Ring> ring_;
  std::vector<std::unique_ptr<RingSocket>> ring_live_;
  std::vector<std::unique_ptr<RingSocket>> ring_retired_;
  std::vector<std::uint16_t> next_buffer_;  // the received buffers' chains
  std::vector<std::uint32_t> buffer_length_;
  bool epoll_due_ = false;  // the epoll set has events to fetch

  std::mutex posted_mutex_;  // between threads only, never on a connection's path
  std::vector<std::function<void()>> posted_;
  std::atomic<bool> wake_pending_{false};
  std::atomic<bool> stopping_{false};
};

}  // namespace larch::http
