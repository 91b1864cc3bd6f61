#pragma once
// The HTTP/1.x server: one coroutine per connection on N worker threads
// (N = the CPUs this process may run on, unless set), each thread with its
// own io_context and its own acceptor on every listener's port.
//
// Listening and serving are separate steps, so that a caller can tell a
// failed listen from a failed serve:
//
//   Server server(handler, error_log, {.read_timeout = 5s, .write_timeout = 5s});
//   ListenResult result = server.listen(":8080", Network::tcp);
//   if (!result.listener) report("listen", result.error);
//   else report("serve", server.serve(std::move(*result.listener)));  // blocks
//
// A listener is served over TLS when serve() is given a TLS context
// (tls_context.h); the connections are the same otherwise. A listener whose
// connections speak another protocol is served with a ConnectionServer of
// the caller's: the server still accepts, backs off and reports.
//
// Time-outs (0: none): a request's line, header fields and body must arrive
// within read_timeout of the moment its reading began, the answer must be
// written within write_timeout of the moment its header was read, and an
// idle persistent connection is closed after read_timeout.
//
// A graceful stop: stop_accepting(), then drain(deadline) lets the
// connections finish their answers, then close().

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "framework/http/handler.h"
#include "framework/http/listener.h"
#include "framework/http/transport.h"
#include "framework/http/worker.h"

namespace larch::http {

namespace detail {
struct ListenState;
struct Acceptor;
}
class TlsContext;

// Serves one connection to its end, on the worker's thread, reading and
// writing only through the transport; `remote_addr` names the peer.
using ConnectionServer =
    std::function<asio::awaitable<void>(Worker&, Transport&, std::string_view remote_addr)>;

struct ServerOptions {
  std::chrono::seconds read_timeout{0};
  std::chrono::seconds write_timeout{0};
  std::size_t threads = 0;  // 0: one per CPU the process may run on
  // The ring is used wherever it works; epoll forces the fallback, for tests.
  Engine engine = Engine::best;
};

class Server {
 public:
  Server(Handler handler, ErrorLog error_log, ServerOptions options = {});
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;
  // Stops every worker; serve() calls must have returned (see close()).
  ~Server();

  // Opens the listening sockets, one per worker thread. An address with an
  // empty host listens on every interface; the port may be 0.
  ListenResult listen(std::string_view address, Network network) const;
  // Accepts and serves connections until accepting fails for good (then
  // returns that error's text, "accept tcp [::]:8080: accept4: ...") or
  // until close() (then "http: Server closed"). Blocks; may run for several
  // listeners at once, each from its own thread.
  std::string serve(Listener listener);
  // The same, each connection over TLS with the context.
  std::string serve(Listener listener, TlsContext tls);
  // The same, each connection served by `serve_connection`; the only way to
  // serve a Unix-domain listener.
  std::string serve(Listener listener, ConnectionServer serve_connection);
  // Serves one connection that is already open, reading from `in` and
  // writing to `out` (one descriptor both ways when they are the same), on
  // one worker thread; takes over the descriptors. Returns "" once the
  // connection has ended, or why the descriptors could not be served.
  std::string serve_stream(int in, int out, std::string remote_addr,
                           ConnectionServer serve_connection);
  // Stops accepting on every listener and makes every serve() return.
  // Connections already accepted go on.
  void close();

  // Stops accepting on every listener, also on those served later; serve()
  // still returns only at close(). Connections already accepted go on.
  void stop_accepting();
  // From now on each connection ends after its current answer, and those
  // that wait for a further request end at once; one that has not sent its
  // first request has limits::drain_first_request_grace for it. Returns
  // once no connection is left or the deadline has passed, with how many
  // are left. Call it after stop_accepting(), from a thread of the caller's.
  std::size_t drain(Clock::time_point deadline);
  // How many connections are open now. Any thread.
  std::size_t open_connections() const;

  std::size_t thread_count() const { return workers_.size(); }
  // How many listeners are being served now. Any thread.
  std::size_t listener_count();
  // Whether a listener is served and accepts: none has since stop_accepting()
  // or close(), though serve() goes on until close(). Any thread.
  bool accepting();

 private:
  void start_workers();
  std::string serve_listener(Listener listener, const TlsContext* tls,
                             ConnectionServer serve_connection);
  void stop_acceptors(const std::shared_ptr<detail::ListenState>& state);

  ServingRules rules_;
  std::vector<std::unique_ptr<Worker>> workers_;
  std::mutex mutex_;
  bool started_ = false;
  bool closed_ = false;
  bool accepting_stopped_ = false;
  std::vector<std::shared_ptr<detail::ListenState>> listening_;
};

}  // namespace larch::http
