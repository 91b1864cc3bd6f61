#include "framework/http/server.h"

#include <sched.h>
#include <unistd.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/post.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>
#include <optional>
#include <thread>

#include "framework/core/duration_text.h"
#include "framework/http/accept_backoff.h"
#include "framework/http/connection_start.h"
#include "framework/http/net_error.h"
#include "framework/http/tls_context.h"

namespace larch::http {
namespace {

using asio::ip::tcp;

std::size_t usable_cpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<std::size_t>(count);
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace

// One listener being served: its acceptors (one per worker, each touched
// only on its worker's thread) and how serving ended.
struct detail::ListenState {
  std::string local_address;
  std::string network;
  std::optional<TlsContext> tls;  // none: plain TCP
  std::vector<tcp::acceptor*> acceptors;
  std::mutex mutex;
  std::condition_variable ended;
  std::optional<std::string> error;

  void end(std::string text) {
    const std::lock_guard lock(mutex);
    if (!error) error = std::move(text);
    ended.notify_all();
  }
};

namespace {

asio::awaitable<void> accept_loop(Worker& worker, std::shared_ptr<detail::ListenState> state,
                                  std::size_t index, bool ipv6, int fd) {
  tcp::acceptor acceptor(worker.context(), ipv6 ? tcp::v6() : tcp::v4(), fd);
  state->acceptors[index] = &acceptor;
  asio::steady_timer pause(worker.context());
  std::chrono::milliseconds delay{0};
  tcp::endpoint peer;
  while (true) {
    asio::error_code error;
    tcp::socket socket =
        co_await acceptor.async_accept(peer, asio::redirect_error(asio::use_awaitable, error));
    if (!error) {
      delay = std::chrono::milliseconds{0};
      if (state->tls) {
        start_tls_connection(worker, std::move(socket), peer, *state->tls);
      } else {
        start_connection(worker, std::move(socket), peer);
      }
      continue;
    }
    if (error == asio::error::operation_aborted || !acceptor.is_open()) break;
    const std::string text =
        operation_error("accept", state->network, state->local_address, "accept4", error.value());
    if (!is_temporary_accept_error(error.value())) {
      state->end(text);
      break;
    }
    delay = next_accept_delay(delay);
    worker.rules().error_log("http: Accept error: " + text + "; retrying in " +
                             core::duration_text(delay));
    pause.expires_after(delay);
    co_await pause.async_wait(asio::redirect_error(asio::use_awaitable, error));
  }
  state->acceptors[index] = nullptr;
}

}  // namespace

Server::Server(Handler handler, ErrorLog error_log, ServerOptions options) {
  rules_.handler = std::move(handler);
  rules_.error_log = std::move(error_log);
  rules_.read_timeout = options.read_timeout;
  rules_.write_timeout = options.write_timeout;
  const std::size_t threads = options.threads > 0 ? options.threads : usable_cpus();
  for (std::size_t i = 0; i < threads; ++i) workers_.push_back(std::make_unique<Worker>(rules_));
}

Server::~Server() {
  close();
  for (auto& worker : workers_) worker->stop();
}

void Server::start_workers() {
  if (started_) return;
  started_ = true;
  for (auto& worker : workers_) worker->start();
}

ListenResult Server::listen(std::string_view address, Network network) const {
  return open_listener(address, network, workers_.size());
}

std::string Server::serve(Listener listener) {
  return serve_listener(std::move(listener), nullptr);
}

std::string Server::serve(Listener listener, TlsContext tls) {
  return serve_listener(std::move(listener), &tls);
}

std::string Server::serve_listener(Listener listener, const TlsContext* tls) {
  auto state = std::make_shared<detail::ListenState>();
  if (tls) state->tls = *tls;
  state->local_address = listener.local_address();
  state->network = network_name(listener.network());
  const bool ipv6 = listener.is_ipv6();
  std::vector<int> sockets = listener.release_sockets();
  {
    const std::lock_guard lock(mutex_);
    if (closed_) {
      for (int fd : sockets) ::close(fd);
      return "http: Server closed";
    }
    start_workers();
    listening_.push_back(state);
    state->acceptors.assign(sockets.size(), nullptr);
    for (std::size_t i = 0; i < sockets.size(); ++i) {
      Worker& worker = *workers_[i % workers_.size()];
      asio::co_spawn(worker.context(), accept_loop(worker, state, i, ipv6, sockets[i]),
                     asio::detached);
    }
  }
  std::string error;
  {
    std::unique_lock lock(state->mutex);
    state->ended.wait(lock, [&] { return state->error.has_value(); });
    error = *state->error;
  }
  // Every acceptor of this listener stops, each on its own thread.
  for (std::size_t i = 0; i < state->acceptors.size(); ++i) {
    Worker& worker = *workers_[i % workers_.size()];
    asio::post(worker.context(), [state, i] {
      if (tcp::acceptor* acceptor = state->acceptors[i]) {
        asio::error_code ignored;
        acceptor->close(ignored);
      }
    });
  }
  const std::lock_guard lock(mutex_);
  std::erase(listening_, state);
  return error;
}

std::string Server::listen_and_serve(std::string_view address, Network network) {
  ListenResult result = listen(address.empty() ? std::string_view(":http") : address, network);
  if (!result.listener) return result.error;
  return serve(std::move(*result.listener));
}

std::string Server::listen_and_serve_tls(std::string_view address, Network network,
                                         const TlsConfig& config) {
  TlsContextResult tls = make_tls_context(config);
  if (!tls.context) return tls.error;
  return listen_and_serve_tls(address, network, std::move(*tls.context));
}

std::string Server::listen_and_serve_tls(std::string_view address, Network network,
                                         TlsContext tls) {
  ListenResult result = listen(address.empty() ? std::string_view(":https") : address, network);
  if (!result.listener) return result.error;
  return serve(std::move(*result.listener), std::move(tls));
}

std::size_t Server::listener_count() {
  const std::lock_guard lock(mutex_);
  return listening_.size();
}

void Server::close() {
  std::vector<std::shared_ptr<detail::ListenState>> listening;
  {
    const std::lock_guard lock(mutex_);
    closed_ = true;
    listening = listening_;
  }
  for (auto& state : listening) state->end("http: Server closed");
}

}  // namespace larch::http
