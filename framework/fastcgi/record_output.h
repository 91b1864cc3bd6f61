#pragma once
// The sending side of one FastCGI connection. Requests answered at once
// write in turns, each a run of whole records, so that records never mix.
// Once a write has failed, or the connection was given up, nothing more is
// written and every write returns at once.

#include <cstdint>
#include <string_view>
#include <vector>

#include "framework/fastcgi/protocol.h"
#include "framework/http/event_loop.h"
#include "framework/http/transport.h"

namespace larch::fastcgi {

class RecordOutput {
 public:
  RecordOutput(http::Transport& transport, http::EventLoop& loop)
      : transport_(transport), loop_(loop) {}
  RecordOutput(const RecordOutput&) = delete;
  RecordOutput& operator=(const RecordOutput&) = delete;

  // STDOUT records carrying `head`, then `body`; with `last`, the empty
  // STDOUT record and END_REQUEST (request complete) follow.
  asio::awaitable<void> write_stdout(std::uint16_t request_id, std::string_view head,
                                     std::string_view body, bool last);
  // END_REQUEST alone: a request refused or aborted.
  asio::awaitable<void> write_end_request(std::uint16_t request_id, ProtocolStatus status);
  // Whole records of their own (management records).
  asio::awaitable<void> write_records(std::string_view records);

  bool broken() const { return broken_; }
  void give_up() { broken_ = true; }

 private:
  // Called only while another writer has the turn; returns with the turn.
  asio::awaitable<void> wait_for_turn();
  void pass_turn();

  http::Transport& transport_;
  http::EventLoop& loop_;
  bool busy_ = false;
  std::vector<http::Waiter*> waiting_;  // in turn order
  bool broken_ = false;
};

}  // namespace larch::fastcgi
