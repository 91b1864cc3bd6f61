#include "framework/http/request_body.h"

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

class RequestBodyTest : public ::testing::Test {
 protected:
  TestServer server_{serving_handler};
};

TEST_F(RequestBodyTest, ReadsContentLengthAndChunkedBodies) {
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

TEST_F(RequestBodyTest, SendsContinueOnlyWhenTheHandlerReads) {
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

TEST_F(RequestBodyTest, DrainsASmallUnreadBodyAndClosesAfterALargeOne) {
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

}  // namespace
}  // namespace larch::http
