#include "framework/http/response_stream.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/http/loopback.h"
#include "tests/http/serving_handler.h"

namespace larch::http {
namespace {

using namespace std::chrono_literals;
using testing::Answer;
using testing::Client;
using testing::get;
using testing::serving_handler;
using testing::TestServer;

class ResponseStreamTest : public ::testing::Test {
 protected:
  TestServer server_{serving_handler};
};

TEST_F(ResponseStreamTest, FramesAnswersOnTheWire) {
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

TEST_F(ResponseStreamTest, HeadGetsTheFieldsOfGetWithoutTheBody) {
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

TEST_F(ResponseStreamTest, NothingWrittenIsAnEmpty200) {
  Client client(server_.port());
  ASSERT_TRUE(client.send(get("/nothing")));
  const Answer answer = client.read_answer();
  EXPECT_EQ(answer.head.substr(0, answer.head.find("\r\n")), "HTTP/1.1 200 OK");
  EXPECT_EQ(answer.field("Content-Length"), "0");
  EXPECT_EQ(answer.field("Content-Type"), "<none>");
  EXPECT_EQ(answer.body, "");
}

TEST_F(ResponseStreamTest, StatusWritesAndBodilessStatuses) {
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

TEST_F(ResponseStreamTest, FlushSendsTheHeadAndChunksEarly) {
  Client client(server_.port());
  ASSERT_TRUE(client.send(get("/flush")));
  const Answer answer = client.read_answer();
  EXPECT_EQ(answer.field("Transfer-Encoding"), "chunked");
  EXPECT_EQ(answer.body, "first second");
}

}  // namespace
}  // namespace larch::http
