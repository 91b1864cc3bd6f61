#include "framework/server/fastcgi_serving.h"

#include <fcntl.h>
#include <unistd.h>

#include <optional>

#include "framework/fastcgi/connection.h"
#include "framework/http/net_error.h"
#include "framework/logs/logger.h"

namespace larch::server {
namespace {

std::string serve_listener(http::Server& server, http::ListenResult result) {
  if (!result.listener) return result.error;
  return server.serve(std::move(*result.listener), fastcgi::serve_connection);
}

std::string serve_standard_input(http::Server& server) {
  if (const std::optional<http::Network> network = http::listening_network(STDIN_FILENO)) {
    const int in = STDIN_FILENO;
    return serve_listener(server, http::adopt_listener({&in, 1}, *network, server.thread_count()));
  }
  // Standard output carries the answers; the console's lines go to standard
  // error from now on, so that none breaks into the records.
  const int out = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  if (out < 0) return http::operation_error("serve", "fd", "1", "dup", errno);
  ::dup2(STDERR_FILENO, STDOUT_FILENO);
  return server.serve_stream(STDIN_FILENO, out, "stdin", fastcgi::serve_connection);
}

}  // namespace

void serve_fastcgi(http::Server& server, const settings::ListenSettings& listen,
                   const std::string& address) {
  std::string error;
  if (listen.EnableStdIo) {
    error = serve_standard_input(server);
  } else if (listen.HTTPPort != 0) {
    const http::Network network = listen.ListenTCP4 ? http::Network::tcp4 : http::Network::tcp;
    error = serve_listener(server, server.listen(address, network));
  } else {
    error = serve_listener(server, http::open_unix_listener(address, server.thread_count()));
  }
  if (!error.empty()) logs::critical("FastCGI: ", error);
}

}  // namespace larch::server
