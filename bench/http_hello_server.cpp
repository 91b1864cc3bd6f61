// The server side of the load scenario: the HTTP layer alone answering every
// request with a fixed small text, on the address given as the argument.

#include <cstdio>
#include <string>

#include "framework/http/server.h"

namespace {

asio::awaitable<void> hello(larch::http::ResponseWriter& writer, larch::http::Request&) {
  writer.header().set("Content-Type", "text/plain");
  writer.write("Hello, world");
  co_return;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string address = argc > 1 ? argv[1] : "127.0.0.1:8090";
  larch::http::Server server(hello, [](std::string_view message) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
  });
  auto result = server.listen(address, larch::http::Network::tcp);
  if (!result.listener) {
    std::fprintf(stderr, "%s\n", result.error.c_str());
    return 1;
  }
  const std::string error = server.serve(std::move(*result.listener));
  std::fprintf(stderr, "%s\n", error.c_str());
  return 1;
}
