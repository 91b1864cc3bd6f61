#include "framework/http/event_loop.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace larch::http {
namespace {

using namespace std::chrono_literals;

const char* name_of(WaitResult result) {
  switch (result) {
    case WaitResult::ready:
      return "ready";
    case WaitResult::timed_out:
      return "timed out";
    case WaitResult::cancelled:
      return "cancelled";
  }
  return "?";
}

// A loop on a thread of its own, and what its coroutines report.
struct Harness {
  Harness() : work(context.get_executor()), thread([this] { loop.run(context); }) {}
  ~Harness() { stop(); }

  void stop() {
    if (!thread.joinable()) return;
    loop.stop();
    thread.join();
  }
  // Starts the coroutine on the loop's thread.
  void spawn(asio::awaitable<void> coroutine) {
    auto shared = std::make_shared<asio::awaitable<void>>(std::move(coroutine));
    loop.post([this, shared] { asio::co_spawn(context, std::move(*shared), asio::detached); });
  }
  void note(std::string event) {
    const std::lock_guard lock(mutex);
    events.push_back(std::move(event));
  }
  std::vector<std::string> events_after(std::size_t count) {
    const auto end = std::chrono::steady_clock::now() + 2s;
    while (std::chrono::steady_clock::now() < end) {
      {
        const std::lock_guard lock(mutex);
        if (events.size() >= count) return events;
      }
      std::this_thread::sleep_for(1ms);
    }
    const std::lock_guard lock(mutex);
    return events;
  }

  EventLoop loop;
  asio::io_context context{1};
  asio::executor_work_guard<asio::io_context::executor_type> work;
  std::mutex mutex;
  std::vector<std::string> events;
  std::thread thread;
};

// Coroutines take what they use as parameters, which their frames keep.
asio::awaitable<void> sleep_then_note(Harness& harness, std::chrono::milliseconds length) {
  Waiter sleep;
  const WaitResult result = co_await harness.loop.sleep_until(sleep, Clock::now() + length);
  harness.note(std::to_string(length.count()) + " " + name_of(result));
}

asio::awaitable<void> sleep_endlessly(Harness& harness, Waiter& sleep) {
  const WaitResult result = co_await harness.loop.sleep_until(sleep, no_deadline);
  harness.note(std::string("endless ") + name_of(result));
}

TEST(EventLoop, SleepsEndInTheOrderOfTheirDeadlinesAndACancelEndsOneAtOnce) {
  Harness harness;
  Waiter endless;
  for (int length : {60, 20, 40})
    harness.spawn(sleep_then_note(harness, std::chrono::milliseconds(length)));
  harness.spawn(sleep_endlessly(harness, endless));
  harness.loop.post([&] { harness.loop.cancel(endless); });
  EXPECT_EQ(harness.events_after(4), (std::vector<std::string>{"endless cancelled", "20 timed out",
                                                               "40 timed out", "60 timed out"}));
}

asio::awaitable<void> wait_on_socket(Harness& harness, int fd, std::promise<void>& watching) {
  Watch* watch = harness.loop.watch(fd);
  watching.set_value();
  harness.note(std::string("quiet: ") +
               name_of(co_await harness.loop.wait_readable(*watch, Clock::now() + 30ms)));
  harness.note(std::string("bytes: ") +
               name_of(co_await harness.loop.wait_readable(*watch, no_deadline)));
  // A wait begun after its deadline ends at once.
  harness.note(std::string("late: ") +
               name_of(co_await harness.loop.wait_readable(*watch, Clock::now() - 1ms)));
  harness.loop.unwatch(watch);
}

TEST(EventLoop, AWaitOnASocketEndsWhenBytesArriveOrAtItsDeadline) {
  int ends[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, ends), 0);
  Harness harness;
  std::promise<void> watching;
  harness.spawn(wait_on_socket(harness, ends[0], watching));
  watching.get_future().wait();
  EXPECT_EQ(harness.events_after(1), std::vector<std::string>{"quiet: timed out"});
  ASSERT_EQ(::write(ends[1], "x", 1), 1);
  EXPECT_EQ(harness.events_after(3),
            (std::vector<std::string>{"quiet: timed out", "bytes: ready", "late: timed out"}));
  ::close(ends[1]);
}

asio::awaitable<void> close_a_copied_socket_then_wait_on_another(Harness& harness, int copied,
                                                                 int other,
                                                                 std::promise<void>& closed) {
  harness.loop.unwatch(harness.loop.watch(copied));
  Watch* watch = harness.loop.watch(other);
  closed.set_value();
  harness.note(std::string("other: ") +
               name_of(co_await harness.loop.wait_readable(*watch, Clock::now() + 100ms)));
  harness.loop.unwatch(watch);
}

// A child process that has not yet run its program holds copies of every
// descriptor, which keep a closed socket in the set: its events named a
// freed watch, or a watch that took its place.
TEST(EventLoop, EventsOfASocketClosedWhileACopyLivesOnWakeNobody) {
  int copied[2], other[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, copied), 0);
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, other), 0);
  const int copy = ::dup(copied[0]);
  Harness harness;
  std::promise<void> closed;
  harness.spawn(close_a_copied_socket_then_wait_on_another(harness, copied[0], other[0], closed));
  closed.get_future().wait();
  ASSERT_EQ(::write(copied[1], "x", 1), 1);
  EXPECT_EQ(harness.events_after(1), std::vector<std::string>{"other: timed out"});
  for (int fd : {copy, copied[1], other[1]}) ::close(fd);
}

struct NoteAtEnd {
  Harness& harness;
  ~NoteAtEnd() { harness.note("destroyed"); }
};

asio::awaitable<void> wait_for_ever(Harness& harness, int fd) {
  NoteAtEnd guard{harness};
  Watch* watch = harness.loop.watch(fd);
  harness.note("waiting");
  co_await harness.loop.wait_readable(*watch, no_deadline);
  harness.note("woken");
}

asio::awaitable<void> sleep_for_ever(Harness& harness) {
  NoteAtEnd guard{harness};
  Waiter sleep;
  co_await harness.loop.sleep_until(sleep, no_deadline);
  harness.note("woken");
}

// Frames of coroutines that still wait are destroyed when the loop ends.
TEST(EventLoop, StoppingDestroysTheCoroutinesThatStillWait) {
  int ends[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, ends), 0);
  Harness harness;
  harness.spawn(wait_for_ever(harness, ends[0]));
  harness.spawn(sleep_for_ever(harness));
  ASSERT_EQ(harness.events_after(1), std::vector<std::string>{"waiting"});
  harness.stop();
  EXPECT_EQ(harness.events_after(3),
            (std::vector<std::string>{"waiting", "destroyed", "destroyed"}));
  ::close(ends[1]);
}

}  // namespace
}  // namespace larch::http
