#include "framework/server/graceful/handover.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>

#include "framework/server/graceful/notes.h"

namespace larch::server {
namespace {

constexpr std::array<std::string_view, 3> hand_on_order = {"http", "https", "admin"};

std::size_t rank(std::string_view name) {
  return static_cast<std::size_t>(std::find(hand_on_order.begin(), hand_on_order.end(), name) -
                                  hand_on_order.begin());
}

void close_all(std::span<const int> fds) {
  for (int fd : fds) ::close(fd);
}

}  // namespace

Handover::Handover(InheritedSockets inherited) : inherited_(std::move(inherited)) {
  for (const InheritedListener& listener : inherited_.listeners) {
    unsettled_.push_back(listener.name);
  }
}

Handover::~Handover() {
  for (const InheritedListener& listener : inherited_.listeners) close_all(listener.sockets);
}

http::ListenResult Handover::listen(http::Server& server, std::string_view name,
                                    std::string_view address, http::Network network) {
  const std::lock_guard lock(mutex_);
  http::ListenResult result;
  const auto inherited =
      std::find_if(inherited_.listeners.begin(), inherited_.listeners.end(),
                   [&](const InheritedListener& listener) { return listener.name == name; });
  if (inherited != inherited_.listeners.end()) {
    result = http::adopt_listener(inherited->sockets, network, server.thread_count());
    if (!result.listener) close_all(inherited->sockets);
    inherited_.listeners.erase(inherited);
  } else {
    result = server.listen(address, network);
  }
  if (result.listener) {
    Kept kept{std::string(name), &server, {}};
    for (int fd : result.listener->descriptors()) {
      kept.sockets.emplace_back(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
    }
    kept_.push_back(std::move(kept));
  }
  settle(name);
  return result;
}

void Handover::release(std::string_view name) {
  const std::lock_guard lock(mutex_);
  std::erase_if(kept_, [&](const Kept& kept) { return kept.name == name; });
  settle(name);
}

void Handover::start(std::span<const std::string_view> expected) {
  const std::lock_guard lock(mutex_);
  std::vector<std::string> unused;
  for (const InheritedListener& listener : inherited_.listeners) {
    if (std::find(expected.begin(), expected.end(), listener.name) == expected.end()) {
      unused.push_back(listener.name);
    }
  }
  for (const std::string& name : unused) {
    graceful_note("no listener of this configuration takes over the sockets of \"" + name +
                  "\"; they are closed");
    std::erase_if(inherited_.listeners, [&](const InheritedListener& listener) {
      if (listener.name != name) return false;
      close_all(listener.sockets);
      return true;
    });
    settle(name);
  }
  started_ = true;
  tell_when_ready();
}

void Handover::settle(std::string_view name) {
  std::erase(unsettled_, name);
  tell_when_ready();
}

void Handover::tell_when_ready() {
  if (!started_ || !unsettled_.empty() || !inherited_.ready_channel) return;
  std::size_t sockets = 0;
  for (const Kept& kept : kept_) sockets += kept.sockets.size();
  graceful_note("took over " + std::to_string(sockets) + " listening sockets from process " +
                std::to_string(::getppid()));
  // The process that waits for this may be gone: no broken-pipe signal.
  const char ready = 1;
  ::send(inherited_.ready_channel.get(), &ready, 1, MSG_NOSIGNAL);
  inherited_.ready_channel.reset();
}

NewCopy Handover::start_new_copy(const sigset_t& mask) {
  const std::lock_guard lock(mutex_);
  std::vector<const Kept*> ordered;
  for (const Kept& kept : kept_) ordered.push_back(&kept);
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const Kept* a, const Kept* b) { return rank(a->name) < rank(b->name); });
  std::vector<HandedListener> listeners;
  for (const Kept* kept : ordered) {
    HandedListener& listener = listeners.emplace_back(HandedListener{kept->name, {}});
    for (const core::FileDescriptor& socket : kept->sockets)
      listener.sockets.push_back(socket.get());
  }
  NewCopy copy = server::start_new_copy(listeners, mask);
  if (copy.error.empty()) {
    std::size_t sockets = 0;
    std::string names;
    for (const HandedListener& listener : listeners) {
      sockets += listener.sockets.size();
      names += (names.empty() ? "" : ", ") + listener.name;
    }
    graceful_note("new process " + std::to_string(copy.pid) + " started, handed " +
                  std::to_string(sockets) + " listening sockets (" + names + ")");
  }
  return copy;
}

std::vector<http::Server*> Handover::servers() const {
  std::vector<http::Server*> servers;
  for (const Kept& kept : kept_) {
    if (std::find(servers.begin(), servers.end(), kept.server) == servers.end()) {
      servers.push_back(kept.server);
    }
  }
  return servers;
}

void Handover::stop_accepting() {
  const std::lock_guard lock(mutex_);
  for (http::Server* server : servers()) server->stop_accepting();
  for (Kept& kept : kept_) kept.sockets.clear();
}

std::size_t Handover::open_connections() {
  const std::lock_guard lock(mutex_);
  std::size_t open = 0;
  for (http::Server* server : servers()) open += server->open_connections();
  return open;
}

std::size_t Handover::drain(http::Clock::time_point deadline) {
  // Held throughout: no server may end while it is drained.
  const std::lock_guard lock(mutex_);
  std::size_t left = 0;
  for (http::Server* server : servers()) left += server->drain(deadline);
  return left;
}

}  // namespace larch::server
