#include "framework/http/connection.h"

#include <algorithm>
#include <exception>

#include "framework/http/limits.h"
#include "framework/http/panic_report.h"
#include "framework/http/status_text.h"

namespace larch::http {

Connection::Connection(Worker& worker, Transport& transport, std::string remote_addr)
    : worker_(worker),
      io_(transport, worker.connections(), worker.pool(), worker.rules().read_timeout,
          worker.rules().write_timeout),
      remote_addr_(std::move(remote_addr)) {
  worker_.connection_opened();
}

Connection::~Connection() { worker_.connection_closed(); }

asio::awaitable<void> Connection::run() {
  while (true) {
    // Named first: g++ 12 miscompiles a loop that opens with
    // "if (!co_await ...) co_return;".
    const bool arrived = co_await io_.next_request();
    if (!arrived) co_return;
    switch (co_await read_head()) {
      case HeadOutcome::closed:
        co_return;
      case HeadOutcome::refused:
        co_await refuse(io_.workspace->parser.error());
        co_return;
      case HeadOutcome::ready:
        break;
    }
    if (!co_await serve_request()) co_return;
  }
}

asio::awaitable<Connection::HeadOutcome> Connection::read_head() {
  Workspace& workspace = *io_.workspace;
  while (true) {
    if (workspace.buffered() > 0) {
      switch (workspace.parser.parse(workspace.unread())) {
        case RequestParser::Status::done:
          co_return HeadOutcome::ready;
        case RequestParser::Status::failed:
          co_return HeadOutcome::refused;
        case RequestParser::Status::need_more:
          break;
      }
    }
    // Compacts a short remainder; doubles the buffer for a long head.
    workspace.make_room(std::max(limits::min_body_room_bytes, workspace.buffered()));
    const IoResult result = co_await io_.read_some(workspace.spare());
    if (result.error || result.bytes == 0) co_return HeadOutcome::closed;
    workspace.end += result.bytes;
  }
}

asio::awaitable<bool> Connection::serve_request() {
  Workspace& workspace = *io_.workspace;
  // Room for the body after the head, made before anything points into the buffer.
  workspace.make_room(limits::min_body_room_bytes);
  const std::size_t head_size = workspace.parser.head_size();
  Request& request = workspace.request;
  workspace.parser.fill({workspace.buffer.data() + workspace.begin, head_size}, request);
  request.remote_addr = remote_addr_;
  request.body = &body_;
  workspace.begin += head_size;
  body_.start(workspace.parser, workspace.begin);
  io_.start_answer();
  response_.start(request, workspace.parser.keep_alive());

  if (workspace.parser.is_options_star()) {
    workspace.response_header.set("Content-Length", "0");
  } else {
    try {
      co_await worker_.rules().handler(response_, request);
    } catch (const std::exception& failure) {
      worker_.rules().error_log(panic_report(remote_addr_, failure.what()));
      co_return false;
    } catch (...) {
      worker_.rules().error_log(panic_report(remote_addr_, "unknown failure"));
      co_return false;
    }
  }
  if (!co_await response_.finish()) {
    if (!io_.broken) co_await close_after_answer();
    co_return false;
  }
  workspace.reset_for_next_request();
  co_return true;
}

asio::awaitable<void> Connection::refuse(ParseError error) {
  std::string& out = io_.workspace->response_head;
  out.clear();
  const int status = error_status(error);
  const std::string code = std::to_string(status);
  const std::string_view text = status_text(status);
  out.append("HTTP/1.1 ").append(code).append(" ").append(text);
  out.append("\r\nContent-Type: text/plain; charset=utf-8\r\nConnection: close\r\n\r\n");
  out.append(code).append(" ").append(text);
  if (const std::string_view reason = error_reason(error); !reason.empty()) {
    out.append(": ").append(reason);
  }
  io_.start_answer();
  Gather parts{};
  parts[0] = asio::buffer(out);
  if (co_await io_.write_all(parts)) co_await io_.transport.linger_close(io_.workspace->buffer);
}

asio::awaitable<void> Connection::close_after_answer() {
  // With the request read whole and nothing more from the peer, there is
  // nothing that a reset could come from: close at once.
  if (body_.ended() && io_.workspace->buffered() == 0 && !io_.transport.input_pending()) {
    co_await io_.transport.close_quietly();
    co_return;
  }
  co_await io_.transport.linger_close(io_.workspace->buffer);
}

}  // namespace larch::http
