#include "framework/http/request_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/http/limits.h"
#include "framework/http/parse_error.h"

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
      std::to_string(parser.expect_continue()) + std::to_string(parser.chunked()) +
      std::to_string(parser.is_options_star()) + "|" + std::to_string(parser.head_size());
  for (const auto& field : fields_of(request)) out += "|" + field;
  return out;
}

// Calls check(parser, status, data) on the head parsed whole, split in two
// at every offset and fed one byte more at a time, as a connection feeds it.
// Between calls the bytes move, as in a buffer that grows; `data` is where
// they were last parsed.
template <typename Check>
void parse_every_way(const std::string& text, Check check) {
  {
    RequestParser parser;
    SCOPED_TRACE("whole");
    check(parser, parser.parse(text), std::string_view(text));
  }
  for (std::size_t split = 0; split < text.size(); ++split) {
    SCOPED_TRACE("split at " + std::to_string(split));
    RequestParser parser;
    const std::string first(text, 0, split);
    Status status = parser.parse(first);
    const std::string moved = text;
    if (status == Status::need_more) status = parser.parse(moved);
    check(parser, status, std::string_view(status == Status::need_more ? first : moved));
  }
  SCOPED_TRACE("byte by byte");
  RequestParser parser;
  std::string growing;
  Status status = Status::need_more;
  for (std::size_t size = 1; size <= text.size() && status == Status::need_more; ++size) {
    growing = text.substr(0, size);
    status = parser.parse(growing);
  }
  check(parser, status, std::string_view(growing));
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
    parse_every_way(head.text,
                    [&](const RequestParser& parser, Status status, std::string_view data) {
                      ASSERT_EQ(status, Status::done);
                      EXPECT_EQ(summary(parser, data), expected);
                    });
  }
}

struct RefusedHead {
  std::string text;
  ParseError error;
};

const std::vector<RefusedHead>& refused_heads() {
  using enum ParseError;
  static const std::vector<RefusedHead> heads = {
      {"GET / HTTP/1.1\r\n\r\n", missing_host},
      {"GET / HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", repeated_host},
      {"GET / HTTP/1.1\r\nHost: a b\r\n\r\n", malformed_host},
      // Framing that could be read two ways.
      {"POST / HTTP/1.1\r\nHost: h\r\nContent-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n",
       length_and_transfer_coding},
      {"POST / HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\nContent-Length: 5\r\n\r\n",
       length_and_transfer_coding},
      {"POST / HTTP/1.1\r\nHost: h\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\n",
       conflicting_content_length},
      {"POST / HTTP/1.1\r\nHost: h\r\nContent-Length: 5, 5\r\n\r\n", bad_content_length},
      {"POST / HTTP/1.1\r\nHost: h\r\nContent-Length: -1\r\n\r\n", bad_content_length},
      {"POST / HTTP/1.1\r\nHost: h\r\nContent-Length: +5\r\n\r\n", bad_content_length},
      {"POST / HTTP/1.1\r\nHost: h\r\nContent-Length: 0x10\r\n\r\n", bad_content_length},
      {"POST / HTTP/1.1\r\nHost: h\r\nContent-Length: 99999999999999999999\r\n\r\n",
       bad_content_length},
      {"POST / HTTP/1.1\r\nHost: h\r\nContent-Length:\r\n\r\n", bad_content_length},
      {"POST / HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: gzip\r\n\r\n",
       unsupported_transfer_coding},
      {"POST / HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: gzip, chunked\r\n\r\n",
       unsupported_transfer_coding},
      {"POST / HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\nTransfer-Encoding: "
       "chunked\r\n\r\n",
       unsupported_transfer_coding},
      {"POST / HTTP/1.0\r\nTransfer-Encoding: chunked\r\n\r\n", transfer_coding_in_http10},
      // Line ends and bytes.
      {"GET / HTTP/1.1\r\nHost: h\rX-A: 1\r\n\r\n", bare_cr},
      {"GET / HTTP/1.1\rHost: h\r\n\r\n", bare_cr},
      {"GET / HTTP/1.1\r\nHost: h\r\nX-A: 1\r\n folded\r\n\r\n", obsolete_folding},
      {"GET / HTTP/1.1\r\n Host: h\r\n\r\n", obsolete_folding},
      {"GET / HTTP/1.1\r\nHost : h\r\n\r\n", malformed_field_line},
      {"GET / HTTP/1.1\r\nNo-Colon\r\n\r\n", malformed_field_line},
      {"GET / HTTP/1.1\r\n: value\r\n\r\n", invalid_field_name},
      {"GET / HTTP/1.1\r\nHost: h\r\nX-A: a\x01z\r\n\r\n", invalid_byte},
      {"GET / HTTP/1.1\r\nHost: h\r\nX-A: a\x7Fz\r\n\r\n", invalid_byte},
      {std::string("GET / HTTP/1.1\r\nHost: h\r\nX-A: a\0z\r\n\r\n", 37), invalid_byte},
      // The request line.
      {"GET  / HTTP/1.1\r\nHost: h\r\n\r\n", malformed_request_line},
      {"GET /\r\nHost: h\r\n\r\n", malformed_request_line},
      {"GET /\t HTTP/1.1\r\nHost: h\r\n\r\n", malformed_request_line},
      {"GET / HTTP/1.1 \r\nHost: h\r\n\r\n", malformed_version},
      {"GET / HTTP/1.1 extra\r\nHost: h\r\n\r\n", malformed_version},
      {"GET / http/1.1\r\nHost: h\r\n\r\n", malformed_version},
      {"GET / HTTP/1.10\r\nHost: h\r\n\r\n", malformed_version},
      {"G(T / HTTP/1.1\r\nHost: h\r\n\r\n", invalid_method},
      {"GET /%zz HTTP/1.1\r\nHost: h\r\n\r\n", malformed_target},
      {"GET relative HTTP/1.1\r\nHost: h\r\n\r\n", malformed_target},
      {"GET / HTTP/2.0\r\nHost: h\r\n\r\n", unsupported_version},
      {"GET / HTTP/0.9\r\nHost: h\r\n\r\n", unsupported_version},
  };
  return heads;
}

TEST(RequestParser, RefusesBadHeadsWithTheirErrorWhateverTheSplit) {
  for (const RefusedHead& head : refused_heads()) {
    SCOPED_TRACE(head.text);
    parse_every_way(head.text, [&](const RequestParser& parser, Status status, std::string_view) {
      ASSERT_EQ(status, Status::failed);
      EXPECT_EQ(parser.error(), head.error);
    });
  }
}

TEST(RequestParser, RefusalsAnswerTheirStatusWithTheirReason) {
  const struct {
    ParseError error;
    int status;
    std::string_view reason;
  } cases[] = {
      {ParseError::missing_host, 400, "missing required Host header"},
      {ParseError::head_too_large, 431, ""},
      {ParseError::unsupported_version, 505, "unsupported protocol version"},
      {ParseError::unsupported_transfer_coding, 501, "unsupported transfer encoding"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(error_status(c.error), c.status) << c.reason;
    EXPECT_EQ(error_reason(c.error), c.reason);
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
  EXPECT_EQ(refusing.error(), ParseError::head_too_large);

  // Blank lines before the request line count too.
  RequestParser blank_lines;
  EXPECT_EQ(blank_lines.parse(std::string(limits::max_head_bytes, '\n')), Status::failed);
  EXPECT_EQ(blank_lines.error(), ParseError::head_too_large);
}

TEST(RequestParser, ResetLeavesNothingOfTheLastHead) {
  const std::string next = "GET /b HTTP/1.1\r\nHost: h\r\n\r\n";
  RequestParser fresh;
  ASSERT_EQ(fresh.parse(next), Status::done);
  const std::string expected = summary(fresh, next);

  std::vector<std::string> heads = {
      "POST /a HTTP/1.1\r\nHost: h\r\nContent-Length: 3\r\nExpect: 100-continue\r\n\r\n"};
  for (const GoodHead& head : good_heads()) heads.push_back(head.text);
  for (const RefusedHead& head : refused_heads()) heads.push_back(head.text);
  heads.push_back("GET / HTTP/1.1\r\nHost: h\r\nX-Cut-Off: ");  // reset in the middle
  for (const std::string& head : heads) {
    SCOPED_TRACE(head);
    RequestParser parser;
    parser.parse(head);
    parser.reset();
    ASSERT_EQ(parser.parse(next), Status::done);
    EXPECT_EQ(summary(parser, next), expected);
  }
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
