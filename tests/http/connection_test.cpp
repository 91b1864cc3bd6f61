#include "framework/http/connection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <charconv>
#include <stdexcept>
#include <string>

#include "tests/http/loopback.h"

namespace larch::http {
namespace {

using namespace std::chrono_literals;
using testing::Answer;
using testing::Client;
using testing::TestServer;

std::atomic<int> handler_calls{0};

std::size_t number_after(std::string_view path, std::string_view prefix) {
  std::size_t value = 0;
  path.remove_prefix(prefix.size());
  std::from_chars(path.data(), path.data() + path.size(), value);
  return value;
}

asio::awaitable<std::string> read_body(Request& request) {
  std::string body;
  char buffer[1000];
  while (std::size_t n = co_await request.body->read(buffer)) body.append(buffer, n);
  co_return body;
}

// One handler for every test: the path says what it does.
asio::awaitable<void> test_handler(ResponseWriter& writer, Request& request) {
  ++handler_calls;
  const std::string_view path = request.path;
  if (path.starts_with("/size/")) {
    writer.write(std::string(number_after(path, "/size/"), 'x'));
  } else if (path == "/echo") {
    const std::string body = co_await read_body(request);
    writer.header().set("Content-Type", "text/plain");
    writer.write(body);
  } else if (path == "/describe") {
    writer.write(std::string(request.method) + " " + request.path + " " +
                 std::string(request.raw_query) + " " + std::string(request.host) + " " +
                 std::to_string(request.content_length));
  } else if (path.starts_with("/declared/")) {
    writer.header().set("Content-Length", "5");
    writer.write(std::string(number_after(path, "/declared/"), 'y'));
  } else if (path == "/flush") {
    writer.write("first ");
    co_await writer.flush();
    EXPECT_TRUE(writer.header_sent());
    writer.write("second");
  } else if (path == "/twice") {
    writer.write_header(201);
    writer.write_header(500);
  } else if (path == "/no-content") {
    writer.write_header(204);
    writer.write("dropped");
  } else if (path == "/panic") {
    throw std::runtime_error("boom");
  } else if (path == "/close") {
    writer.header().set("Connection", "close");
    writer.write("bye");
  }
  co_return;
}

class ConnectionTest : public ::testing::Test {
 protected:
  TestServer server_{test_handler};
};

std::string get(std::string_view path, std::string_view extra = "") {
  return "GET " + std::string(path) + " HTTP/1.1\r\nHost: test\r\n" + std::string(extra) + "\r\n";
}

TEST_F(ConnectionTest, AnswersPipelinedRequestsInOrderOnOneConnection) {
  Client client(server_.port());
  ASSERT_TRUE(client.send(get("/size/3") + get("/describe?q=1") + get("/size/0")));
  const Answer first = client.read_answer();
  const Answer second = client.read_answer();
  const Answer third = client.read_answer();
  EXPECT_EQ(first.body, "xxx");
  EXPECT_EQ(second.body, "GET /describe q=1 test -1");
  EXPECT_EQ(third.body, "");
  EXPECT_EQ(third.field("Content-Length"), "0");
  // Still open for a fourth.
  ASSERT_TRUE(client.send(get("/size/1")));
  EXPECT_EQ(client.read_answer().body, "x");
}

TEST_F(ConnectionTest, FramesAnswersOnTheWire) {
  const struct {
    std::string request;
    bool head;
    std::string content_length;
    std::string transfer_encoding;
    std::size_t body_size;
    bool closes;
  } cases[] = {
      {get("/size/0"), false, "0", "<none>", 0, false},
      {get("/size/2048"), false, "2048", "<none>", 2048, false},
      {get("/size/2049"), false, "<none>", "chunked", 2049, false},
      {get("/size/100000"), false, "<none>", "chunked", 100000, false},
      // More than the socket takes at once: written in parts as the peer reads.
      {get("/size/8000000"), false, "<none>", "chunked", 8000000, false},
      {"HEAD /size/19 HTTP/1.1\r\nHost: t\r\n\r\n", true, "19", "<none>", 0, false},
      {"HEAD /size/5000 HTTP/1.1\r\nHost: t\r\n\r\n", true, "<none>", "chunked", 0, false},
      {"GET /size/10 HTTP/1.0\r\n\r\n", false, "10", "<none>", 10, true},
      {"GET /size/10 HTTP/1.0\r\nConnection: keep-alive\r\n\r\n", false, "10", "<none>", 10, false},
      {"GET /size/3000 HTTP/1.0\r\nConnection: keep-alive\r\n\r\n", false, "<none>", "<none>", 3000,
       true},
      {get("/declared/5"), false, "5", "<none>", 5, false},
      {get("/declared/9"), false, "5", "<none>", 5, false},  // never more than declared
      {get("/declared/2"), false, "5", "<none>", 2, true},   // short: the connection ends
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    Client client(server_.port());
    ASSERT_TRUE(client.send(c.request));
    const Answer answer = client.read_answer(c.head);
    ASSERT_EQ(answer.status, 200);
    EXPECT_EQ(answer.field("Content-Length"), c.content_length);
    EXPECT_EQ(answer.field("Transfer-Encoding"), c.transfer_encoding);
    EXPECT_NE(answer.field("Date"), "<none>");
    EXPECT_EQ(answer.body.size(), c.body_size);
    if (c.body_size > 0 || c.head) {
      EXPECT_EQ(answer.field("Content-Type"), "text/plain; charset=utf-8");
    }
    if (c.closes) {
      EXPECT_TRUE(client.closed_within(2s));
    } else {
      ASSERT_TRUE(client.send(get("/size/1")));
      EXPECT_EQ(client.read_answer().body, "x");
    }
  }
}

TEST_F(ConnectionTest, HeadGetsTheFieldsOfGetWithoutTheBody) {
  for (const char* path : {"/nothing", "/size/19", "/size/5000", "/declared/5", "/no-content"}) {
    SCOPED_TRACE(path);
    Client client(server_.port());
    ASSERT_TRUE(client.send(get(path) + "HEAD " + std::string(path) +
                            " HTTP/1.1\r\nHost: t\r\n\r\n" + get("/size/1")));
    Answer get_answer = client.read_answer();
    Answer head_answer = client.read_answer(true);
    get_answer.fields.erase("Date");
    head_answer.fields.erase("Date");
    EXPECT_EQ(head_answer.fields, get_answer.fields);
    // Nothing of a body came after the HEAD answer.
    EXPECT_EQ(client.read_answer().body, "x");
  }
}

TEST_F(ConnectionTest, NothingWrittenIsAnEmpty200) {
  Client client(server_.port());
  ASSERT_TRUE(client.send(get("/nothing")));
  const Answer answer = client.read_answer();
  EXPECT_EQ(answer.head.substr(0, answer.head.find("\r\n")), "HTTP/1.1 200 OK");
  EXPECT_EQ(answer.field("Content-Length"), "0");
  EXPECT_EQ(answer.field("Content-Type"), "<none>");
  EXPECT_EQ(answer.body, "");
}

TEST_F(ConnectionTest, OptionsStarIsAnsweredWithoutTheHandler) {
  const int calls = handler_calls;
  Client client(server_.port());
  ASSERT_TRUE(client.send("OPTIONS * HTTP/1.1\r\nHost: t\r\n\r\n" + get("/size/0")));
  const Answer answer = client.read_answer();
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.field("Content-Length"), "0");
  client.read_answer();
  EXPECT_EQ(handler_calls - calls, 1);
}

TEST_F(ConnectionTest, StatusWritesAndBodilessStatuses) {
  Client client(server_.port());
  ASSERT_TRUE(client.send(get("/twice") + get("/no-content")));
  EXPECT_EQ(client.read_answer().status, 201);
  const Answer no_content = client.read_answer();
  EXPECT_EQ(no_content.status, 204);
  EXPECT_EQ(no_content.field("Content-Length"), "<none>");
  EXPECT_TRUE(server_.wait_for_error("http: superfluous response.WriteHeader call"));
  // The dropped body did not end up in the stream.
  ASSERT_TRUE(client.send(get("/size/2")));
  EXPECT_EQ(client.read_answer().body, "xx");
}

TEST_F(ConnectionTest, FlushSendsTheHeadAndChunksEarly) {
  Client client(server_.port());
  ASSERT_TRUE(client.send(get("/flush")));
  const Answer answer = client.read_answer();
  EXPECT_EQ(answer.field("Transfer-Encoding"), "chunked");
  EXPECT_EQ(answer.body, "first second");
}

TEST_F(ConnectionTest, ConnectionCloseIsHonouredBothWays) {
  {
    Client client(server_.port());
    ASSERT_TRUE(client.send(get("/size/1", "Connection: close\r\n")));
    EXPECT_EQ(client.read_answer().field("Connection"), "close");
    EXPECT_TRUE(client.closed_within(2s));
  }
  {
    Client client(server_.port());
    ASSERT_TRUE(client.send(get("/close")));
    const Answer answer = client.read_answer();
    EXPECT_EQ(answer.body, "bye");
    EXPECT_TRUE(client.closed_within(2s));
  }
  {
    // A request sent behind the last one is never answered, and does not
    // cost the peer the answer it is owed.
    Client client(server_.port());
    const int calls_before = handler_calls;
    ASSERT_TRUE(client.send(get("/size/3000", "Connection: close\r\n") + get("/size/2")));
    const Answer answer = client.read_answer();
    EXPECT_EQ(answer.body, std::string(3000, 'x'));
    EXPECT_TRUE(client.closed_within(2s));
    EXPECT_EQ(handler_calls - calls_before, 1);
  }
}

TEST_F(ConnectionTest, RefusesMalformedHeadsAndCloses) {
  const struct {
    std::string request;
    std::string status_line;
    std::string body_start;
  } cases[] = {
      {"GET / HTTP/1.1\r\n\r\n", "HTTP/1.1 400 Bad Request", "400 Bad Request"},
      {"GET / HTTP/1.1\r\nHost: h\r\nContent-Length: 1\r\nTransfer-Encoding: chunked\r\n\r\n",
       "HTTP/1.1 400 Bad Request", "400 Bad Request"},
      {"GET / HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: gzip\r\n\r\n",
       "HTTP/1.1 501 Not Implemented", "501 Not Implemented"},
      {"\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", "HTTP/1.1 400 Bad Request",
       "400 Bad Request"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    Client client(server_.port());
    ASSERT_TRUE(client.send(c.request));
    const Answer answer = client.read_answer();
    EXPECT_EQ(answer.head.substr(0, answer.head.find("\r\n")), c.status_line);
    EXPECT_EQ(answer.field("Content-Type"), "text/plain; charset=utf-8");
    EXPECT_EQ(answer.field("Connection"), "close");
    EXPECT_TRUE(answer.body.starts_with(c.body_start)) << answer.body;
  }
}

TEST_F(ConnectionTest, HeadOfExactlyTheLimitIsServedOneMoreIs431) {
  const std::string start = "GET /size/2 HTTP/1.1\r\nHost: h\r\nX-Fill: ";
  const auto head_of_size = [&](std::size_t size) {
    return start + std::string(size - start.size() - 4, 'a') + "\r\n\r\n";
  };
  {
    Client client(server_.port());
    ASSERT_TRUE(client.send(head_of_size(1052672)));
    const Answer answer = client.read_answer();
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, "xx");
    ASSERT_TRUE(client.send(get("/size/1")));
    EXPECT_EQ(client.read_answer().body, "x");
  }
  {
    Client client(server_.port());
    ASSERT_TRUE(client.send(head_of_size(1052673)));
    const Answer answer = client.read_answer();
    EXPECT_EQ(answer.head,
              "HTTP/1.1 431 Request Header Fields Too Large\r\n"
              "Content-Type: text/plain; charset=utf-8\r\nConnection: close\r\n");
    EXPECT_EQ(answer.body, "431 Request Header Fields Too Large");
  }
}

TEST_F(ConnectionTest, ReadsContentLengthAndChunkedBodies) {
  Client client(server_.port());
  const std::string large(300000, 'L');
  ASSERT_TRUE(client.send(
      "POST /echo HTTP/1.1\r\nHost: h\r\nContent-Length: 5\r\n\r\nhello" +
      std::string("POST /echo HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n") +
      "3\r\nabc\r\n4;x=y\r\ndefg\r\n0\r\nTrailer: dropped\r\n\r\n" +
      "POST /echo HTTP/1.1\r\nHost: h\r\nContent-Length: 300000\r\n\r\n" + large));
  EXPECT_EQ(client.read_answer().body, "hello");
  EXPECT_EQ(client.read_answer().body, "abcdefg");
  EXPECT_EQ(client.read_answer().body, large);
}

TEST_F(ConnectionTest, SendsContinueOnlyWhenTheHandlerReads) {
  {
    Client client(server_.port());
    ASSERT_TRUE(client.send(
        "POST /echo HTTP/1.1\r\nHost: h\r\nContent-Length: 4\r\nExpect: 100-continue\r\n\r\n"));
    const Answer interim = client.read_answer();
    EXPECT_EQ(interim.head, "HTTP/1.1 100 Continue\r\n");
    ASSERT_TRUE(client.send("data"));
    EXPECT_EQ(client.read_answer().body, "data");
  }
  {
    Client client(server_.port());
    ASSERT_TRUE(client.send(
        "POST /size/1 HTTP/1.1\r\nHost: h\r\nContent-Length: 4\r\nExpect: 100-continue\r\n\r\n"));
    const Answer answer = client.read_answer();
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.field("Connection"), "close");
    EXPECT_TRUE(client.closed_within(2s));
  }
}

TEST_F(ConnectionTest, DrainsASmallUnreadBodyAndClosesAfterALargeOne) {
  {
    Client client(server_.port());
    ASSERT_TRUE(client.send("POST /size/1 HTTP/1.1\r\nHost: h\r\nContent-Length: 1000\r\n\r\n" +
                            std::string(1000, 'b') + get("/size/2")));
    EXPECT_EQ(client.read_answer().body, "x");
    EXPECT_EQ(client.read_answer().body, "xx");
  }
  {
    Client client(server_.port());
    ASSERT_TRUE(client.send("POST /size/1 HTTP/1.1\r\nHost: h\r\nContent-Length: 300000\r\n\r\n"));
    const Answer answer = client.read_answer();
    EXPECT_EQ(answer.body, "x");
    EXPECT_EQ(answer.field("Connection"), "close");
    EXPECT_TRUE(client.closed_within(2s));
  }
  {
    // A chunked body that goes past the drain limit.
    Client client(server_.port());
    std::string body;
    for (int i = 0; i < 300; ++i) body += "400\r\n" + std::string(1024, 'c') + "\r\n";
    ASSERT_TRUE(client.send(
        "POST /size/1 HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n" + body));
    const Answer answer = client.read_answer();
    EXPECT_EQ(answer.field("Connection"), "close");
  }
}

TEST_F(ConnectionTest, HandlerFailureIsReportedAndClosesOnlyItsConnection) {
  Client other(server_.port());
  Client client(server_.port());
  ASSERT_TRUE(client.send(get("/panic")));
  EXPECT_TRUE(client.closed_within(2s));
  EXPECT_EQ(client.unread(), "");
  ASSERT_TRUE(server_.wait_for_error("http: panic serving 127.0.0.1:"));
  bool found = false;
  for (const std::string& message : server_.errors()) {
    if (message.starts_with("http: panic serving 127.0.0.1:")) {
      found = true;
      EXPECT_NE(message.find(": boom\n"), std::string::npos) << message;
      EXPECT_GT(message.size(), message.find(": boom\n") + 7) << "no call stack";
    }
  }
  EXPECT_TRUE(found);
  ASSERT_TRUE(other.send(get("/size/1")));
  EXPECT_EQ(other.read_answer().body, "x");
  Client next(server_.port());
  ASSERT_TRUE(next.send(get("/size/1")));
  EXPECT_EQ(next.read_answer().body, "x");
}

TEST_F(ConnectionTest, PeerGoingAwayMidAnswerEndsOnlyThatConnection) {
  {
    Client client(server_.port());
    ASSERT_TRUE(client.send(get("/size/5000000")));
  }
  Client next(server_.port());
  ASSERT_TRUE(next.send(get("/size/1")));
  EXPECT_EQ(next.read_answer().body, "x");
  EXPECT_TRUE(server_.errors().empty());
}

class TimeoutTest : public ::testing::Test {
 protected:
  static ServerOptions one_second() {
    ServerOptions options = TestServer::default_options();
    options.read_timeout = 1s;
    options.write_timeout = 1s;
    return options;
  }
  TestServer server_{test_handler, one_second()};
};

TEST_F(TimeoutTest, SilentConnectionIsClosedAfterTheReadTimeout) {
  Client client(server_.port());
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(client.closed_within(3s));
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_GE(elapsed, 900ms);
  EXPECT_LT(elapsed, 2500ms);
}

TEST_F(TimeoutTest, IdleKeepAliveConnectionIsClosedAfterTheTimeout) {
  Client client(server_.port());
  std::this_thread::sleep_for(600ms);
  ASSERT_TRUE(client.send(get("/size/1")));
  EXPECT_EQ(client.read_answer().body, "x");
  // The idle time counts from the answer, not from the connection.
  std::this_thread::sleep_for(600ms);
  ASSERT_TRUE(client.send(get("/size/1")));
  EXPECT_EQ(client.read_answer().body, "x");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(client.closed_within(3s));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 900ms);
}

TEST_F(TimeoutTest, HeadTricklingInIsCutOffAtTheTimeout) {
  Client client(server_.port());
  const std::string request = get("/size/1");
  const auto start = std::chrono::steady_clock::now();
  bool answered = false;
  for (char c : request) {
    if (!client.send(std::string(1, c))) break;
    std::this_thread::sleep_for(100ms);
    if (std::chrono::steady_clock::now() - start > 2s) break;
  }
  answered = client.read_answer().complete;
  EXPECT_FALSE(answered);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
}

TEST_F(TimeoutTest, AnswerThatCannotBeWrittenInTimeIsCutOff) {
  Client client(server_.port());
  ASSERT_TRUE(client.send(get("/size/50000000")));
  std::this_thread::sleep_for(1500ms);
  const Answer answer = client.read_answer();
  EXPECT_FALSE(answer.complete);
  EXPECT_LT(answer.body.size(), 50000000u);
}

TEST(NoTimeout, ZeroKeepsAnIdleConnectionOpen) {
  TestServer server(test_handler);
  Client client(server.port());
  EXPECT_FALSE(client.closed_within(1500ms));
  ASSERT_TRUE(client.send(get("/size/1")));
  EXPECT_EQ(client.read_answer().body, "x");
}

}  // namespace
}  // namespace larch::http
