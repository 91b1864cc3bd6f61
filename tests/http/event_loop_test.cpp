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

#include "tests/http/loop_harness.h"

namespace larch::http {
namespace {

using namespace std::chrono_literals;
using testing::engine_name;
using testing::Harness;
using testing::name_of;

class EventLoopTest : public ::testing::TestWithParam<Engine> {
 protected:
  Harness harness_{GetParam()};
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

TEST_P(EventLoopTest, SleepsEndInTheOrderOfTheirDeadlinesAndACancelEndsOneAtOnce) {
  Harness& harness = harness_;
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

TEST_P(EventLoopTest, AWaitOnASocketEndsWhenBytesArriveOrAtItsDeadline) {
  int ends[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, ends), 0);
  Harness& harness = harness_;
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
TEST_P(EventLoopTest, StoppingDestroysTheCoroutinesThatStillWait) {
  int ends[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, ends), 0);
  Harness& harness = harness_;
  harness.spawn(wait_for_ever(harness, ends[0]));
  harness.spawn(sleep_for_ever(harness));
  ASSERT_EQ(harness.events_after(1), std::vector<std::string>{"waiting"});
  harness.stop();
  EXPECT_EQ(harness.events_after(3),
            (std::vector<std::string>{"waiting", "destroyed", "destroyed"}));
  ::close(ends[1]);
}

INSTANTIATE_TEST_SUITE_P(Engines, EventLoopTest, testing::engines, engine_name);

}  // namespace
}  // namespace larch::http
