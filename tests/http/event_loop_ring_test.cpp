#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <future>
#include <string>
#include <vector>

#include "framework/http/event_loop.h"
#include "framework/http/ring.h"
#include "tests/http/loop_harness.h"

namespace larch::http {
namespace {

using namespace std::chrono_literals;
using testing::Harness;

bool ring_works_here() { return Ring::open() != nullptr; }

std::string pattern(std::size_t size, std::size_t seed) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + (i * 7 + seed) % 26);
  return bytes;
}

// Closes the socket when the coroutine ends, also when the loop's stop
// destroys it.
struct Closing {
  EventLoop& loop;
  RingSocket* socket;
  ~Closing() { loop.ring_close(socket); }
};

// Reads everything until the peer's end, `step` bytes at most at a time.
asio::awaitable<void> read_all(Harness& harness, int fd, std::size_t step,
                               std::promise<std::string>& done) {
  EventLoop& loop = harness.loop;
  Closing closing{loop, loop.ring_socket(fd)};
  RingSocket& socket = *closing.socket;
  std::string got;
  std::vector<char> into(step);
  while (true) {
    const std::size_t n = loop.take_received(socket, into);
    got.append(into.data(), n);
    if (n > 0) continue;
    if (socket.read_ended) break;
    co_await loop.wait_received(socket, no_deadline);
  }
  done.set_value(socket.read_error == 0 ? got : "error " + std::to_string(socket.read_error));
}

// Keeps receiving and never reads.
asio::awaitable<void> hold_everything(Harness& harness, int fd) {
  EventLoop& loop = harness.loop;
  Closing closing{loop, loop.ring_socket(fd)};
  while (true) co_await loop.wait_received(*closing.socket, no_deadline);
}

// Sends `bytes` whole, noting how that ended.
asio::awaitable<void> send_all(Harness& harness, int fd, const std::string& bytes) {
  EventLoop& loop = harness.loop;
  Closing closing{loop, loop.ring_socket(fd)};
  RingSocket& socket = *closing.socket;
  std::size_t at = 0;
  while (at < bytes.size()) {
    iovec piece{const_cast<char*>(bytes.data() + at), bytes.size() - at};
    msghdr message{};
    message.msg_iov = &piece;
    message.msg_iovlen = 1;
    loop.ring_send(socket, message);
    co_await loop.wait_sent(socket, no_deadline);
    if (socket.sent <= 0) break;
    at += static_cast<std::size_t>(socket.sent);
  }
  harness.note(at == bytes.size() ? "sent" : "send ended");
}

struct SocketPair {
  int ours = -1;
  int theirs = -1;
  SocketPair() {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, ends) != 0) throw std::exception();
    ours = ends[0];
    theirs = ends[1];
  }
  ~SocketPair() { ::close(theirs); }
};

TEST(EventLoopRing, TheBestEngineIsTheRingWhereverItOpens) {
  const struct {
    Engine engine;
    bool ring;
  } cases[] = {{Engine::best, ring_works_here()}, {Engine::epoll, false}};
  for (const auto& c : cases) {
    Harness harness(c.engine);
    std::promise<bool> has_ring;
    harness.loop.post([&] { has_ring.set_value(harness.loop.has_ring()); });
    EXPECT_EQ(has_ring.get_future().get(), c.ring) << testing::engine_name({c.engine, 0});
  }
}

TEST(EventLoopRing, BytesComeOutWholeAndInOrderAcrossBuffersAndThenTheEnd) {
  if (!ring_works_here()) GTEST_SKIP() << "io_uring cannot be used here";
  // Past the buffers one socket may hold unread, in reads of odd sizes.
  const std::string sent = pattern(100000, 3);
  for (const std::size_t step : {std::size_t{1000}, std::size_t{65536}}) {
    SCOPED_TRACE(step);
    SocketPair pair;
    Harness harness;
    std::promise<std::string> done;
    harness.spawn(read_all(harness, pair.ours, step, done));
    for (std::size_t at = 0; at < sent.size();) {
      const ssize_t n = ::write(pair.theirs, sent.data() + at, sent.size() - at);
      if (n > 0) at += static_cast<std::size_t>(n);
      std::this_thread::sleep_for(1ms);
    }
    ::shutdown(pair.theirs, SHUT_WR);
    auto result = done.get_future();
    ASSERT_EQ(result.wait_for(5s), std::future_status::ready);
    const std::string got = result.get();
    EXPECT_EQ(got.size(), sent.size());
    EXPECT_TRUE(got == sent) << "the bytes differ";
  }
}

// Sockets that hold buffers and read none use up the ring's; the next one
// is read directly once it is ready.
TEST(EventLoopRing, WithEveryBufferHeldASocketIsStillRead) {
  if (!ring_works_here()) GTEST_SKIP() << "io_uring cannot be used here";
  Harness harness;
  std::vector<SocketPair> holders(64);
  const std::string flood = pattern(64 * 1024, 1);
  for (SocketPair& holder : holders) {
    harness.spawn(hold_everything(harness, holder.ours));
    ASSERT_EQ(::write(holder.theirs, flood.data(), flood.size()),
              static_cast<ssize_t>(flood.size()));
  }
  std::this_thread::sleep_for(100ms);
  SocketPair pair;
  std::promise<std::string> done;
  harness.spawn(read_all(harness, pair.ours, 1000, done));
  const std::string sent = pattern(20000, 5);
  ASSERT_EQ(::write(pair.theirs, sent.data(), sent.size()), static_cast<ssize_t>(sent.size()));
  ::shutdown(pair.theirs, SHUT_WR);
  auto result = done.get_future();
  ASSERT_EQ(result.wait_for(5s), std::future_status::ready);
  EXPECT_TRUE(result.get() == sent);
}

// The kernel reads a send's bytes from the frame of its coroutine: the send
// ends before the loop's stop destroys the frame.
TEST(EventLoopRing, StoppingEndsTheSendsThatWaitForTheirPeer) {
  if (!ring_works_here()) GTEST_SKIP() << "io_uring cannot be used here";
  SocketPair pair;
  Harness harness;
  const std::string bytes = pattern(16 * 1024 * 1024, 2);
  harness.spawn(send_all(harness, pair.ours, bytes));
  std::this_thread::sleep_for(100ms);
  harness.stop();
  EXPECT_EQ(harness.events_after(1), std::vector<std::string>{"send ended"});
  std::string got;
  char chunk[65536];
  for (ssize_t n; (n = ::read(pair.theirs, chunk, sizeof chunk)) > 0;) got.append(chunk, n);
  EXPECT_LT(got.size(), bytes.size());
  EXPECT_TRUE(bytes.starts_with(got)) << "bytes that were never sent arrived";
}

}  // namespace
}  // namespace larch::http
