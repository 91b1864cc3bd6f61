#pragma once
// What a connection shares with its request body and its response stream:
// the transport, the time-outs with the deadlines of the request being
// served, and the workspace that holds its bytes. Waiting for the peer and
// for time happens here and in the transport only, so that the reading and
// framing above know neither sockets nor clocks.

#include <asio/awaitable.hpp>
#include <chrono>
#include <memory>
#include <span>

#include "framework/http/connection_list.h"
#include "framework/http/transport.h"
#include "framework/http/workspace.h"

namespace larch::http {

struct ConnectionIo {
  // Time-outs of 0 set no deadline. The connection is in `connections`
  // while this lives.
  ConnectionIo(Transport& transport, ConnectionList& connections, WorkspacePool& pool,
               std::chrono::seconds read_timeout, std::chrono::seconds write_timeout);
  ConnectionIo(const ConnectionIo&) = delete;
  ConnectionIo& operator=(const ConnectionIo&) = delete;
  ~ConnectionIo();

  // Waits for the next request and sets the deadline by which it must have
  // arrived: the first request's counts from the accept, a later one's from
  // its first byte. While idle the connection holds no workspace: it waits
  // for readability and takes one when bytes arrive. False when the peer
  // ended, or the read time-out passed, first. While the worker drains, a
  // connection that has answered before ends at once, and one that has not
  // waits for its first request only until the drain's grace ends.
  asio::awaitable<bool> next_request();
  // Some bytes by the read deadline (0 with no error: the peer ended).
  asio::awaitable<IoResult> read_some(std::span<char> into) {
    return transport.read_some(into, read_deadline);
  }
  // The time of an answer starts now.
  void start_answer();
  // Everything, by the write deadline; once a write has failed the
  // connection is broken and nothing more reaches the peer.
  asio::awaitable<bool> write_all(const Gather& parts);

  Transport& transport;
  ConnectionList::Entry entry;
  WorkspacePool& pool;
  std::unique_ptr<Workspace> workspace;  // only while a request is read or answered
  const std::chrono::seconds read_timeout;
  const std::chrono::seconds write_timeout;
  const Clock::time_point opened;
  Clock::time_point read_deadline = no_deadline;
  Clock::time_point write_deadline = no_deadline;
  bool first_request = true;
  bool broken = false;

 private:
  asio::awaitable<bool> wait_for_request(Clock::time_point deadline, bool first);
};

}  // namespace larch::http
