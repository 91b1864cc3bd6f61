#include "framework/http/response_head.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace larch::http {
namespace {

constexpr std::string_view date = "Sun, 06 Nov 1994 08:49:37 GMT";

struct Written {
  std::string status_line;
  std::multimap<std::string, std::string> fields;
  HeadPlan plan;

  std::string field(const std::string& name) const {
    const auto found = fields.find(name);
    return found == fields.end() ? "<none>" : found->second;
  }
};

Written write(int status, const Header& header, std::string_view body, bool complete,
              AnswerContext context) {
  context.date = date;
  std::string out;
  Written written;
  written.plan = write_response_head(out, status, header, body, complete, context);
  EXPECT_TRUE(out.ends_with("\r\n\r\n"));
  std::string_view rest = out;
  std::size_t end = rest.find("\r\n");
  written.status_line = std::string(rest.substr(0, end));
  rest.remove_prefix(end + 2);
  while ((end = rest.find("\r\n")) != 0) {
    const std::string_view line = rest.substr(0, end);
    const std::size_t colon = line.find(": ");
    written.fields.emplace(std::string(line.substr(0, colon)), std::string(line.substr(colon + 2)));
    rest.remove_prefix(end + 2);
  }
  return written;
}

AnswerContext make_context(bool head_request, bool http11, bool keep_alive, bool must_close) {
  AnswerContext context;
  context.head_request = head_request;
  context.http11 = http11;
  context.keep_alive = keep_alive;
  context.must_close = must_close;
  return context;
}

const AnswerContext kDefault = make_context(false, true, true, false);
const AnswerContext kHead = make_context(true, true, true, false);
const AnswerContext kHttp10 = make_context(false, false, false, false);
const AnswerContext kHttp10KeepAlive = make_context(false, false, true, false);
const AnswerContext kClientCloses = make_context(false, true, false, false);
const AnswerContext kServerCloses = make_context(false, true, true, true);

TEST(ResponseHead, FramesByBodySizeMethodAndProtocol) {
  const struct {
    const char* name;
    std::size_t body_size;
    bool complete;
    AnswerContext context;
    Framing framing;
    const char* content_length;
    const char* transfer_encoding;
    const char* connection;
    bool keep_alive;
    bool send_body;
  } cases[] = {
      {"empty", 0, true, kDefault, Framing::length, "0", "<none>", "<none>", true, true},
      {"fits", 2048, true, kDefault, Framing::length, "2048", "<none>", "<none>", true, true},
      {"one over", 2049, true, kDefault, Framing::chunked, "<none>", "chunked", "<none>", true,
       true},
      {"flushed early", 10, false, kDefault, Framing::chunked, "<none>", "chunked", "<none>", true,
       true},
      {"HEAD fits", 19, true, kHead, Framing::length, "19", "<none>", "<none>", true, false},
      {"HEAD empty", 0, true, kHead, Framing::length, "0", "<none>", "<none>", true, false},
      {"HEAD large", 5000, true, kHead, Framing::chunked, "<none>", "chunked", "<none>", true,
       false},
      {"1.0 fits", 100, true, kHttp10, Framing::length, "100", "<none>", "<none>", false, true},
      {"1.0 keep-alive", 100, true, kHttp10KeepAlive, Framing::length, "100", "<none>",
       "keep-alive", true, true},
      {"1.0 large", 2049, true, kHttp10KeepAlive, Framing::until_close, "<none>", "<none>",
       "<none>", false, true},
      {"client closes", 5, true, kClientCloses, Framing::length, "5", "<none>", "close", false,
       true},
      {"server closes", 5, true, kServerCloses, Framing::length, "5", "<none>", "close", false,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string body(c.body_size, 'x');
    const Written written = write(200, Header(), body, c.complete, c.context);
    EXPECT_EQ(written.status_line, "HTTP/1.1 200 OK");
    EXPECT_EQ(written.plan.framing, c.framing);
    EXPECT_EQ(written.field("Content-Length"), c.content_length);
    EXPECT_EQ(written.field("Transfer-Encoding"), c.transfer_encoding);
    EXPECT_EQ(written.field("Connection"), c.connection);
    EXPECT_EQ(written.field("Date"), date);
    EXPECT_EQ(written.field("Content-Type"),
              c.body_size > 0 ? "text/plain; charset=utf-8" : "<none>");
    EXPECT_EQ(written.plan.keep_alive, c.keep_alive);
    EXPECT_EQ(written.plan.send_body, c.send_body);
  }
}

TEST(ResponseHead, HonoursTheHandlersContentLengthAndType) {
  Header header;
  header.set("Content-Length", "10000");
  header.set("Content-Type", "application/json");
  const Written written = write(200, header, "{}", false, {});
  EXPECT_EQ(written.plan.framing, Framing::length);
  EXPECT_EQ(written.plan.length, 10000);
  EXPECT_EQ(written.fields.count("Content-Length"), 1u);
  EXPECT_EQ(written.field("Content-Length"), "10000");
  EXPECT_EQ(written.field("Content-Type"), "application/json");
  EXPECT_EQ(written.field("Transfer-Encoding"), "<none>");

  Header invalid;
  invalid.set("Content-Length", "ten");
  const Written framed = write(200, invalid, "abc", true, {});
  EXPECT_EQ(framed.field("Content-Length"), "3");
}

TEST(ResponseHead, BodilessStatusesGetNoFramingOrType) {
  for (int status : {101, 204, 304}) {
    const Written written = write(status, Header(), "", true, {});
    EXPECT_EQ(written.plan.framing, Framing::none) << status;
    EXPECT_FALSE(written.plan.send_body) << status;
    EXPECT_EQ(written.field("Content-Length"), "<none>") << status;
    EXPECT_EQ(written.field("Content-Type"), "<none>") << status;
    EXPECT_TRUE(written.plan.keep_alive) << status;
  }
}

TEST(ResponseHead, StatusLineReasonsAndSniffing) {
  EXPECT_EQ(write(413, Header(), "", true, {}).status_line,
            "HTTP/1.1 413 Request Entity Too Large");
  EXPECT_EQ(write(422, Header(), "", true, {}).status_line, "HTTP/1.1 422 Unprocessable Entity");
  EXPECT_EQ(write(299, Header(), "", true, {}).status_line, "HTTP/1.1 299 status code 299");
  EXPECT_EQ(write(200, Header(), "<html><body>", true, {}).field("Content-Type"),
            "text/html; charset=utf-8");
}

TEST(ResponseHead, KeepsHandlerFieldsButNotTheirLineBreaksOrFraming) {
  Header header;
  header.add("X-Split", "a\r\nSet-Cookie: evil=1");
  header.add("Transfer-Encoding", "gzip");
  header.add("Date", "handler date");
  header.add("Connection", "close");
  const Written written = write(200, header, "abc", true, {});
  EXPECT_EQ(written.field("X-Split"), "a  Set-Cookie: evil=1");
  EXPECT_EQ(written.fields.count("Set-Cookie"), 0u);
  EXPECT_EQ(written.field("Transfer-Encoding"), "<none>");
  EXPECT_EQ(written.field("Date"), "handler date");
  EXPECT_EQ(written.fields.count("Connection"), 1u);
  EXPECT_FALSE(written.plan.keep_alive);
}

}  // namespace
}  // namespace larch::http
