#include "framework/http/connection.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <asio/co_spawn.hpp>
#include <exception>
#include <string>
#include <thread>
#include <vector>

#include "tests/http/fake_transport.h"
#include "tests/http/loop_harness.h"
#include "tests/http/loopback.h"
#include "tests/http/serving_handler.h"

namespace larch::http {
namespace {

using namespace std::chrono_literals;
using testing::Answer;
using testing::Client;
using testing::engine_name;
using testing::FakeTransport;
using testing::get;
using testing::handler_calls;
using testing::serving_handler;
using testing::TestServer;

// Each over both engines.
class ConnectionTest : public ::testing::TestWithParam<Engine> {
 protected:
  TestServer server_{serving_handler, TestServer::default_options(GetParam())};
};

TEST_P(ConnectionTest, AnswersPipelinedRequestsInOrderOnOneConnection) {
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

// The peer's end arrives with its last requests, often in the same read:
// it must not cost the answers that are still owed.
TEST_P(ConnectionTest, APeerThatEndsItsSendingSideGetsEveryAnswerThenTheEnd) {
  const struct {
    std::string requests;
    std::vector<std::string> bodies;
  } cases[] = {
      {get("/size/2"), {"xx"}},
      {get("/size/3000") + get("/echo", "Content-Length: 4\r\n") + "ping",
       {std::string(3000, 'x'), "ping"}},
  };
  for (const auto& c : cases) {
    Client client(server_.port());
    ASSERT_TRUE(client.send(c.requests));
    ::shutdown(client.fd(), SHUT_WR);
    for (const std::string& body : c.bodies) EXPECT_EQ(client.read_answer().body, body);
    EXPECT_TRUE(client.closed_within(2s));
  }
}

TEST_P(ConnectionTest, OptionsStarIsAnsweredWithoutTheHandler) {
  const int calls = handler_calls;
  Client client(server_.port());
  ASSERT_TRUE(client.send("OPTIONS * HTTP/1.1\r\nHost: t\r\n\r\n" + get("/size/0")));
  const Answer answer = client.read_answer();
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.field("Content-Length"), "0");
  client.read_answer();
  EXPECT_EQ(handler_calls - calls, 1);
}

TEST_P(ConnectionTest, ConnectionCloseIsHonouredBothWays) {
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

TEST_P(ConnectionTest, RefusesMalformedHeadsAndCloses) {
  const struct {
    std::string request;
    std::string status_line;
    std::string body;
  } cases[] = {
      {"GET / HTTP/1.1\r\n\r\n", "HTTP/1.1 400 Bad Request",
       "400 Bad Request: missing required Host header"},
      {"GET / HTTP/1.1\r\nHost: h\r\nContent-Length: 1\r\nTransfer-Encoding: chunked\r\n\r\n",
       "HTTP/1.1 400 Bad Request", "400 Bad Request: both Content-Length and Transfer-Encoding"},
      {"GET / HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: gzip\r\n\r\n",
       "HTTP/1.1 501 Not Implemented", "501 Not Implemented: unsupported transfer encoding"},
      {"\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", "HTTP/1.1 400 Bad Request",
       "400 Bad Request: invalid byte in header"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    Client client(server_.port());
    ASSERT_TRUE(client.send(c.request));
    const Answer answer = client.read_answer();
    EXPECT_EQ(answer.head.substr(0, answer.head.find("\r\n")), c.status_line);
    EXPECT_EQ(answer.field("Content-Type"), "text/plain; charset=utf-8");
    EXPECT_EQ(answer.field("Connection"), "close");
    EXPECT_EQ(answer.body, c.body);
  }
}

TEST_P(ConnectionTest, HeadOfExactlyTheLimitIsServedOneMoreIs431) {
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

TEST_P(ConnectionTest, HandlerFailureIsReportedAndClosesOnlyItsConnection) {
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

TEST_P(ConnectionTest, PeerGoingAwayMidAnswerEndsOnlyThatConnection) {
  {
    Client client(server_.port());
    ASSERT_TRUE(client.send(get("/size/5000000")));
  }
  Client next(server_.port());
  ASSERT_TRUE(next.send(get("/size/1")));
  EXPECT_EQ(next.read_answer().body, "x");
  EXPECT_TRUE(server_.errors().empty());
}

TEST_P(ConnectionTest, AnAnswerLargerThanTheSocketBuffersReachesASlowReaderWhole) {
  Client client(server_.port());
  ASSERT_TRUE(client.send(get("/size/8000000")));
  std::this_thread::sleep_for(300ms);
  const Answer answer = client.read_answer();
  EXPECT_TRUE(answer.complete);
  EXPECT_EQ(answer.body, std::string(8000000, 'x'));
  ASSERT_TRUE(client.send(get("/size/1")));
  EXPECT_EQ(client.read_answer().body, "x");
}

TEST_P(ConnectionTest, ABodySentInManyPiecesIsReadWholeAndInOrder) {
  std::string body(300000, '\0');
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>('a' + i * 7 % 26);
  Client client(server_.port());
  const std::string head =
      "POST /echo HTTP/1.1\r\nHost: t\r\nContent-Length: " + std::to_string(body.size()) +
      "\r\n\r\n";
  ASSERT_TRUE(client.send(head));
  for (std::size_t at = 0; at < body.size(); at += 70001) {
    ASSERT_TRUE(client.send(std::string_view(body).substr(at, 70001)));
    std::this_thread::sleep_for(2ms);
  }
  const Answer answer = client.read_answer();
  EXPECT_EQ(answer.body.size(), body.size());
  EXPECT_TRUE(answer.body == body) << "the echoed body differs";
}

// ---- time-outs over a real socket

class TimeoutTest : public ::testing::TestWithParam<Engine> {
 protected:
  static ServerOptions one_second() {
    ServerOptions options = TestServer::default_options(GetParam());
    options.read_timeout = 1s;
    options.write_timeout = 1s;
    return options;
  }
  TestServer server_{serving_handler, one_second()};
};

TEST_P(TimeoutTest, SilentConnectionIsClosedAfterTheReadTimeout) {
  Client client(server_.port());
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(client.closed_within(3s));
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_GE(elapsed, 900ms);
  EXPECT_LT(elapsed, 2500ms);
}

TEST_P(TimeoutTest, AnswerThatCannotBeWrittenInTimeIsCutOff) {
  Client client(server_.port());
  ASSERT_TRUE(client.send(get("/size/50000000")));
  std::this_thread::sleep_for(1500ms);
  const Answer answer = client.read_answer();
  EXPECT_FALSE(answer.complete);
  EXPECT_LT(answer.body.size(), 50000000u);
}

INSTANTIATE_TEST_SUITE_P(Engines, ConnectionTest, testing::engines, engine_name);
INSTANTIATE_TEST_SUITE_P(Engines, TimeoutTest, testing::engines, engine_name);

// ---- time-outs over a fake transport, on a clock of its own

class FakePeerTest : public ::testing::Test {
 protected:
  // Serves a connection to the peer on this thread, to its end.
  void serve(FakeTransport& peer, std::chrono::seconds timeout = 5s) {
    rules_.read_timeout = rules_.write_timeout = timeout;
    Connection connection(worker_, peer, "192.0.2.7:4711");
    std::exception_ptr failure;
    asio::co_spawn(worker_.context(), connection.run(), [&](std::exception_ptr thrown) {
      failure = thrown;
      worker_.context().stop();
    });
    worker_.context().restart();
    worker_.context().run();
    if (failure) std::rethrow_exception(failure);
  }

  static std::size_t answers(const FakeTransport& peer) {
    std::size_t count = 0;
    for (std::size_t at = 0; (at = peer.written().find("HTTP/1.1 ", at)) != std::string::npos;
         ++at) {
      ++count;
    }
    return count;
  }

  std::vector<std::string> errors_;
  ServingRules rules_{serving_handler,
                      [this](std::string_view message) { errors_.emplace_back(message); }};
  Worker worker_{rules_};
};

TEST_F(FakePeerTest, SilentPeerIsLeftAtTheReadTimeout) {
  FakeTransport peer;
  serve(peer);
  EXPECT_EQ(peer.elapsed(), 5s);
  EXPECT_EQ(peer.written(), "");
}

TEST_F(FakePeerTest, IdleTimeCountsFromTheLastAnswerNotFromTheAccept) {
  FakeTransport peer;
  peer.send_at(3s, get("/size/1"));
  peer.send_at(7s, get("/size/2"));
  serve(peer);
  EXPECT_EQ(answers(peer), 2u);
  EXPECT_TRUE(peer.written().ends_with("\r\n\r\nxx"));
  EXPECT_EQ(peer.elapsed(), 12s);
}

TEST_F(FakePeerTest, ARequestThatTricklesInIsCutOffAtItsDeadline) {
  static const std::string head = get("/size/1");
  const struct {
    const char* name;
    void (*script)(FakeTransport&);
    std::size_t answers;
    Clock::duration ended;
    std::string_view error;  // part of the one error reported; "" for none
  } cases[] = {
      {"the first head: its time counts from the accept",
       [](FakeTransport& peer) { peer.trickle_at(0s, head); }, 0, 5s, ""},
      {"a later head: its time counts from its first byte",
       [](FakeTransport& peer) {
         peer.send_at(1s, head);
         peer.trickle_at(5s, head);
       },
       1, 10s, ""},
      {"a body: the same deadline as its head's",
       [](FakeTransport& peer) {
         peer.send_at(2s, "POST /echo HTTP/1.1\r\nHost: h\r\nContent-Length: 10\r\n\r\n");
         peer.trickle_at(2s, "0123456789");
       },
       0, 5s, ": i/o timeout\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    errors_.clear();
    FakeTransport peer;
    c.script(peer);
    serve(peer);
    EXPECT_EQ(answers(peer), c.answers);
    EXPECT_EQ(peer.elapsed(), c.ended);
    if (c.error.empty()) {
      EXPECT_TRUE(errors_.empty());
    } else {
      ASSERT_EQ(errors_.size(), 1u);
      EXPECT_NE(errors_[0].find(c.error), std::string::npos) << errors_[0];
    }
  }
}

TEST_F(FakePeerTest, AnAnswerThePeerDoesNotReadIsCutOffAtTheWriteTimeout) {
  FakeTransport peer;
  peer.send_at(2s, get("/size/1"));
  peer.stop_reading();
  serve(peer);
  EXPECT_EQ(peer.elapsed(), 7s);
  EXPECT_EQ(answers(peer), 0u);
}

TEST_F(FakePeerTest, WithoutTimeOutsTheConnectionWaitsAsLongAsThePeer) {
  FakeTransport peer;
  peer.send_at(1h, get("/size/1"));
  peer.end_at(2h);
  serve(peer, 0s);
  EXPECT_EQ(answers(peer), 1u);
  EXPECT_EQ(peer.elapsed(), 2h);
}

}  // namespace
}  // namespace larch::http
