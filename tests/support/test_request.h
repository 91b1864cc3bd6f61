#pragma once
// A request as the HTTP layer would hand it to the handler, built from a
// method, a target, header fields and a body, for in-process tests.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "framework/http/request.h"
#include "framework/http/request_target.h"
#include "tests/support/string_body.h"

namespace larch::testing {

struct TestRequest {
  using Fields = std::initializer_list<std::pair<std::string_view, std::string_view>>;

  // `chunked`: the body comes without a declared length.
  TestRequest(std::string method_text, std::string target_text, Fields fields = {},
              std::string body_text = {}, bool chunked = false)
      : method(std::move(method_text)), target(std::move(target_text)), body(body_text, 1000) {
    request.method = method;
    request.target = target;
    request.proto = "HTTP/1.1";
    if (auto parts = http::split_target(method, target)) {
      http::percent_decode(parts->path, request.path);
      request.raw_query = parts->query;
      request.host = parts->host_from_target ? parts->host : std::string_view("example.test");
    }
    for (auto [name, value] : fields) request.header.add(name, value);
    if (chunked) {
      request.transfer_encoding = "chunked";
    } else if (!body_text.empty()) {
      request.content_length = static_cast<std::int64_t>(body_text.size());
    }
    request.body = &body;
    request.remote_addr = "127.0.0.1:40000";
  }
  TestRequest(const TestRequest&) = delete;
  TestRequest& operator=(const TestRequest&) = delete;

  std::string method;
  std::string target;
  StringBody body;
  http::Request request;
};

}  // namespace larch::testing
