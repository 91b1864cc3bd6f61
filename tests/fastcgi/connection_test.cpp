/*
 * Runs serve_connection on a loopback server and talks FastCGI to it as a web server would. The
 * client sends raw records built by the fcgi_ helpers, the connection turns them into an
 * http::Request for test_handler, and the answer comes back as records under the same request id.
 * Tests check the answers, the server's error log and whether the connection stays open. They
 * cover one request at a time, several interleaved on one connection, aborts, malformed input,
 * limits and the draining of a stopping server.
 */
#include "framework/fastcgi/connection.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <charconv>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>

#include "framework/fastcgi/limits.h"
#include "tests/http/loopback.h"
#include "tests/support/fastcgi_client.h"

namespace larch::fastcgi {
namespace {

using namespace std::chrono_literals;
using larch::testing::FcgiAnswer;
using larch::testing::FcgiClient;
using larch::testing::fcgi_begin;
using larch::testing::fcgi_pair;
using larch::testing::fcgi_params;
using larch::testing::fcgi_record;
using larch::testing::fcgi_request;
using larch::testing::fcgi_stream;
using larch::testing::nginx_params;
namespace fcgi = larch::testing::fcgi;

// Collects the whole body by reading until a read returns 0. If the body has not arrived yet the
// coroutine waits, and the tests use that to hold a request open.
asio::awaitable<std::string> read_body(http::Request& request) {
  std::string body;
  char buffer[1000];
  while (std::size_t n = co_await request.body->read(buffer)) body.append(buffer, n);
  co_return body;
}

// One handler for every test: the path says what it does.
asio::awaitable<void> test_handler(http::ResponseWriter& writer, http::Request& request) {
  const std::string_view path = request.path;
  if (path.starts_with("/size/")) {
    std::size_t size = 0;
    // Skips the six characters of "/size/", so "/size/5" gives a body of five bytes. Without
    // digits size stays 0.
    std::from_chars(path.data() + 6, path.data() + path.size(), size);
    writer.write(std::string(size, 'x'));
  } else if (path == "/echo") {
    const std::string body = co_await read_body(request);
    writer.header().set("Content-Type", "text/plain");
    writer.write(body);
  } else if (path == "/describe") {
    std::string text = std::string(request.method) + " " + request.path + " " +
                       std::string(request.raw_query) + " " + std::string(request.host) + " " +
                       request.remote_addr + " " + std::to_string(request.content_length);
    // Lists the fields as the handler sees them, so a test can check how parameters were turned
    // into header names.
    for (const http::Header::Field& field : request.header) {
      text += "\n" + field.name + ": " + field.value;
    }
    writer.write(text);
  } else if (path == "/flush") {
    writer.header().set("Content-Type", "text/plain");
    writer.write("first ");
    // Sends the head and the first part before the whole body is known, so the answer can have no
    // Content-Length.
    co_await writer.flush();
    writer.write("second");
  } else if (path == "/slow") {
    // A timer on the connection's executor suspends only this coroutine; a sleeping thread would
    // hold up other work on it.
    asio::steady_timer timer(co_await asio::this_coro::executor, 1s);
    co_await timer.async_wait(asio::use_awaitable);
    writer.write("slow");
  } else if (path == "/panic") {
    // Small enough to be still buffered when the exception leaves the handler, so the client must
    // see none of it.
    writer.write("never sent");
    throw std::runtime_error("boom");
  }
}

class FastcgiConnection : public ::testing::Test {
 protected:
  FcgiClient connect() { return FcgiClient::tcp(server_.port()); }

  // The HTTP test server runs with serve_connection in place of its own protocol, so accepting,
  // logging and draining are the HTTP server's.
  http::testing::TestServer server_{test_handler, serve_connection};
};

TEST_F(FastcgiConnection, AnswersWithStatusFieldsBodyAndEndRequest) {
  FcgiClient client = connect();
  ASSERT_TRUE(client.send(fcgi_request(1, nginx_params("GET", "/size/5"))));
  const FcgiAnswer answer = client.answer(1);
  ASSERT_TRUE(answer.ended);
  // The type was not set by the handler, so it is filled in, and the short body gets its length.
  EXPECT_EQ(answer.out,
            "Status: 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 5\r\n"
            "\r\nxxxxx");
  EXPECT_EQ(answer.protocol_status, 0);
  EXPECT_EQ(answer.app_status, 0u);
  // Head and body of a small answer share one record.
  EXPECT_EQ(answer.stdout_records, 1u);
}

TEST_F(FastcgiConnection, HandsTheHandlerTheRequestOfTheParameters) {
  FcgiClient client = connect();
  // The length is passed both as HTTP_CONTENT_LENGTH and as the last argument, yet the handler
  // must see a single Content-Length field. HTTP_X_Y arrives as X-Y.
  ASSERT_TRUE(client.send(fcgi_request(
      3, nginx_params("POST", "/describe?a=b", {{"HTTP_CONTENT_LENGTH", "4"}, {"HTTP_X_Y", "z"}},
                      "4"),
      "body")));
  EXPECT_EQ(client.answer(3).body(),
            "POST /describe a=b localhost 127.0.0.1:41000 4\nContent-Length: 4\nX-Y: z");
}

TEST_F(FastcgiConnection, KeepConnServesRequestOneAfterAnother) {
  FcgiClient client = connect();
  for (std::uint16_t id = 1; id <= 3; ++id) {
    // Request id 1 is used again each time, which is allowed once its END_REQUEST has been sent;
    // the size tells the answers apart.
    ASSERT_TRUE(client.send(fcgi_request(1, nginx_params("GET", "/size/" + std::to_string(id)))));
    EXPECT_EQ(client.answer(1).body(), std::string(id, 'x'));
  }
  // The client never asked for a close, so the connection must still be open after the third
  // answer.
  EXPECT_FALSE(client.closed_within(100ms));
}

TEST_F(FastcgiConnection, WithoutKeepConnTheConnectionEndsAfterTheAnswer) {
  // Also when the handler left the body unread: the rest is taken first.
  const struct {
    std::string path;
    std::string body;
  } cases[] = {{"/size/2", ""}, {"/size/2", std::string(300'000, 'b')}};
  for (const auto& c : cases) {
    FcgiClient client = connect();
    // The last argument leaves out the keep-connection flag. Closing a TCP socket with unread
    // input can reset it and lose the answer, so the 300,000 bytes the handler ignored have to be
    // taken in first.
    ASSERT_TRUE(client.send(fcgi_request(1, nginx_params("POST", c.path), c.body, false)));
    const FcgiAnswer answer = client.answer(1);
    EXPECT_TRUE(answer.ended);
    EXPECT_EQ(answer.body(), "xx");
    EXPECT_TRUE(client.closed_within(2s));
  }
}

TEST_F(FastcgiConnection, MultiplexedRequestsAreAnsweredUnderTheirOwnIds) {
  FcgiClient client = connect();
  // Request 7 waits for its body, which comes only after request 9 is answered.
  ASSERT_TRUE(client.send(fcgi_begin(7) +
                          fcgi_stream(fcgi::params, 7, fcgi_params(nginx_params("POST", "/echo"))) +
                          fcgi_record(fcgi::stdin_stream, 7, "part one, ")));
  // Sent while request 7 is still open, so it can be answered only if a waiting handler does not
  // block the connection.
  ASSERT_TRUE(client.send(fcgi_request(9, nginx_params("GET", "/size/3"))));
  const FcgiAnswer second = client.answer(9);
  EXPECT_EQ(second.body(), "xxx");
  // Adds the rest of the body and ends the stream, which lets the handler of request 7 finish its
  // read.
  ASSERT_TRUE(client.send(fcgi_stream(fcgi::stdin_stream, 7, "part two")));
  const FcgiAnswer first = client.answer(7);
  EXPECT_EQ(first.body(), "part one, part two");
  // Answers come in the order they are finished, not in the order the requests began.
  EXPECT_EQ(client.end_order(), (std::vector<std::uint16_t>{9, 7}));
}

TEST_F(FastcgiConnection, LargeBodiesStreamBothWays) {
  std::string body;
  // Counting numbers make each part of the body different, so lost, repeated or swapped records
  // would show; a single repeated letter would hide them.
  for (int i = 0; body.size() < 1'000'000; ++i) body += std::to_string(i) + ",";
  FcgiClient client = connect();
  ASSERT_TRUE(client.send(fcgi_begin(2) +
                          fcgi_stream(fcgi::params, 2, fcgi_params(nginx_params("PUT", "/echo"))) +
                          fcgi_stream(fcgi::stdin_stream, 2, body, 8000)));
  const FcgiAnswer answer = client.answer(2);
  EXPECT_EQ(answer.body(), body);
  // The length is left out for a large body, and END_REQUEST marks its end instead.
  EXPECT_EQ(answer.field("Content-Length"), std::nullopt);
  // A record holds at most 65535 bytes, as its length field has 16 bits. A body just over
  // 1,000,000 bytes therefore needs at least 15 of them.
  EXPECT_GE(answer.stdout_records, body.size() / 65535);
}

TEST_F(FastcgiConnection, FlushedAnswersAndHeadRequests) {
  FcgiClient client = connect();
  ASSERT_TRUE(client.send(fcgi_request(1, nginx_params("GET", "/flush"))));
  const FcgiAnswer flushed = client.answer(1);
  EXPECT_EQ(flushed.out, "Status: 200 OK\r\nContent-Type: text/plain\r\n\r\nfirst second");
  // The flush sends the head with "first " in one record, and "second" follows in another.
  EXPECT_EQ(flushed.stdout_records, 2u);

  // The length of the GET answer is given, 4, but the four bytes themselves must not follow.
  ASSERT_TRUE(client.send(fcgi_request(1, nginx_params("HEAD", "/size/4"))));
  EXPECT_EQ(client.answer(1).out,
            "Status: 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 4\r\n"
            "\r\n");
}

TEST_F(FastcgiConnection, GetValuesTellsTheLimits) {
  FcgiClient client = connect();
  // Asks for one name that does not exist and for one name twice. The unknown name is left out of
  // the answer. Request id 0 marks a record about the connection itself.
  ASSERT_TRUE(client.send(fcgi_record(
      fcgi::get_values, 0,
      fcgi_pair("FCGI_MAX_CONNS", "") + fcgi_pair("FCGI_MAX_REQS", "") +
          fcgi_pair("FCGI_MPXS_CONNS", "") + fcgi_pair("FCGI_UNHEARD_OF", "") +
          fcgi_pair("FCGI_MPXS_CONNS", ""))));
  const std::optional<larch::testing::FcgiRecord> result = client.other_record();
  ASSERT_TRUE(result);
  EXPECT_EQ(result->type, fcgi::get_values_result);
  EXPECT_EQ(result->id, 0);
  // The connection limit told to the client is the process's own limit on open files, so the
  // expected value is read at run time.
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  EXPECT_EQ(larch::testing::fcgi_short_pairs(result->content),
            (std::map<std::string, std::string>{
                {"FCGI_MAX_CONNS", std::to_string(files.rlim_cur)},
                {"FCGI_MAX_REQS", std::to_string(limits::max_requests_per_connection)},
                {"FCGI_MPXS_CONNS", "1"}}));
}

TEST_F(FastcgiConnection, AbortEndsARequestWhereverItIs) {
  // The same connection goes through an abort before the handler starts and one while it waits,
  // then serves a normal request to show that neither left anything behind.
  FcgiClient client = connect();
  // Before its parameters are complete: the handler never runs.
  ASSERT_TRUE(client.send(fcgi_begin(4) + fcgi_record(fcgi::params, 4, fcgi_pair("A", "b")) +
                          fcgi_record(fcgi::abort_request, 4, "")));
  const FcgiAnswer early = client.answer(4);
  // An aborted request is still closed with END_REQUEST; without it the web server could not use
  // the id again.
  EXPECT_TRUE(early.ended);
  EXPECT_EQ(early.out, "");
  // While the handler waits for the body: its answer is not sent.
  ASSERT_TRUE(client.send(fcgi_begin(5) +
                          fcgi_stream(fcgi::params, 5, fcgi_params(nginx_params("POST", "/echo"))) +
                          fcgi_record(fcgi::stdin_stream, 5, "some")));
  // Sent separately from the request, while the handler is still waiting for the end of its body.
  ASSERT_TRUE(client.send(fcgi_record(fcgi::abort_request, 5, "")));
  const FcgiAnswer late = client.answer(5);
  EXPECT_TRUE(late.ended);
  EXPECT_EQ(late.out, "");
  // The connection goes on.
  ASSERT_TRUE(client.send(fcgi_request(6, nginx_params("GET", "/size/1"))));
  EXPECT_EQ(client.answer(6).body(), "x");
}

TEST_F(FastcgiConnection, UnknownTypesAndRolesAreAnsweredAndTheConnectionGoesOn) {
  FcgiClient client = connect();
  // Type 42 does not exist, and END_REQUEST is a type that only the application sends. Both are
  // answered as unknown.
  ASSERT_TRUE(client.send(fcgi_record(42, 0, "??") + fcgi_record(fcgi::end_request, 3, "")));
  for (const std::uint8_t type : {42, 3}) {
    const std::optional<larch::testing::FcgiRecord> answer = client.other_record();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->type, fcgi::unknown_type);
    // The content is eight bytes: the type that was not understood, then seven reserved zero
    // bytes.
    EXPECT_EQ(answer->content, std::string(1, static_cast<char>(type)) + std::string(7, '\0'));
  }
  ASSERT_TRUE(client.send(fcgi_begin(8, true, 2)));  // an authorizer
  const FcgiAnswer refused = client.answer(8);
  EXPECT_TRUE(refused.ended);
  // FastCGI's protocol status 3 says unknown role.
  EXPECT_EQ(refused.protocol_status, 3);
  // A refused request leaves its id free, so 8 can be used at once for a responder.
  ASSERT_TRUE(client.send(fcgi_request(8, nginx_params("GET", "/size/1"))));
  EXPECT_EQ(client.answer(8).body(), "x");
}

TEST_F(FastcgiConnection, ParametersWithoutARequestGetTheHttpServersRefusal) {
  FcgiClient client = connect();
  // REQUEST_METHOD is missing. The stream itself is well formed, so this request is answered with
  // 400 and the connection is not closed for it.
  ASSERT_TRUE(client.send(fcgi_request(1, {{"REQUEST_URI", "/"}})));
  EXPECT_EQ(client.answer(1).out,
            "Status: 400 Bad Request\r\nContent-Type: text/plain; charset=utf-8\r\n"
            "Content-Length: 39\r\n\r\n400 Bad Request: missing REQUEST_METHOD");
}

TEST_F(FastcgiConnection, AHandlerFailureEndsItsRequestOnly) {
  FcgiClient client = connect();
  ASSERT_TRUE(client.send(fcgi_request(1, nginx_params("GET", "/panic"))));
  const FcgiAnswer failed = client.answer(1);
  EXPECT_TRUE(failed.ended);
  // The buffered body is dropped and no error status takes its place; the client sees only an
  // empty, ended request.
  EXPECT_EQ(failed.out, "");
  // The logged address is the one from the request's parameters, not that of the loopback socket.
  EXPECT_TRUE(server_.wait_for_error("http: panic serving 127.0.0.1:41000: boom"));
  ASSERT_TRUE(client.send(fcgi_request(2, nginx_params("GET", "/size/1"))));
  EXPECT_EQ(client.answer(2).body(), "x");
}

TEST_F(FastcgiConnection, AMalformedStreamClosesItsConnectionWithALogLine) {
  const std::string params = fcgi_params(nginx_params("GET", "/size/1"));
  // In each case the record stream itself can no longer be relied on, so the whole connection is
  // closed, not just one request. The short BEGIN_REQUEST passes its length of 3 because its first
  // byte is zero. In the cut case the last byte of the parameters is missing, so the final pair
  // claims more than is there. In the oversized case the value alone fills max_params_bytes, and
  // its name and lengths push the stream over.
  const struct {
    const char* name;
    std::string bytes;
    std::string logged;
  } cases[] = {
      {"another version", fcgi_record(fcgi::begin_request, 1, std::string(8, '\0'), 0, 2),
       "fastcgi: unsupported FastCGI version from 127.0.0.1:"},
      {"a short BEGIN_REQUEST", fcgi_record(fcgi::begin_request, 1, std::string("\x00\x01\x01", 3)),
       "fastcgi: malformed BEGIN_REQUEST record"},
      {"BEGIN_REQUEST twice", fcgi_begin(1) + fcgi_begin(1),
       "fastcgi: BEGIN_REQUEST for request 1, which is in progress"},
      {"pairs that run past their stream",
       fcgi_begin(1) + fcgi_stream(fcgi::params, 1, params.substr(0, params.size() - 1)),
       "fastcgi: malformed PARAMS of request 1"},
      {"an oversized PARAMS stream",
       fcgi_begin(1) + fcgi_stream(fcgi::params, 1,
                                   fcgi_pair("HTTP_X", std::string(limits::max_params_bytes, 'x'))),
       "fastcgi: PARAMS of request 1 over max_params_bytes (1052672 bytes)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs a connection of its own, since the server closes it.
    FcgiClient client = connect();
    ASSERT_TRUE(client.send(c.bytes));
    EXPECT_TRUE(client.closed_within(2s));
    EXPECT_TRUE(server_.wait_for_error(c.logged));
  }
  // The server itself has to go on accepting after all these closed connections.
  FcgiClient next = connect();
  ASSERT_TRUE(next.send(fcgi_request(1, nginx_params("GET", "/size/1"))));
  EXPECT_EQ(next.answer(1).body(), "x");
}

TEST_F(FastcgiConnection, RequestsBeyondTheLimitAreRefusedAsOverloaded) {
  FcgiClient client = connect();
  std::string begins;
  // One more than the limit. The requests have no parameters yet, so they stay open and all count
  // at the same time.
  for (std::uint16_t id = 1; id <= limits::max_requests_per_connection + 1; ++id) {
    begins += fcgi_begin(id);
  }
  ASSERT_TRUE(client.send(begins));
  const std::uint16_t over = limits::max_requests_per_connection + 1;
  const FcgiAnswer refused = client.answer(over);
  EXPECT_TRUE(refused.ended);
  // FastCGI's protocol status 2 says overloaded: only the request over the limit is refused.
  EXPECT_EQ(refused.protocol_status, 2);
  EXPECT_TRUE(server_.wait_for_error("max_requests_per_connection (100)"));
  // The requests in progress are served once their parameters come.
  ASSERT_TRUE(client.send(fcgi_stream(fcgi::params, 1, fcgi_params(nginx_params("GET", "/size/2"))) +
                          fcgi_stream(fcgi::stdin_stream, 1, "")));
  EXPECT_EQ(client.answer(1).body(), "xx");
}

TEST_F(FastcgiConnection, ADrainClosesIdleConnectionsAtOnceAndBusyOnesAfterTheirAnswers) {
  // Has been answered and stays open under keep-connection, so it is idle when the drain begins.
  FcgiClient idle = connect();
  ASSERT_TRUE(idle.send(fcgi_request(1, nginx_params("GET", "/size/1"))));
  ASSERT_EQ(idle.answer(1).body(), "x");
  FcgiClient busy = connect();
  // Keeps its handler busy for a second, long enough for the drain to find it at work.
  ASSERT_TRUE(busy.send(fcgi_request(1, nginx_params("GET", "/slow"))));
  http::Server& server = server_.server();
  // Both accepted: a connection still in the backlog is refused by the drain.
  const auto until = std::chrono::steady_clock::now() + 3s;
  // Bounded by a deadline, so a connection that is never accepted fails the assertion below
  // instead of hanging the test.
  while (server.open_connections() < 2 && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(2ms);
  }
  ASSERT_EQ(server.open_connections(), 2u);
  server.stop_accepting();
  // The drain waits for busy connections, so it runs on another thread while this one watches the
  // clients.
  std::future<std::size_t> left = std::async(std::launch::async, [&server] {
    return server.drain(http::Clock::now() + 5s);
  });
  // Well before the slow answer is done.
  EXPECT_TRUE(idle.closed_within(500ms));
  // The slow answer still arrives whole, and only then is its connection closed.
  EXPECT_EQ(busy.answer(1).body(), "slow");
  EXPECT_TRUE(busy.closed_within(1s));
  // No connection was left when the drain returned, so it ended before its limit of five seconds
  // forced anything.
  EXPECT_EQ(left.get(), 0u);
}

}  // namespace
}  // namespace larch::fastcgi
