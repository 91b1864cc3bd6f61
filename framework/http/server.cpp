#include "framework/http/server.h"

#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <atomic>
#include <cerrno>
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
// acceptors (one per worker, each touched only on its worker's thread),
// their shared pause and how serving ended.
struct detail::ListenState {
  std::string local_address;
  std::string network;
  std::optional<TlsContext> tls;      // none: plain TCP
  ConnectionServer serve_connection;  // set: every connection is served by it
  AcceptPause pause;
  std::vector<Acceptor*> acceptors;
  std::mutex mutex;
  std::condition_variable ended;
  std::optional<std::string> error;

  void end(std::string text) {
    const std::lock_guard lock(mutex);
    if (!error) error = std::move(text);
    ended.notify_all();
  }
};

// One worker's accepting on one listening socket.
struct detail::Acceptor {
  Watch* watch = nullptr;
  Waiter pause;
  bool closing = false;
};

namespace {

asio::awaitable<void> serve_plain_with(Worker& worker, int fd, std::string remote_addr,
                                       ConnectionServer serve_connection) {
  PlainTransport transport(worker.loop(), fd);
  if (!transport.usable()) co_return;
  co_await serve_connection(worker, transport, remote_addr);
}

void start(Worker& worker, const detail::ListenState& state, int fd, std::string remote_addr) {
  if (state.serve_connection) {
    asio::co_spawn(worker.context(),
                   serve_plain_with(worker, fd, std::move(remote_addr), state.serve_connection),
                   asio::detached);
  } else if (state.tls) {
    start_tls_connection(worker, fd, std::move(remote_addr), *state.tls);
  } else {
    start_connection(worker, fd, std::move(remote_addr));
  }
}

asio::awaitable<void> serve_open_stream(Worker& worker, int in, int out, std::string remote_addr,
                                        ConnectionServer serve_connection,
                                        std::promise<std::string> ended) {
  std::string error;
  try {
    DescriptorTransport transport(worker.loop(), in, out);
    co_await serve_connection(worker, transport, remote_addr);
  } catch (const std::system_error& failure) {
    error = "serve fd " + std::to_string(in) + ": " + failure.code().message();
  } catch (const std::exception& failure) {
    error = failure.what();
  }
  ended.set_value(std::move(error));
}

asio::awaitable<void> accept_loop(Worker& worker, std::shared_ptr<detail::ListenState> state,
                                  std::size_t index, int fd) {
  EventLoop& loop = worker.loop();
  detail::Acceptor acceptor;
  acceptor.watch = loop.watch(fd);
  if (acceptor.watch == nullptr) {
    state->end(operation_error("accept", state->network, state->local_address, "epoll_ctl", errno));
    co_return;
  }
  state->acceptors[index] = &acceptor;
  Watch& watch = *acceptor.watch;
  while (!acceptor.closing) {
    if (!watch.readable) {
      if (co_await loop.wait_readable(watch, no_deadline) != WaitResult::ready) break;
      continue;
    }
    sockaddr_storage peer{};
    socklen_t peer_size = sizeof peer;
    const int connection = ::accept4(watch.fd, reinterpret_cast<sockaddr*>(&peer), &peer_size,
                                     SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (connection >= 0) {
      state->pause.accepted();
      start(worker, *state, connection, peer_text(peer));
      continue;
    }
    const int error = errno;
    if (error == EAGAIN || error == EWOULDBLOCK) {
      watch.readable = false;
      continue;
    }
    // A connection that its peer gave up before it was accepted is no failure.
    if (error == ECONNABORTED || error == EINTR) continue;
    const std::string text =
        operation_error("accept", state->network, state->local_address, "accept4", error);
    if (!is_temporary_accept_error(error)) {
      state->end(text);
      break;
    }
    const AcceptPause::Step step = state->pause.failed(Clock::now());
    if (step.starts) {
      worker.rules().error_log("http: Accept error: " + text + "; retrying in " +
                               core::duration_text(step.delay));
    }
    if (co_await loop.sleep_until(acceptor.pause, step.until) == WaitResult::cancelled) break;
  }
  state->acceptors[index] = nullptr;
  loop.unwatch(acceptor.watch, true);
}

}  // namespace

Server::Server(Handler handler, ErrorLog error_log, ServerOptions options) {
  rules_.handler = std::move(handler);
  rules_.error_log = std::move(error_log);
  rules_.read_timeout = options.read_timeout;
  rules_.write_timeout = options.write_timeout;
  const std::size_t threads = options.threads > 0 ? options.threads : usable_cpus();
  for (std::size_t i = 0; i < threads; ++i)
    workers_.push_back(std::make_unique<Worker>(rules_, options.engine));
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
    if (accepting_stopped_) {
      for (int fd : sockets) ::close(fd);
      sockets.clear();
    }
    for (std::size_t i = 0; i < sockets.size(); ++i) {
      Worker& worker = *workers_[i % workers_.size()];
      worker.post([&worker, state, i, fd = sockets[i]] {
        asio::co_spawn(worker.context(), accept_loop(worker, state, i, fd), asio::detached);
      });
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
  for (std::size_t i = 0; i < state->acceptors.size(); ++i) {
    Worker& worker = *workers_[i % workers_.size()];
    worker.post([&worker, state, i] {
      if (detail::Acceptor* acceptor = state->acceptors[i]) {
        acceptor->closing = true;
        worker.loop().cancel(acceptor->watch->reader);
        worker.loop().cancel(acceptor->pause);
      }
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
  worker.post([&worker, in, out, remote_addr = std::move(remote_addr),
               serve_connection = std::move(serve_connection),
               ended = std::make_shared<std::promise<std::string>>(std::move(ended))]() mutable {
    asio::co_spawn(worker.context(),
                   serve_open_stream(worker, in, out, std::move(remote_addr),
                                     std::move(serve_connection), std::move(*ended)),
                   asio::detached);
  });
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
    worker->post([&list = worker->connections(), grace_end, started] {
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

bool Server::accepting() {
  const std::lock_guard lock(mutex_);
  return !accepting_stopped_ && !closed_ && !listening_.empty();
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
