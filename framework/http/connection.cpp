#include "framework/http/connection.h"

#include <array>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <charconv>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>

#include "framework/http/chunked_decoder.h"
#include "framework/http/limits.h"
#include "framework/http/panic_report.h"
#include "framework/http/plain_transport.h"
#include "framework/http/response_head.h"
#include "framework/http/status_text.h"
#include "framework/http/tls_transport.h"

namespace larch::http {
namespace {

using asio::ip::tcp;
constexpr std::size_t drain_step_bytes = 64 * 1024;

class Connection;

class ConnectionBody final : public BodyReader {
 public:
  explicit ConnectionBody(Connection& connection) : connection_(connection) {}

  void start(const RequestParser& parser, std::size_t body_begin);
  asio::awaitable<std::size_t> read(std::span<char> buffer) override;
  // Reads and drops what the handler left unread, up to `limit` bytes; true
  // when the body has ended, so the connection can serve another request.
  asio::awaitable<bool> drain(std::size_t limit);
  bool ended() const { return done_ && error_.empty(); }

 private:
  enum class Kind { none, length, chunked };
  // The next piece of body, copied to `out` unless it is null; nothing on failure.
  asio::awaitable<std::optional<std::size_t>> next(char* out, std::size_t max);
  asio::awaitable<bool> refill();
  void note_failure(const asio::error_code& error);

  Connection& connection_;
  Kind kind_ = Kind::none;
  std::uint64_t remaining_ = 0;
  ChunkedDecoder decoder_;
  std::size_t body_begin_ = 0;  // first byte after the head in the read buffer
  bool done_ = true;
  bool expect_continue_ = false;
  bool continue_sent_ = false;
  std::string_view error_;
};

class ConnectionResponse final : public ResponseWriter {
 public:
  explicit ConnectionResponse(Connection& connection) : connection_(connection) {}

  void start(Workspace& workspace, const Request& request, bool keep_alive);
  Header& header() override { return workspace_->response_header; }
  void write_header(int status) override;
  void write(std::string_view bytes) override;
  asio::awaitable<void> flush() override { return send(false); }
  bool header_sent() const override { return header_sent_; }
  // Completes the answer once the handler has returned; true when the
  // connection may serve another request.
  asio::awaitable<bool> finish();

 private:
  asio::awaitable<void> send(bool complete);

  Connection& connection_;
  Workspace* workspace_ = nullptr;
  int status_ = 0;
  bool head_request_ = false;
  bool http11_ = true;
  bool keep_alive_ = true;
  bool header_sent_ = false;
  HeadPlan plan_;
  std::int64_t sent_ = 0;
  std::array<char, 20> chunk_line_{};
};

class Connection {
 public:
  Connection(Worker& worker, Transport& transport, std::string remote_addr);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  asio::awaitable<void> run();

 private:
  friend class ConnectionBody;
  friend class ConnectionResponse;
  enum class HeadOutcome { ready, closed, refused };

  asio::awaitable<HeadOutcome> read_head();
  asio::awaitable<bool> serve_request();
  asio::awaitable<void> refuse(ParseError error);
  asio::awaitable<void> close_after_answer();
  asio::awaitable<void> send_continue();
  // A failed write leaves the connection broken: nothing more reaches the peer.
  asio::awaitable<bool> write_all(const Gather& parts) {
    const bool written = co_await transport_.write_all(parts, write_deadline_);
    broken_ = broken_ || !written;
    co_return written;
  }

  Worker& worker_;
  Transport& transport_;
  std::unique_ptr<Workspace> workspace_;
  std::string remote_addr_;
  ConnectionBody body_{*this};
  ConnectionResponse response_{*this};
  Clock::time_point read_deadline_ = no_deadline;
  Clock::time_point write_deadline_ = no_deadline;
  bool broken_ = false;  // a write failed: nothing more reaches the peer
};

// The deadline of a time-out (0: none) that starts `from`.
Clock::time_point after(std::chrono::seconds timeout, Clock::time_point from = Clock::now()) {
  return timeout.count() > 0 ? from + timeout : no_deadline;
}

std::string peer_text(const tcp::endpoint& peer) {
  asio::ip::address address = peer.address();
  if (address.is_v6() && address.to_v6().is_v4_mapped()) {
    address = asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
  }
  const std::string ip = address.to_string();
  const std::string port = std::to_string(peer.port());
  return address.is_v6() ? "[" + ip + "]:" + port : ip + ":" + port;
}

// ---- body

void ConnectionBody::start(const RequestParser& parser, std::size_t body_begin) {
  decoder_.reset();
  error_ = {};
  continue_sent_ = false;
  body_begin_ = body_begin;
  remaining_ = 0;
  if (parser.chunked()) {
    kind_ = Kind::chunked;
  } else if (parser.content_length() > 0) {
    kind_ = Kind::length;
    remaining_ = static_cast<std::uint64_t>(parser.content_length());
  } else {
    kind_ = Kind::none;
  }
  done_ = kind_ == Kind::none;
  expect_continue_ = parser.expect_continue() && !done_;
}

void ConnectionBody::note_failure(const asio::error_code& error) {
  error_ = error == asio::error::timed_out ? "i/o timeout" : "unexpected EOF";
}

asio::awaitable<std::size_t> ConnectionBody::read(std::span<char> buffer) {
  if (!error_.empty()) throw BodyError(std::string(error_));
  if (done_ || buffer.empty()) co_return 0;
  if (expect_continue_ && !continue_sent_) {
    continue_sent_ = true;
    if (!connection_.response_.header_sent()) co_await connection_.send_continue();
  }
  const std::optional<std::size_t> got = co_await next(buffer.data(), buffer.size());
  if (!got) throw BodyError(std::string(error_));
  co_return *got;
}

asio::awaitable<bool> ConnectionBody::drain(std::size_t limit) {
  if (done_) co_return true;
  if (!error_.empty()) co_return false;
  // The peer waits for "100 Continue" before it sends the body.
  if (expect_continue_ && !continue_sent_) co_return false;
  if (kind_ == Kind::length && remaining_ > limit) co_return false;
  std::size_t total = 0;
  while (!done_) {
    const std::optional<std::size_t> got = co_await next(nullptr, drain_step_bytes);
    if (!got) co_return false;
    total += *got;
    if (total > limit) co_return false;
  }
  co_return true;
}

asio::awaitable<bool> ConnectionBody::refill() {
  Workspace& workspace = *connection_.workspace_;
  // The head before body_begin_ stays where it is: the request points into it.
  workspace.begin = workspace.end = body_begin_;
  const IoResult result = co_await connection_.transport_.read_some(
      {workspace.buffer.data() + workspace.end, workspace.buffer.size() - workspace.end},
      connection_.read_deadline_);
  if (result.error || result.bytes == 0) {
    note_failure(result.error);
    co_return false;
  }
  workspace.end += result.bytes;
  co_return true;
}

asio::awaitable<std::optional<std::size_t>> ConnectionBody::next(char* out, std::size_t max) {
  Workspace& workspace = *connection_.workspace_;
  if (kind_ == Kind::length) {
    if (workspace.buffered() == 0) {
      if (out != nullptr) {
        // Nothing buffered: read straight into the caller's buffer.
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(max, remaining_));
        const IoResult result =
            co_await connection_.transport_.read_some({out, want}, connection_.read_deadline_);
        if (result.error || result.bytes == 0) {
          note_failure(result.error);
          co_return std::nullopt;
        }
        remaining_ -= result.bytes;
        done_ = remaining_ == 0;
        co_return result.bytes;
      }
      if (!co_await refill()) co_return std::nullopt;
    }
    const std::size_t n =
        static_cast<std::size_t>(std::min<std::uint64_t>({remaining_, workspace.buffered(), max}));
    if (out != nullptr) std::memcpy(out, workspace.buffer.data() + workspace.begin, n);
    workspace.begin += n;
    remaining_ -= n;
    done_ = remaining_ == 0;
    co_return n;
  }
  while (true) {
    if (workspace.buffered() == 0 && !co_await refill()) co_return std::nullopt;
    const char* input = workspace.buffer.data() + workspace.begin;
    const ChunkedDecoder::Step step = decoder_.decode({input, workspace.buffered()}, max);
    workspace.begin += step.consumed;
    if (decoder_.failed()) {
      error_ = decoder_.error();
      co_return std::nullopt;
    }
    done_ = decoder_.done();
    if (step.data_size > 0) {
      if (out != nullptr) std::memcpy(out, input + step.data_offset, step.data_size);
      co_return step.data_size;
    }
    if (done_) co_return 0;
  }
}

// ---- response

void ConnectionResponse::start(Workspace& workspace, const Request& request, bool keep_alive) {
  workspace_ = &workspace;
  status_ = 0;
  head_request_ = request.method == "HEAD";
  http11_ = request.proto_minor >= 1;
  keep_alive_ = keep_alive;
  header_sent_ = false;
  plan_ = {};
  sent_ = 0;
}

void ConnectionResponse::write_header(int status) {
  if (status_ != 0) {
    connection_.worker_.rules().error_log("http: superfluous response.WriteHeader call");
    return;
  }
  if (status < 100 || status > 999) {
    throw std::invalid_argument("invalid WriteHeader code " + std::to_string(status));
  }
  status_ = status;
}

void ConnectionResponse::write(std::string_view bytes) {
  if (status_ == 0) status_ = 200;
  if (!body_allowed_for_status(status_) || connection_.broken_) return;
  workspace_->response_body.append(bytes);
}

asio::awaitable<void> ConnectionResponse::send(bool complete) {
  Workspace& workspace = *workspace_;
  if (connection_.broken_) {
    workspace.response_body.clear();
    co_return;
  }
  Gather parts{};
  std::size_t count = 0;
  if (!header_sent_) {
    bool must_close = false;
    // What the handler left of the request body is read before the answer,
    // up to a bound, so that the connection can go on.
    if (!co_await connection_.body_.drain(limits::max_drain_bytes)) must_close = true;
    if (status_ == 0) status_ = 200;
    const AnswerContext context{head_request_, http11_, keep_alive_, must_close,
                                connection_.worker_.date()};
    workspace.response_head.clear();
    plan_ = write_response_head(workspace.response_head, status_, workspace.response_header,
                                workspace.response_body, complete, context);
    header_sent_ = true;
    parts[count++] = asio::buffer(workspace.response_head);
  }
  std::string_view body = workspace.response_body;
  if (!plan_.send_body) body = {};
  if (plan_.framing == Framing::length) {
    // Never more than the declared length.
    body =
        body.substr(0, static_cast<std::size_t>(std::max<std::int64_t>(0, plan_.length - sent_)));
  }
  if (!body.empty()) {
    if (plan_.framing == Framing::chunked) {
      const auto end = std::to_chars(chunk_line_.data(),
                                     chunk_line_.data() + chunk_line_.size() - 2, body.size(), 16)
                           .ptr;
      end[0] = '\r';
      end[1] = '\n';
      parts[count++] = asio::buffer(chunk_line_.data(), end + 2 - chunk_line_.data());
      parts[count++] = asio::buffer(body);
      parts[count++] = asio::buffer("\r\n", 2);
    } else {
      parts[count++] = asio::buffer(body);
    }
    sent_ += static_cast<std::int64_t>(body.size());
  }
  if (complete && plan_.framing == Framing::chunked && plan_.send_body) {
    parts[count++] = asio::buffer("0\r\n\r\n", 5);
  }
  if (count > 0) co_await connection_.write_all(parts);
  workspace.response_body.clear();
}

asio::awaitable<bool> ConnectionResponse::finish() {
  co_await send(true);
  if (connection_.broken_ || !plan_.keep_alive) co_return false;
  // A body shorter than its declared length leaves the peer waiting for more.
  if (plan_.framing == Framing::length && plan_.send_body && sent_ < plan_.length) co_return false;
  co_return true;
}

// ---- connection

Connection::Connection(Worker& worker, Transport& transport, std::string remote_addr)
    : worker_(worker), transport_(transport), remote_addr_(std::move(remote_addr)) {}

Connection::~Connection() {
  if (workspace_) worker_.pool().release(std::move(workspace_));
}

asio::awaitable<void> Connection::send_continue() {
  static constexpr std::string_view line = "HTTP/1.1 100 Continue\r\n\r\n";
  Gather parts{};
  parts[0] = asio::buffer(line.data(), line.size());
  co_await write_all(parts);
}

asio::awaitable<void> Connection::run() {
  const Clock::time_point accepted = Clock::now();
  const std::chrono::seconds read_timeout = worker_.rules().read_timeout;
  bool first = true;
  while (true) {
    if (!workspace_ || workspace_->buffered() == 0) {
      // Idle: no buffer is held until bytes arrive.
      if (workspace_) worker_.pool().release(std::move(workspace_));
      const Clock::time_point idle_deadline = after(read_timeout, first ? accepted : Clock::now());
      if (!co_await transport_.wait_readable(idle_deadline)) co_return;
      workspace_ = worker_.pool().acquire();
      read_deadline_ = first ? idle_deadline : after(read_timeout);
    } else {
      read_deadline_ = after(read_timeout);
    }
    first = false;
    switch (co_await read_head()) {
      case HeadOutcome::closed:
        co_return;
      case HeadOutcome::refused:
        co_await refuse(workspace_->parser.error());
        co_return;
      case HeadOutcome::ready:
        break;
    }
    if (!co_await serve_request()) co_return;
  }
}

asio::awaitable<Connection::HeadOutcome> Connection::read_head() {
  Workspace& workspace = *workspace_;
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
    const IoResult result = co_await transport_.read_some(
        {workspace.buffer.data() + workspace.end, workspace.buffer.size() - workspace.end},
        read_deadline_);
    if (result.error || result.bytes == 0) co_return HeadOutcome::closed;
    workspace.end += result.bytes;
  }
}

asio::awaitable<bool> Connection::serve_request() {
  Workspace& workspace = *workspace_;
  // Room for the body after the head, made before anything points into the buffer.
  workspace.make_room(limits::min_body_room_bytes);
  const std::size_t head_size = workspace.parser.head_size();
  Request& request = workspace.request;
  workspace.parser.fill({workspace.buffer.data() + workspace.begin, head_size}, request);
  request.remote_addr = remote_addr_;
  request.body = &body_;
  workspace.begin += head_size;
  body_.start(workspace.parser, workspace.begin);
  write_deadline_ = after(worker_.rules().write_timeout);
  response_.start(workspace, request, workspace.parser.keep_alive());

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
    if (!broken_) co_await close_after_answer();
    co_return false;
  }
  workspace.reset_for_next_request();
  co_return true;
}

asio::awaitable<void> Connection::refuse(ParseError error) {
  std::string& out = workspace_->response_head;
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
  write_deadline_ = after(worker_.rules().write_timeout);
  Gather parts{};
  parts[0] = asio::buffer(out);
  if (co_await write_all(parts)) co_await transport_.linger_close(workspace_->buffer);
}

asio::awaitable<void> Connection::close_after_answer() {
  // With the request read whole and nothing more from the peer, there is
  // nothing that a reset could come from: close at once.
  if (body_.ended() && workspace_->buffered() == 0 && !transport_.input_pending()) {
    co_await transport_.close_quietly();
    co_return;
  }
  co_await transport_.linger_close(workspace_->buffer);
}

asio::awaitable<void> serve_plain(Worker& worker, tcp::socket socket, tcp::endpoint peer) {
  PlainTransport transport(std::move(socket));
  Connection connection(worker, transport, peer_text(peer));
  co_await connection.run();
}

asio::awaitable<void> serve_tls(Worker& worker, tcp::socket socket, tcp::endpoint peer,
                                TlsContext context) {
  const Clock::time_point accepted = Clock::now();
  TlsTransport transport(std::move(socket), std::move(context));
  std::string remote_addr = peer_text(peer);
  const std::string failure =
      co_await transport.handshake(after(worker.rules().read_timeout, accepted));
  if (!failure.empty()) {
    worker.rules().error_log("http: TLS handshake error from " + remote_addr + ": " + failure);
    co_return;
  }
  // A protocol other than HTTP (a certificate authority's validation) ends with the handshake.
  if (const std::string_view protocol = transport.protocol();
      !protocol.empty() && protocol != "http/1.1" && protocol != "http/1.0") {
    co_await transport.close_quietly();
    co_return;
  }
  Connection connection(worker, transport, std::move(remote_addr));
  co_await connection.run();
}

}  // namespace

void start_connection(Worker& worker, tcp::socket socket, const tcp::endpoint& peer) {
  asio::co_spawn(worker.context(), serve_plain(worker, std::move(socket), peer), asio::detached);
}

void start_tls_connection(Worker& worker, tcp::socket socket, const tcp::endpoint& peer,
                          TlsContext context) {
  asio::co_spawn(worker.context(), serve_tls(worker, std::move(socket), peer, std::move(context)),
                 asio::detached);
}

}  // namespace larch::http
