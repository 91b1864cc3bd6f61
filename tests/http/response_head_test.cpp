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

  std::string field(const std::string& name) const {
    const auto found = fields.find(name);
    return found == fields.end() ? "<none>" : found->second;
  }
};

Written write(int status, const Header& header, std::string_view body, const FramingPlan& plan,
              bool http11 = true) {
  std::string out;
  write_response_head(out, status, header, body, plan, http11, date);
  EXPECT_TRUE(out.ends_with("\r\n\r\n"));
  Written written;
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

FramingPlan plan(Framing framing, std::int64_t length, bool computed, bool keep_alive) {
  FramingPlan plan;
  plan.framing = framing;
  plan.length = length;
  plan.computed_length = computed;
  plan.send_body = true;
  plan.keep_alive = keep_alive;
  return plan;
}

TEST(ResponseHead, WritesTheFramingFieldsOfThePlan) {
  const struct {
    const char* name;
    FramingPlan plan;
    bool http11;
    const char* content_length;
    const char* transfer_encoding;
    const char* connection;
  } cases[] = {
      {"computed length", plan(Framing::length, 3, true, true), true, "3", "<none>", "<none>"},
      {"chunked", plan(Framing::chunked, -1, false, true), true, "<none>", "chunked", "<none>"},
      {"closing", plan(Framing::length, 3, true, false), true, "3", "<none>", "close"},
      {"1.0 keep-alive", plan(Framing::length, 3, true, true), false, "3", "<none>", "keep-alive"},
      {"1.0 closing", plan(Framing::until_close, -1, false, false), false, "<none>", "<none>",
       "<none>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Written written = write(200, Header(), "abc", c.plan, c.http11);
    EXPECT_EQ(written.status_line, "HTTP/1.1 200 OK");
    EXPECT_EQ(written.field("Content-Length"), c.content_length);
    EXPECT_EQ(written.field("Transfer-Encoding"), c.transfer_encoding);
    EXPECT_EQ(written.field("Connection"), c.connection);
    EXPECT_EQ(written.field("Date"), date);
    EXPECT_EQ(written.field("Content-Type"), "text/plain; charset=utf-8");
  }
}

TEST(ResponseHead, KeepsTheHandlersLengthOnlyWhenThePlanFramesByIt) {
  Header header;
  header.set("Content-Length", "10000");
  header.set("Content-Type", "application/json");
  const Written kept = write(200, header, "{}", plan(Framing::length, 10000, false, true));
  EXPECT_EQ(kept.fields.count("Content-Length"), 1u);
  EXPECT_EQ(kept.field("Content-Length"), "10000");
  EXPECT_EQ(kept.field("Content-Type"), "application/json");

  Header invalid;
  invalid.set("Content-Length", "ten");
  const Written replaced = write(200, invalid, "abc", plan(Framing::length, 3, true, true));
  EXPECT_EQ(replaced.fields.count("Content-Length"), 1u);
  EXPECT_EQ(replaced.field("Content-Length"), "3");
  const Written dropped = write(200, invalid, "abc", plan(Framing::chunked, -1, false, true));
  EXPECT_EQ(dropped.field("Content-Length"), "<none>");
}

TEST(ResponseHead, BodilessStatusesGetNoType) {
  for (int status : {101, 204, 304}) {
    const Written written = write(status, Header(), "body", plan(Framing::none, -1, false, true));
    EXPECT_EQ(written.field("Content-Length"), "<none>") << status;
    EXPECT_EQ(written.field("Content-Type"), "<none>") << status;
  }
}

TEST(ResponseHead, StatusLineReasonsAndSniffing) {
  const FramingPlan empty = plan(Framing::length, 0, true, true);
  EXPECT_EQ(write(413, Header(), "", empty).status_line, "HTTP/1.1 413 Request Entity Too Large");
  EXPECT_EQ(write(422, Header(), "", empty).status_line, "HTTP/1.1 422 Unprocessable Entity");
  EXPECT_EQ(write(299, Header(), "", empty).status_line, "HTTP/1.1 299 status code 299");
  EXPECT_EQ(write(200, Header(), "<html><body>", plan(Framing::length, 12, true, true))
                .field("Content-Type"),
            "text/html; charset=utf-8");
  EXPECT_EQ(write(200, Header(), "", empty).field("Content-Type"), "<none>");
}

TEST(ResponseHead, KeepsHandlerFieldsButNotTheirLineBreaksOrFraming) {
  Header header;
  header.add("X-Split", "a\r\nSet-Cookie: evil=1");
  header.add("Transfer-Encoding", "gzip");
  header.add("Date", "handler date");
  header.add("Connection", "close");
  const Written written = write(200, header, "abc", plan(Framing::length, 3, true, false));
  EXPECT_EQ(written.field("X-Split"), "a  Set-Cookie: evil=1");
  EXPECT_EQ(written.fields.count("Set-Cookie"), 0u);
  EXPECT_EQ(written.field("Transfer-Encoding"), "<none>");
  EXPECT_EQ(written.field("Date"), "handler date");
  EXPECT_EQ(written.fields.count("Connection"), 1u);
}

}  // namespace
}  // namespace larch::http
