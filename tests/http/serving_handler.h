#pragma once
// The handler that the tests of connections serve: the request's path says
// what it does. Also a GET head to send.

#include <asio/awaitable.hpp>
#include <atomic>
#include <charconv>
#include <stdexcept>
#include <string>
#include <string_view>

#include "framework/http/request.h"
#include "framework/http/response_writer.h"

namespace larch::http::testing {

inline std::atomic<int> handler_calls{0};

inline std::size_t number_after(std::string_view path, std::string_view prefix) {
  std::size_t value = 0;
  path.remove_prefix(prefix.size());
  std::from_chars(path.data(), path.data() + path.size(), value);
  return value;
}

inline asio::awaitable<std::string> read_body(Request& request) {
  std::string body;
  char buffer[1000];
  while (std::size_t n = co_await request.body->read(buffer)) body.append(buffer, n);
  co_return body;
}

//   /size/N      N bytes "x"               /echo        the request body back
//   /describe    method, path, query, host and declared length
//   /declared/N  N bytes "y" under a declared Content-Length of 5
//   /flush       "first " flushed, then "second"
//   /twice       WriteHeader 201, then 500  /no-content  204 with a body written
//   /panic       throws                    /close       "bye" with Connection: close
//   anything else: nothing written
inline asio::awaitable<void> serving_handler(ResponseWriter& writer, Request& request) {
  ++handler_calls;
  const std::string_view path = request.path;
  if (path.starts_with("/size/")) {
    writer.write(std::string(number_after(path, "/size/"), 'x'));
  } else if (path == "/echo") {
    const std::string body = co_await read_body(request);
    writer.header().set("Content-Type", "text/plain");
    writer.write(body);
  } else if (path == "/describe") {
    writer.write(std::string(request.method) + " " + request.path + " " +
                 std::string(request.raw_query) + " " + std::string(request.host) + " " +
                 std::to_string(request.content_length));
  } else if (path.starts_with("/declared/")) {
    writer.header().set("Content-Length", "5");
    writer.write(std::string(number_after(path, "/declared/"), 'y'));
  } else if (path == "/flush") {
    writer.write("first ");
    co_await writer.flush();
    if (!writer.header_sent()) throw std::logic_error("flush sent no header");
    writer.write("second");
  } else if (path == "/twice") {
    writer.write_header(201);
    writer.write_header(500);
  } else if (path == "/no-content") {
    writer.write_header(204);
    writer.write("dropped");
  } else if (path == "/panic") {
    throw std::runtime_error("boom");
  } else if (path == "/close") {
    writer.header().set("Connection", "close");
    writer.write("bye");
  }
  co_return;
}

inline std::string get(std::string_view path, std::string_view extra = "") {
  return "GET " + std::string(path) + " HTTP/1.1\r\nHost: test\r\n" + std::string(extra) + "\r\n";
}

}  // namespace larch::http::testing
