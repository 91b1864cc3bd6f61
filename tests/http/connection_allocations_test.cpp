#include "framework/http/connection.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <new>
#include <string_view>

#include "tests/http/loopback.h"
#include "tests/support/counting_allocator.h"

namespace larch::http {
namespace {

using larch::testing::process_allocations;
using testing::Answer;
using testing::Client;
using testing::TestServer;

asio::awaitable<void> hello_handler(ResponseWriter& writer, Request& request) {
  writer.header().set("Content-Type", "text/plain");
  writer.write(request.path == "/hello" ? "Hello, world" : "?");
  co_return;
}

TEST(ConnectionAllocations, NonePerRequestOnTheKeepAlivePathAfterWarmUp) {
  ServerOptions options;
  options.threads = 1;
  TestServer server(hello_handler, options);
  Client client(server.port());
  static constexpr std::string_view request =
      "GET /hello HTTP/1.1\r\nHost: localhost\r\nUser-Agent: test-client/1.0\r\n"
      "Accept: */*\r\nAccept-Encoding: gzip, deflate\r\nConnection: keep-alive\r\n\r\n";
  ASSERT_TRUE(client.send(request));
  const Answer first = client.read_answer();
  ASSERT_EQ(first.body, "Hello, world");
  const std::size_t answer_size = first.head.size() + 2 + first.body.size();

  // Raw calls only, so that this thread allocates nothing while counting.
  const auto exchange = [&](int times) {
    static char buffer[4096];
    for (int i = 0; i < times; ++i) {
      if (::send(client.fd(), request.data(), request.size(), 0) !=
          static_cast<ssize_t>(request.size())) {
        return false;
      }
      std::size_t got = 0;
      while (got < answer_size) {
        const ssize_t n = ::recv(client.fd(), buffer, sizeof buffer, 0);
        if (n <= 0) return false;
        got += static_cast<std::size_t>(n);
      }
      if (got != answer_size) return false;
    }
    return true;
  };
  ASSERT_TRUE(exchange(200));
  const std::size_t before_probe = process_allocations();
  ::operator delete(::operator new(16));  // a call, which no compiler elides
  ASSERT_GT(process_allocations(), before_probe) << "the allocation counter does not count";
  const std::size_t before = process_allocations();
  ASSERT_TRUE(exchange(2000));
  EXPECT_EQ(process_allocations() - before, 0u) << "allocations in 2000 requests";
}

}  // namespace
}  // namespace larch::http
