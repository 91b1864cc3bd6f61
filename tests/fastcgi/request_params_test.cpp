#include "framework/fastcgi/request_params.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/fastcgi_client.h"

namespace larch::fastcgi {
namespace {

using larch::testing::FcgiParams;
using larch::testing::nginx_params;

std::vector<NameValue> views(const FcgiParams& params) {
  std::vector<NameValue> pairs;
  for (const auto& [name, value] : params) pairs.push_back({name, value});
  return pairs;
}

std::vector<std::string> fields(const http::Request& request) {
  std::vector<std::string> lines;
  for (const http::Header::Field& field : request.header) {
    lines.push_back(field.name + ": " + field.value);
  }
  return lines;
}

struct Case {
  const char* name;
  FcgiParams params;
  std::string method, target, path, query, proto, host, remote_addr;
  std::vector<std::string> fields;
  std::int64_t content_length = -1;
};

TEST(RequestParams, BuildsTheRequestAsTheHttpServerWould) {
  const Case cases[] = {
      {"nginx's parameters for a GET",
       nginx_params("GET", "/fort%6Eite?x=1&y",
                    {{"HTTP_USER_AGENT", "curl/8"}, {"HTTP_ACCEPT", "*/*"}}),
       "GET", "/fort%6Eite?x=1&y", "/fortnite", "x=1&y", "HTTP/1.1", "localhost",
       "127.0.0.1:41000", {"User-Agent: curl/8", "Accept: */*"}},
      {"a POST: the HTTP_ fields keep their order, CONTENT_TYPE is not doubled",
       nginx_params("POST", "/",
                    {{"HTTP_CONTENT_TYPE", "application/x-www-form-urlencoded"},
                     {"HTTP_CONTENT_LENGTH", "3"},
                     {"HTTP_X_FORWARDED_FOR", "203.0.113.9"}},
                    "3"),
       "POST", "/", "/", "", "HTTP/1.1", "localhost", "127.0.0.1:41000",
       {"Content-Type: application/x-www-form-urlencoded", "Content-Length: 3",
        "X-Forwarded-For: 203.0.113.9"},
       3},
      {"CONTENT_TYPE and CONTENT_LENGTH alone become fields",
       {{"REQUEST_METHOD", "PUT"}, {"REQUEST_URI", "/u"}, {"CONTENT_TYPE", "text/plain"},
        {"CONTENT_LENGTH", "12"}, {"HTTP_TRANSFER_ENCODING", "chunked"}},
       "PUT", "/u", "/u", "", "HTTP/1.1", "", "",
       {"Content-Type: text/plain", "Content-Length: 12"}, 12},
      {"no REQUEST_URI: SCRIPT_NAME, PATH_INFO and QUERY_STRING",
       {{"REQUEST_METHOD", "GET"}, {"SCRIPT_NAME", "/app"}, {"PATH_INFO", "/a b"},
        {"QUERY_STRING", "q=%20"}, {"SERVER_PROTOCOL", "HTTP/1.0"}, {"REMOTE_ADDR", "::1"},
        {"REMOTE_PORT", "5"}},
       "GET", "/app/a b?q=%20", "/app/a b", "q=%20", "HTTP/1.0", "", "[::1]:5", {}},
      {"QUERY_STRING wins over the query of REQUEST_URI",
       {{"REQUEST_METHOD", "GET"}, {"REQUEST_URI", "/?old"}, {"QUERY_STRING", "new"}},
       "GET", "/?old", "/", "new", "HTTP/1.1", "", "", {}},
      {"an absolute target names the host",
       {{"REQUEST_METHOD", "GET"}, {"REQUEST_URI", "http://example.com/p"},
        {"HTTP_HOST", "other"}, {"REMOTE_ADDR", "10.0.0.1"}},
       "GET", "http://example.com/p", "/p", "", "HTTP/1.1", "example.com", "10.0.0.1", {}},
      {"Pragma: no-cache reads as Cache-Control",
       {{"REQUEST_METHOD", "GET"}, {"REQUEST_URI", "/"}, {"HTTP_PRAGMA", "no-cache"}},
       "GET", "/", "/", "", "HTTP/1.1", "", "", {"Pragma: no-cache", "Cache-Control: no-cache"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<NameValue> pairs = views(c.params);
    RequestTexts texts;
    http::Request request;
    ASSERT_FALSE(fill_request(pairs, texts, request));
    EXPECT_EQ(request.method, c.method);
    EXPECT_EQ(request.target, c.target);
    EXPECT_EQ(request.path, c.path);
    EXPECT_EQ(request.raw_query, c.query);
    EXPECT_EQ(request.proto, c.proto);
    EXPECT_EQ(request.host, c.host);
    EXPECT_EQ(request.remote_addr, c.remote_addr);
    EXPECT_EQ(fields(request), c.fields);
    EXPECT_EQ(request.content_length, c.content_length);
    EXPECT_TRUE(request.transfer_encoding.empty());
  }
}

TEST(RequestParams, RefusesParametersThatDescribeNoRequest) {
  const struct {
    FcgiParams params;
    std::string_view reason;
  } cases[] = {
      {{{"REQUEST_URI", "/"}}, "missing REQUEST_METHOD"},
      {{{"REQUEST_METHOD", "GET"}, {"REQUEST_URI", "no-slash"}}, "malformed request target"},
      {{{"REQUEST_METHOD", "GET"}, {"REQUEST_URI", "/%zz"}}, "malformed request target"},
      {{{"REQUEST_METHOD", "POST"}, {"REQUEST_URI", "/"}, {"CONTENT_LENGTH", "-1"}},
       "bad Content-Length"},
      {{{"REQUEST_METHOD", "POST"}, {"REQUEST_URI", "/"}, {"HTTP_CONTENT_LENGTH", "1e3"}},
       "bad Content-Length"},
  };
  for (const auto& c : cases) {
    const std::vector<NameValue> pairs = views(c.params);
    RequestTexts texts;
    http::Request request;
    const std::optional<ParamsRefusal> refusal = fill_request(pairs, texts, request);
    ASSERT_TRUE(refusal) << c.reason;
    EXPECT_EQ(refusal->status, 400);
    EXPECT_EQ(refusal->reason, c.reason);
  }
}

TEST(RequestParams, ANextRequestKeepsNothingOfTheLast) {
  RequestTexts texts;
  http::Request request;
  const FcgiParams first = nginx_params("POST", "/a", {{"HTTP_COOKIE", "c=1"}}, "2");
  const FcgiParams second = {{"REQUEST_METHOD", "GET"}, {"REQUEST_URI", "/b"}};
  const std::vector<NameValue> first_pairs = views(first);
  const std::vector<NameValue> second_pairs = views(second);
  ASSERT_FALSE(fill_request(first_pairs, texts, request));
  ASSERT_FALSE(fill_request(second_pairs, texts, request));
  EXPECT_EQ(request.path, "/b");
  EXPECT_TRUE(fields(request).empty());
  EXPECT_EQ(request.content_length, -1);
  EXPECT_EQ(request.host, "");
  EXPECT_EQ(request.remote_addr, "");
}

}  // namespace
}  // namespace larch::fastcgi
