/*
 * Checks write_cgi_head, which appends the head of a CGI answer, a Status line, the fields and an
 * empty line, to a buffer and returns a plan for sending the body. One table gives the status, the
 * handler's fields and the body, together with the exact head and plan expected. The loop builds a
 * header from the fields, calls the function once per case and compares both results.
 */
#include "framework/fastcgi/cgi_head.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace larch::fastcgi {
namespace {

// The inputs come first, from status to head_request; head, send_body and length are what is
// expected of them.
struct Case {
  const char* name;
  int status;
  std::vector<std::pair<std::string, std::string>> fields;
  std::string body;
  // False when the body is only the part written so far, as after a flush; its final length is
  // then unknown and no Content-Length can be given.
  bool complete;
  bool head_request;
  std::string head;
  // False for HEAD and for statuses without a body. HEAD still computes its length, 5 for "hello",
  // while 304 gets none.
  bool send_body;
  std::int64_t length;  // the body bytes sent at most; -1: as many as written
};

TEST(CgiHead, CarriesTheFieldsOfTheHttpAnswerButTheConnectionsOwn) {
  // Long enough that no length is computed for it although the body is complete.
  const std::string large(3000, 'x');
  const Case cases[] = {
      {"a small body gets a type and a length", 200, {}, "hello", true, false,
       "Status: 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 5\r\n\r\n",
       true, 5},
      {"an empty body gets a length only", 200, {}, "", true, false,
       "Status: 200 OK\r\nContent-Length: 0\r\n\r\n", true, 0},
      {"the handler's fields first, in their order", 404,
       {{"Content-Type", "text/html; charset=utf-8"}, {"X-A", "1"}}, "<p>", true, false,
       "Status: 404 Not Found\r\nContent-Type: text/html; charset=utf-8\r\nX-A: 1\r\n"
       "Content-Length: 3\r\n\r\n",
       true, 3},
      {"the handler's length limits the body", 200, {{"Content-Length", "3"}}, "hello", true,
       false, "Status: 200 OK\r\nContent-Length: 3\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n",
       true, 3},
      {"an invalid length is dropped and computed", 200,
       {{"Content-Length", "abc"}, {"Content-Type", "a/b"}}, "hi", true, false,
       "Status: 200 OK\r\nContent-Type: a/b\r\nContent-Length: 2\r\n\r\n", true, 2},
      {"a large body gets no length: the records frame it", 200, {{"Content-Type", "a/b"}}, large,
       true, false, "Status: 200 OK\r\nContent-Type: a/b\r\n\r\n", true, -1},
      {"a flushed body gets no length", 200, {{"Content-Type", "a/b"}}, "part", false, false,
       "Status: 200 OK\r\nContent-Type: a/b\r\n\r\n", true, -1},
      {"HEAD has the fields of GET and no body", 200, {}, "hello", true, true,
       "Status: 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 5\r\n\r\n",
       false, 5},
      {"bodiless statuses", 304, {{"Etag", "\"v\""}}, "", true, false,
       "Status: 304 Not Modified\r\nEtag: \"v\"\r\n\r\n", false, -1},
      {"the connection's fields are the web server's", 200,
       {{"Connection", "close"}, {"Transfer-Encoding", "chunked"}, {"Date", "then"}}, "", true,
       false, "Status: 200 OK\r\nDate: then\r\nContent-Length: 0\r\n\r\n", true, 0},
      {"a code without a reason phrase", 799, {}, "", true, false,
       "Status: 799 status code 799\r\nContent-Length: 0\r\n\r\n", true, 0},
      {"a line end in a value cannot split the head", 200, {{"X-Split", "a\r\nInjected: 1"}},
       "", true, false, "Status: 200 OK\r\nX-Split: a  Injected: 1\r\nContent-Length: 0\r\n\r\n",
       true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    http::Header header;
    // Fields are added in table order, because the expected heads check that the handler's order
    // is kept.
    for (const auto& [name, value] : c.fields) header.add(name, value);
    // Text already in the buffer shows that the head is appended and nothing before it is
    // overwritten.
    std::string out = "kept";
    const http::FramingPlan plan =
        write_cgi_head(out, c.status, header, c.body, c.complete, c.head_request);
    EXPECT_EQ(out, "kept" + c.head);
    EXPECT_EQ(plan.send_body, c.send_body);
    // The plan's length counts only under length framing; the other framings are mapped to -1.
    // With a handler's Content-Length of 3 and the body "hello" the plan says 3, so at most "hel"
    // goes out.
    EXPECT_EQ(plan.framing == http::Framing::length ? plan.length : -1, c.length);
  }
}

}  // namespace
}  // namespace larch::fastcgi
