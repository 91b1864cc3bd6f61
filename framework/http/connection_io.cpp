#include "framework/http/connection_io.h"

#include <algorithm>

namespace larch::http {

ConnectionIo::ConnectionIo(Transport& transport, ConnectionList& connections, WorkspacePool& pool,
                           std::chrono::seconds read_timeout, std::chrono::seconds write_timeout)
    : transport(transport),
      entry(connections, transport),
      pool(pool),
      read_timeout(read_timeout),
      write_timeout(write_timeout),
      opened(transport.now()) {}

ConnectionIo::~ConnectionIo() {
  if (workspace) pool.release(std::move(workspace));
}

asio::awaitable<bool> ConnectionIo::next_request() {
  const bool first = std::exchange(first_request, false);
  if (workspace && workspace->buffered() > 0) {
    // It came behind the last one.
    read_deadline = deadline_after(read_timeout, transport.now());
    co_return true;
  }
  if (workspace) pool.release(std::move(workspace));
  const Clock::time_point idle_deadline =
      deadline_after(read_timeout, first ? opened : transport.now());
  const bool arrived = co_await wait_for_request(idle_deadline, first);
  if (!arrived) co_return false;
  workspace = pool.acquire();
  read_deadline = first ? idle_deadline : deadline_after(read_timeout, transport.now());
  co_return true;
}

asio::awaitable<bool> ConnectionIo::wait_for_request(Clock::time_point deadline, bool first) {
  const ConnectionList& connections = entry.list();
  while (true) {
    if (connections.draining()) {
      // One accepted just before the drain began still gets its first
      // request, whose bytes may be on their way.
      if (!first) co_return transport.input_pending();
      deadline = std::min(deadline, connections.first_request_deadline());
    }
    entry.begin_wait();
    const bool readable = co_await transport.wait_readable(deadline);
    if (!entry.end_wait() || readable) co_return readable;
  }
}

void ConnectionIo::start_answer() {
  write_deadline = deadline_after(write_timeout, transport.now());
}

asio::awaitable<bool> ConnectionIo::write_all(const Gather& parts) {
  const bool written = co_await transport.write_all(parts, write_deadline);
  broken = broken || !written;
  co_return written;
}

}  // namespace larch::http
