#include "framework/http/request_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/http/limits.h"

namespace larch::http {
namespace {

using Status = RequestParser::Status;

std::vector<std::string> fields_of(const Request& request) {
  std::vector<std::string> fields;
  for (const auto& field : request.header) fields.push_back(field.name + ": " + field.value);
  return fields;
}

// Everything the parser says of a head, for comparing two parses.
std::string summary(const RequestParser& parser, std::string_view data) {
  Request request;
  parser.fill({data.data(), data.size()}, request);
  std::string out =
      std::string(request.method) + "|" + std::string(request.target) + "|" + request.path + "|" +
      std::string(request.raw_query) + "|" + std::string(request.host) + "|" +
      std::string(request.proto) + "|" + std::to_string(request.content_length) + "|" +
      std::string(request.transfer_encoding) + "|" + std::to_string(parser.keep_alive()) +
      std::to_string(parser.expect_continue()) + "|" + std::to_string(parser.head_size());
  for (const auto& field : fields_of(request)) out += "|" + field;
  return out;
}

struct GoodHead {
  std::string text;
  std::string method, target, path, query, host;
  std::vector<std::string> fields;
  std::int64_t content_length = -1;
  bool chunked = false;
  bool keep_alive = true;
};

const std::vector<GoodHead>& good_heads() {
  static const std::vector<GoodHead> heads = {
      {"GET / HTTP/1.1\r\nHost: example.com\r\n\r\n", "GET", "/", "/", "", "example.com", {}},
      {"get /fort%6Eite?x=%zz HTTP/1.1\r\nhost: h\r\ncontent-type: text/plain\r\n\r\n",
       "get",
       "/fort%6Eite?x=%zz",
       "/fortnite",
       "x=%zz",
       "h",
       {"Content-Type: text/plain"}},
      {"BREW /pot HTTP/1.1\r\nHost: h\r\nX-A: 1\r\nx-a: 2\r\n\r\n",
       "BREW",
       "/pot",
       "/pot",
       "",
       "h",
       {"X-A: 1", "X-A: 2"}},
      {"GET http://other.example:8080/p?q=1 HTTP/1.1\r\nHost: ignored\r\n\r\n",
       "GET",
       "http://other.example:8080/p?q=1",
       "/p",
       "q=1",
       "other.example:8080",
       {}},
      {"CONNECT example.com:443 HTTP/1.1\r\n\r\n",
       "CONNECT",
       "example.com:443",
       "",
       "",
       "example.com:443",
       {}},
      {"OPTIONS * HTTP/1.1\r\nHost: h\r\n\r\n", "OPTIONS", "*", "*", "", "h", {}},
      // Blank lines before the request line are passed over; bare LF ends lines.
      {"\r\n\nGET /a HTTP/1.1\nHost: h\n\n", "GET", "/a", "/a", "", "h", {}},
      {"POST /u HTTP/1.1\r\nHost: h\r\nContent-Length: 5\r\nContent-Length: 5\r\n\r\n",
       "POST",
       "/u",
       "/u",
       "",
       "h",
       {"Content-Length: 5", "Content-Length: 5"},
       5},
      {"POST /u HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: Chunked\r\n\r\n",
       "POST",
       "/u",
       "/u",
       "",
       "h",
       {},
       -1,
       true},
      {"GET / HTTP/1.1\r\nHost: h\r\nConnection: keep-alive, Close\r\n\r\n",
       "GET",
       "/",
       "/",
       "",
       "h",
       {"Connection: keep-alive, Close"},
       -1,
       false,
       false},
      {"GET / HTTP/1.0\r\n\r\n", "GET", "/", "/", "", "", {}, -1, false, false},
      {"GET / HTTP/1.0\r\nConnection: Keep-Alive\r\n\r\n",
       "GET",
       "/",
       "/",
       "",
       "",
       {"Connection: Keep-Alive"},
       -1,
       false,
       true},
      {"GET / HTTP/1.1\r\nHost: h\r\nPragma: no-cache\r\n\r\n",
       "GET",
       "/",
       "/",
       "",
       "h",
       {"Pragma: no-cache", "Cache-Control: no-cache"}},
      {"GET / HTTP/1.1\r\nHost: h\r\nPragma: no-cache\r\nCache-Control: max-age=0\r\n\r\n",
       "GET",
       "/",
       "/",
       "",
       "h",
       {"Pragma: no-cache", "Cache-Control: max-age=0"}},
      {"GET / HTTP/1.1\r\nHost: h\r\nX-Value:  \t padded\t value \t\r\nX-Empty:\r\n\r\n",
       "GET",
       "/",
       "/",
       "",
       "h",
       {"X-Value: padded\t value", "X-Empty: "}},
      {"GET / HTTP/1.1\r\nHost: h\r\nX-Utf8: caf\xc3\xa9\r\n\r\n",
       "GET",
       "/",
       "/",
       "",
       "h",
       {"X-Utf8: caf\xc3\xa9"}},
  };
  return heads;
}

TEST(RequestParser, ParsesGoodHeads) {
  for (const GoodHead& head : good_heads()) {
    SCOPED_TRACE(head.text);
    const std::string data = head.text + "BODY";
    RequestParser parser;
    ASSERT_EQ(parser.parse(data), Status::done);
    EXPECT_EQ(parser.head_size(), head.text.size());
    Request request;
    parser.fill(data, request);
    EXPECT_EQ(request.method, head.method);
    EXPECT_EQ(request.target, head.target);
    EXPECT_EQ(request.path, head.path);
    EXPECT_EQ(request.raw_query, head.query);
    EXPECT_EQ(request.host, head.host);
    EXPECT_EQ(fields_of(request), head.fields);
    EXPECT_EQ(request.content_length, head.content_length);
    EXPECT_EQ(request.transfer_encoding, head.chunked ? "chunked" : "");
    EXPECT_EQ(parser.chunked(), head.chunked);
    EXPECT_EQ(parser.keep_alive(), head.keep_alive);
    EXPECT_FALSE(request.header.has("Host"));
    EXPECT_FALSE(request.header.has("Transfer-Encoding"));
  }
}

TEST(RequestParser, GivesTheSameResultWhateverTheSplit) {
  for (const GoodHead& head : good_heads()) {
    SCOPED_TRACE(head.text);
    RequestParser whole;
    ASSERT_EQ(whole.parse(head.text), Status::done);
    const std::string expected = summary(whole, head.text);
    for (std::size_t split = 0; split < head.text.size(); ++split) {
      RequestParser parser;
      ASSERT_EQ(parser.parse(std::string_view(head.text).substr(0, split)), Status::need_more)
          << split;
      // The bytes move between calls, as in a buffer that grows.
      const std::string moved = head.text;
      ASSERT_EQ(parser.parse(moved), Status::done) << split;
      EXPECT_EQ(summary(parser, moved), expected) << split;
    }
    RequestParser byte_by_byte;
    for (std::size_t size = 1; size < head.text.size(); ++size) {
      ASSERT_EQ(byte_by_byte.parse(std::string_view(head.text).substr(0, size)), Status::need_more);
    }
    ASSERT_EQ(byte_by_byte.parse(head.text), Status::done);
    EXPECT_EQ(summary(byte_by_byte, head.text), expected);
  }
}

TEST(RequestParser, RefusesWhatCouldBeReadTwoWays) {
  const struct {
    std::string text;
    int status;
  } cases[] = {
      {"GET / HTTP/1.1\r\n\r\n", 400},  // no Host
      {"GET / HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", 400},
      {"GET / HTTP/1.1\r\nHost: a b\r\n\r\n", 400},
      {"POST / HTTP/1.1\r\nHost: h\r\nContent-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n",
       400},
      {"POST / HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\nContent-Length: 5\r\n\r\n",
       400},
      {"POST / HTTP/1.1\r\nHost: h\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\n", 400},
      {"POST / HTTP/1.1\r\nHost: h\r\nContent-Length: 5, 5\r\n\r\n", 400},
      {"POST / HTTP/1.1\r\nHost: h\r\nContent-Length: -1\r\n\r\n", 400},
      {"POST / HTTP/1.1\r\nHost: h\r\nContent-Length: +5\r\n\r\n", 400},
      {"POST / HTTP/1.1\r\nHost: h\r\nContent-Length: 0x10\r\n\r\n", 400},
      {"POST / HTTP/1.1\r\nHost: h\r\nContent-Length: 99999999999999999999\r\n\r\n", 400},
      {"POST / HTTP/1.1\r\nHost: h\r\nContent-Length:\r\n\r\n", 400},
      {"POST / HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: gzip\r\n\r\n", 501},
      {"POST / HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: gzip, chunked\r\n\r\n", 501},
      {"POST / HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\nTransfer-Encoding: "
       "chunked\r\n\r\n",
       501},
      {"POST / HTTP/1.0\r\nTransfer-Encoding: chunked\r\n\r\n", 400},
      {"GET / HTTP/1.1\r\nHost: h\rX-A: 1\r\n\r\n", 400},  // bare CR
      {"GET / HTTP/1.1\rHost: h\r\n\r\n", 400},
      {"GET / HTTP/1.1\r\nHost: h\r\nX-A: 1\r\n folded\r\n\r\n", 400},  // obs-fold
      {"GET / HTTP/1.1\r\n Host: h\r\n\r\n", 400},
      {"GET / HTTP/1.1\r\nHost : h\r\n\r\n", 400},
      {"GET / HTTP/1.1\r\nNo-Colon\r\n\r\n", 400},
      {"GET / HTTP/1.1\r\nHost: h\r\nX-A: a\x01z\r\n\r\n", 400},
      {"GET / HTTP/1.1\r\nHost: h\r\nX-A: a\x7Fz\r\n\r\n", 400},
      {std::string("GET / HTTP/1.1\r\nHost: h\r\nX-A: a\0z\r\n\r\n", 37), 400},
      {"GET  / HTTP/1.1\r\nHost: h\r\n\r\n", 400},
      {"GET / HTTP/1.1 \r\nHost: h\r\n\r\n", 400},
      {"GET /\r\nHost: h\r\n\r\n", 400},
      {"GET / HTTP/1.1 extra\r\nHost: h\r\n\r\n", 400},
      {"G(T / HTTP/1.1\r\nHost: h\r\n\r\n", 400},
      {"GET / http/1.1\r\nHost: h\r\n\r\n", 400},
      {"GET / HTTP/1.10\r\nHost: h\r\n\r\n", 400},
      {"GET /\t HTTP/1.1\r\nHost: h\r\n\r\n", 400},
      {"GET /%zz HTTP/1.1\r\nHost: h\r\n\r\n", 400},
      {"GET relative HTTP/1.1\r\nHost: h\r\n\r\n", 400},
      {"GET / HTTP/2.0\r\nHost: h\r\n\r\n", 505},
      {"GET / HTTP/0.9\r\nHost: h\r\n\r\n", 505},
  };
  for (const auto& c : cases) {
    RequestParser parser;
    EXPECT_EQ(parser.parse(c.text), Status::failed) << c.text;
    EXPECT_EQ(parser.error().status, c.status) << c.text;
  }
}

TEST(RequestParser, HeadMustEndWithinTheLimit) {
  const std::string start = "GET / HTTP/1.1\r\nHost: h\r\nX-Fill: ";
  const auto head_of_size = [&](std::size_t size) {
    return start + std::string(size - start.size() - 4, 'a') + "\r\n\r\n";
  };
  const std::string fits = head_of_size(limits::max_head_bytes);
  RequestParser parser;
  ASSERT_EQ(parser.parse(fits + "trailing body bytes"), Status::done);
  EXPECT_EQ(parser.head_size(), limits::max_head_bytes);

  const std::string too_long = head_of_size(limits::max_head_bytes + 1);
  RequestParser refusing;
  ASSERT_EQ(refusing.parse(std::string_view(too_long).substr(0, limits::max_head_bytes - 1)),
            Status::need_more);
  EXPECT_EQ(refusing.parse(too_long), Status::failed);
  EXPECT_EQ(refusing.error().status, 431);

  // Blank lines before the request line count too.
  RequestParser blank_lines;
  EXPECT_EQ(blank_lines.parse(std::string(limits::max_head_bytes, '\n')), Status::failed);
  EXPECT_EQ(blank_lines.error().status, 431);
}

TEST(RequestParser, ResetReadiesItForTheNextRequest) {
  RequestParser parser;
  ASSERT_EQ(parser.parse(
                "POST /a HTTP/1.1\r\nHost: h\r\nContent-Length: 3\r\nExpect: 100-continue\r\n\r\n"),
            Status::done);
  EXPECT_TRUE(parser.expect_continue());
  EXPECT_EQ(parser.content_length(), 3);
  parser.reset();
  const std::string next = "GET /b HTTP/1.1\r\nHost: h\r\n\r\n";
  ASSERT_EQ(parser.parse(next), Status::done);
  EXPECT_FALSE(parser.expect_continue());
  EXPECT_EQ(parser.content_length(), -1);
  Request request;
  parser.fill(next, request);
  EXPECT_EQ(request.path, "/b");
  EXPECT_TRUE(request.header.empty());
}

TEST(RequestParser, KnowsOptionsStar) {
  RequestParser star;
  ASSERT_EQ(star.parse("OPTIONS * HTTP/1.1\r\nHost: h\r\n\r\n"), Status::done);
  EXPECT_TRUE(star.is_options_star());
  RequestParser get_star;
  ASSERT_EQ(get_star.parse("GET * HTTP/1.1\r\nHost: h\r\n\r\n"), Status::done);
  EXPECT_FALSE(get_star.is_options_star());
}

}  // namespace
}  // namespace larch::http
