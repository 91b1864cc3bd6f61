#include "framework/http/descriptor_transport.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <exception>
#include <string>
#include <system_error>

namespace larch::http {
namespace {

using namespace std::chrono_literals;

// Runs the coroutine to its end on the loop its transport uses.
void run(EventLoop& loop, asio::awaitable<void> work) {
  asio::io_context context{1};
  std::exception_ptr failure;
  asio::co_spawn(context, std::move(work), [&](std::exception_ptr e) {
    failure = e;
    loop.stop();
  });
  loop.run(context);
  if (failure) std::rethrow_exception(failure);
}

Gather one_part(std::string_view text) {
  Gather parts{};
  parts[0] = asio::buffer(text.data(), text.size());
  return parts;
}

TEST(DescriptorTransport, ReadsUntilTheInputEndsAndWritesEverything) {
  EventLoop loop;
  int in[2], out[2];
  ASSERT_EQ(::pipe(in), 0);
  ASSERT_EQ(::pipe(out), 0);
  ASSERT_EQ(::write(in[1], "abc", 3), 3);
  ::close(in[1]);
  DescriptorTransport transport(loop, in[0], out[1]);
  run(loop, [&]() -> asio::awaitable<void> {
    EXPECT_TRUE(co_await transport.wait_readable(no_deadline));
    EXPECT_TRUE(transport.input_pending());
    char buffer[16];
    IoResult first = co_await transport.read_some(buffer, no_deadline);
    EXPECT_EQ(std::string(buffer, first.bytes), "abc");
    IoResult end = co_await transport.read_some(buffer, no_deadline);
    EXPECT_FALSE(end.error);
    EXPECT_EQ(end.bytes, 0u);
    Gather parts{};
    parts[0] = asio::buffer("one ", 4);
    parts[2] = asio::buffer("two", 3);
    EXPECT_TRUE(co_await transport.write_all(parts, no_deadline));
  }());
  char written[16] = {};
  EXPECT_EQ(::read(out[0], written, sizeof written), 7);
  EXPECT_EQ(std::string(written), "one two");
  ::close(out[0]);
}

TEST(DescriptorTransport, AWaitPastItsDeadlineIsATimeOut) {
  EventLoop loop;
  int in[2];
  ASSERT_EQ(::pipe(in), 0);
  DescriptorTransport transport(loop, in[0], in[0]);
  run(loop, [&]() -> asio::awaitable<void> {
    EXPECT_FALSE(co_await transport.wait_readable(Clock::now() + 20ms));
    char buffer[4];
    const IoResult result = co_await transport.read_some(buffer, Clock::now() + 20ms);
    EXPECT_EQ(result.error, asio::error::timed_out);
  }());
  ::close(in[1]);
}

TEST(DescriptorTransport, APipeWhoseReaderHasGoneFailsTheWriteNotTheProcess) {
  EventLoop loop;
  int in[2], out[2];
  ASSERT_EQ(::pipe(in), 0);
  ASSERT_EQ(::pipe(out), 0);
  ::close(out[0]);
  DescriptorTransport transport(loop, in[0], out[1]);
  run(loop, [&]() -> asio::awaitable<void> {
    EXPECT_FALSE(co_await transport.write_all(one_part("nobody reads this"), no_deadline));
  }());
  ::close(in[1]);
}

TEST(DescriptorTransport, ADescriptorTheLoopCannotWaitOnIsRefused) {
  EventLoop loop;
  char name[] = "/tmp/larch-descriptor-XXXXXX";
  const int file = ::mkstemp(name);
  ASSERT_GE(file, 0);
  ::unlink(name);
  EXPECT_THROW(DescriptorTransport(loop, file, file), std::system_error);
}

}  // namespace
}  // namespace larch::http
