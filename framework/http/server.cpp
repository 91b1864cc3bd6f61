#include "framework/http/server.h"

#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/local/stream_protocol.hpp>
#include <asio/post.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>
#include <atomic>
#include <cstring>
#include <future>
#include <optional>
#include <system_error>
#include <thread>

#include "framework/core/duration_text.h"
#include "framework/http/accept_backoff.h"
#include "framework/http/connection_start.h"
#include "framework/http/descriptor_transport.h"
#include "framework/http/limits.h"
#include "framework/http/net_error.h"
#include "framework/http/peer_text.h"
#include "framework/http/plain_transport.h"
#include "framework/http/tls_context.h"

namespace larch::http {
namespace {

using asio::ip::tcp;
using local_stream = asio::local::stream_protocol;

// How often a drain looks whether connections are left: off the request path.
constexpr std::chrono::milliseconds drain_poll_interval{5};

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

// One listener being served: how its connections are served, its
// acceptors (one per worker, each touched only on its worker's thread, and
// stopped through stop_accepting) and how serving ended.
struct detail::ListenState {
  std::string local_address;
  std::string network;
  std::optional<TlsContext> tls;      // none: plain TCP
  ConnectionServer serve_connection;  // set: every connection is served by it
  std::vector<std::function<void()>> stop_accepting;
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

// Accepts one connection with close-on-exec set from the start, so that no
// program that another thread starts meanwhile inherits it.
template <class Protocol>
asio::awaitable<typename Protocol::socket> accept_connection(
    typename Protocol::acceptor& acceptor, typename Protocol::endpoint& peer,
    asio::error_code& error) {
  using Socket = typename Protocol::socket;
  while (true) {
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    const int fd = ::accept4(acceptor.native_handle(), reinterpret_cast<sockaddr*>(&address), &size,
                             SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd >= 0) {
      std::memcpy(peer.data(), &address, size);
      peer.resize(size);
      error.clear();
      co_return Socket(acceptor.get_executor(), peer.protocol(), fd);
    }
    // A connection that its peer gave up before it was accepted is no failure.
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != ECONNABORTED && errno != EINTR) {
      error.assign(errno, asio::system_category());
      co_return Socket(acceptor.get_executor());
    }
    co_await acceptor.async_wait(Protocol::acceptor::wait_read,
                                 asio::redirect_error(asio::use_awaitable, error));
    if (error) co_return Socket(acceptor.get_executor());
  }
}

asio::awaitable<void> serve_plain_with(Worker& worker, tcp::socket socket, std::string remote_addr,
                                       ConnectionServer serve_connection) {
  PlainTransport transport(std::move(socket));
  co_await serve_connection(worker, transport, remote_addr);
}

asio::awaitable<void> serve_descriptor_with(Worker& worker, int fd, std::string remote_addr,
                                            ConnectionServer serve_connection) {
  DescriptorTransport transport(worker.context(), fd, fd);
  co_await serve_connection(worker, transport, remote_addr);
}

void start(Worker& worker, const detail::ListenState& state, tcp::socket socket,
           const tcp::endpoint& peer) {
  if (state.serve_connection) {
    asio::co_spawn(worker.context(),
                   serve_plain_with(worker, std::move(socket), peer_text(peer),
                                    state.serve_connection),
                   asio::detached);
  } else if (state.tls) {
    start_tls_connection(worker, std::move(socket), peer, *state.tls);
  } else {
    start_connection(worker, std::move(socket), peer);
  }
}

void start(Worker& worker, const detail::ListenState& state, local_stream::socket socket,
           const local_stream::endpoint& peer) {
  // A peer that bound no name of its own is unnamed, "@".
  std::string remote_addr = peer.path().empty() ? "@" : peer.path();
  asio::co_spawn(worker.context(),
                 serve_descriptor_with(worker, socket.release(), std::move(remote_addr),
                                       state.serve_connection),
                 asio::detached);
}

template <class Protocol>
asio::awaitable<void> accept_loop(Worker& worker, std::shared_ptr<detail::ListenState> state,
                                  std::size_t index, Protocol protocol, int fd) {
  typename Protocol::acceptor acceptor(worker.context(), protocol, fd);
  state->stop_accepting[index] = [&acceptor] {
    asio::error_code ignored;
    acceptor.close(ignored);
  };
  asio::steady_timer pause(worker.context());
  std::chrono::milliseconds delay{0};
  typename Protocol::endpoint peer;
  while (true) {
    asio::error_code error;
    typename Protocol::socket socket = co_await accept_connection<Protocol>(acceptor, peer, error);
    if (!error) {
      delay = std::chrono::milliseconds{0};
      start(worker, *state, std::move(socket), peer);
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
  state->stop_accepting[index] = nullptr;
}

asio::awaitable<void> serve_open_stream(Worker& worker, int in, int out, std::string remote_addr,
                                        ConnectionServer serve_connection,
                                        std::promise<std::string> ended) {
  std::string error;
  try {
    DescriptorTransport transport(worker.context(), in, out);
    co_await serve_connection(worker, transport, remote_addr);
  } catch (const std::system_error& failure) {
    error = "serve fd " + std::to_string(in) + ": " + failure.code().message();
  } catch (const std::exception& failure) {
    error = failure.what();
  }
  ended.set_value(std::move(error));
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
  return serve_listener(std::move(listener), nullptr, nullptr);
}

std::string Server::serve(Listener listener, TlsContext tls) {
  return serve_listener(std::move(listener), &tls, nullptr);
}

std::string Server::serve(Listener listener, ConnectionServer serve_connection) {
  return serve_listener(std::move(listener), nullptr, std::move(serve_connection));
}

std::string Server::serve_listener(Listener listener, const TlsContext* tls,
                                   ConnectionServer serve_connection) {
  auto state = std::make_shared<detail::ListenState>();
  if (tls) state->tls = *tls;
  state->serve_connection = std::move(serve_connection);
  state->local_address = listener.local_address();
  state->network = network_name(listener.network());
  if (listener.is_unix() && !state->serve_connection) {
    return "serve unix " + state->local_address + ": HTTP is served over TCP only";
  }
  const bool unix_socket = listener.is_unix();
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
    state->stop_accepting.resize(sockets.size());
    if (accepting_stopped_) {
      for (int fd : sockets) ::close(fd);
      sockets.clear();
    }
    for (std::size_t i = 0; i < sockets.size(); ++i) {
      Worker& worker = *workers_[i % workers_.size()];
      if (unix_socket) {
        asio::co_spawn(worker.context(),
                       accept_loop(worker, state, i, local_stream(), sockets[i]), asio::detached);
      } else {
        asio::co_spawn(worker.context(),
                       accept_loop(worker, state, i, ipv6 ? tcp::v6() : tcp::v4(), sockets[i]),
                       asio::detached);
      }
    }
  }
  std::string error;
  {
    std::unique_lock lock(state->mutex);
    state->ended.wait(lock, [&] { return state->error.has_value(); });
    error = *state->error;
  }
  stop_acceptors(state);
  const std::lock_guard lock(mutex_);
  std::erase(listening_, state);
  return error;
}

// Every acceptor of the listener stops, each on its own thread.
void Server::stop_acceptors(const std::shared_ptr<detail::ListenState>& state) {
  for (std::size_t i = 0; i < state->stop_accepting.size(); ++i) {
    Worker& worker = *workers_[i % workers_.size()];
    asio::post(worker.context(), [state, i] {
      if (state->stop_accepting[i]) state->stop_accepting[i]();
    });
  }
}

void Server::stop_accepting() {
  const std::lock_guard lock(mutex_);
  accepting_stopped_ = true;
  for (const auto& state : listening_) stop_acceptors(state);
}

std::string Server::serve_stream(int in, int out, std::string remote_addr,
                                 ConnectionServer serve_connection) {
  {
    const std::lock_guard lock(mutex_);
    if (closed_) return "http: Server closed";
    start_workers();
  }
  std::promise<std::string> ended;
  std::future<std::string> error = ended.get_future();
  Worker& worker = *workers_.front();
  asio::co_spawn(worker.context(),
                 serve_open_stream(worker, in, out, std::move(remote_addr),
                                   std::move(serve_connection), std::move(ended)),
                 asio::detached);
  return error.get();
}

std::size_t Server::drain(Clock::time_point deadline) {
  {
    const std::lock_guard lock(mutex_);
    if (!started_) return 0;
  }
  const Clock::time_point grace_end =
      std::min(deadline, Clock::now() + limits::drain_first_request_grace);
  // Each worker starts draining after what it was asked to do before, such
  // as starting a connection it accepted: only then does its count hold.
  auto started = std::make_shared<std::atomic<std::size_t>>(0);
  for (auto& worker : workers_) {
    asio::post(worker->context(), [&list = worker->connections(), grace_end, started] {
      list.drain(grace_end);
      started->fetch_add(1, std::memory_order_release);
    });
  }
  while (true) {
    const std::size_t left = open_connections();
    const bool counted = started->load(std::memory_order_acquire) == workers_.size();
    if ((counted && left == 0) || Clock::now() >= deadline) return left;
    std::this_thread::sleep_for(drain_poll_interval);
  }
}

std::size_t Server::open_connections() const {
  std::size_t open = 0;
  for (const auto& worker : workers_) open += worker->connections().size();
  return open;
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
