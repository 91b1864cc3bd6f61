#pragma once
// What graceful mode knows of the process's listeners: each one that
// serves, under its name ("http", "https", "admin"), with its server and a
// copy of its sockets, kept to hand to a new copy of the process. In a copy
// that a restart started it also holds the sockets it was handed, which its
// listeners take over instead of binding, and it tells the process that
// started it once every one of them serves. Any thread.

#include <signal.h>

#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framework/http/server.h"
#include "framework/server/graceful/inherited_sockets.h"
#include "framework/server/graceful/new_copy.h"

namespace larch::server {

class Handover {
 public:
  explicit Handover(InheritedSockets inherited);
  Handover(const Handover&) = delete;
  Handover& operator=(const Handover&) = delete;
  ~Handover();

  // The sockets of the listener `name`: the inherited ones when there are
  // any, else ones opened on the address for the server's threads. They
  // are kept for handing on until release(name).
  http::ListenResult listen(http::Server& server, std::string_view name, std::string_view address,
                            http::Network network);
  // The listener `name` has stopped serving, or will not serve.
  void release(std::string_view name);
  // The start hooks are done and the listeners named in `expected` start:
  // inherited sockets of any other listener are closed, and once each
  // inherited listener has been taken over or released, the process that
  // handed them on is told.
  void start(std::span<const std::string_view> expected);

  // Starts a new copy of the process with the listeners that serve now, in
  // the order HTTP, HTTPS, admin. `mask` is the copy's signal mask.
  NewCopy start_new_copy(const sigset_t& mask);
  // Every server stops accepting, and the kept sockets are closed, so that
  // nothing listens any more unless a new copy took them over.
  void stop_accepting();
  std::size_t open_connections();
  // Drains every server (http::Server::drain); how many connections are left.
  std::size_t drain(http::Clock::time_point deadline);

 private:
  struct Kept {
    std::string name;
    http::Server* server;
    std::vector<core::FileDescriptor> sockets;
  };

  void settle(std::string_view name);
  void tell_when_ready();
  std::vector<http::Server*> servers() const;

  std::mutex mutex_;
  std::vector<Kept> kept_;
  InheritedSockets inherited_;
  std::vector<std::string> unsettled_;  // inherited, neither taken over nor released
  bool started_ = false;
};

}  // namespace larch::server
