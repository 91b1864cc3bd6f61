#include "framework/fastcgi/connection.h"

#include <sys/resource.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "framework/fastcgi/limits.h"
#include "framework/fastcgi/record_output.h"
#include "framework/fastcgi/record_parser.h"
#include "framework/fastcgi/record_writer.h"
#include "framework/fastcgi/stream.h"
#include "framework/fastcgi/wakeup.h"
#include "framework/http/connection_list.h"
#include "framework/http/panic_report.h"
#include "framework/http/status_text.h"

namespace larch::fastcgi {
namespace {

// Every connection needs a descriptor: the process's limit of them bounds
// the connections it takes.
std::string max_connections_text() {
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  return std::to_string(limit.rlim_cur);
}

class Connection {
 public:
  Connection(http::Worker& worker, http::Transport& transport, std::string_view remote_addr)
      : worker_(worker),
        transport_(transport),
        remote_addr_(remote_addr),
        output_(transport, worker.loop()),
        buffer_(limits::read_buffer_bytes),
        entry_(worker.connections(), transport),
        stream_ended_(worker.loop()) {}
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  asio::awaitable<void> run();

 private:
  // What the content of the record being read goes to.
  enum class Target { ignored, collected, params, stdin_stream };

  asio::awaitable<void> read_records();
  // Waits for the next records; false when none are to be read any more.
  asio::awaitable<bool> wait_for_records();
  // A draining server ends the connection once no request is in progress
  // and nothing more has been sent.
  bool drained() {
    return entry_.list().draining() && active_ == 0 && !transport_.input_pending();
  }
  void start_record(const RecordHeader& header);
  void take_content(std::span<const char> content);
  void end_record(const RecordHeader& header);
  void begin_request(std::uint16_t request_id);
  void abort_request(Stream& stream);
  void answer_get_values();
  void reply(const RecordBytes& record) { replies_.append(record.data(), record.size()); }
  void give_up(std::string_view why);

  // The stream of a request in progress (params or running), or of one
  // whose STDIN is still being dropped too.
  Stream* find(std::uint16_t request_id, bool draining_too) const;
  Stream& stream_for(std::uint16_t request_id);
  void start_stream(Stream& stream);
  asio::awaitable<void> run_stream(Stream& stream, std::optional<ParamsRefusal> refusal);
  void end_stream(Stream& stream);

  http::Worker& worker_;
  http::Transport& transport_;
  std::string remote_addr_;
  RecordOutput output_;
  RecordParser parser_;
  std::vector<char> buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  Target target_ = Target::ignored;
  Stream* current_ = nullptr;  // the stream the record being read is for
  std::string collected_;      // the content of BEGIN_REQUEST and GET_VALUES
  std::string replies_;        // records the reader answers with, sent after each record
  std::vector<std::unique_ptr<Stream>> streams_;  // kept for later requests
  std::size_t active_ = 0;                        // streams in params or running
  bool reading_ = true;
  bool given_up_ = false;
  http::ConnectionList::Entry entry_;
  bool waiting_for_records_ = false;
  bool woken_by_last_stream_ = false;
  Wakeup stream_ended_;
};

asio::awaitable<void> Connection::run() {
  co_await read_records();
  if (given_up_) co_await transport_.close_quietly();
  // No more records: requests that never got all their parameters are
  // dropped, the others still answered.
  for (const auto& stream : streams_) {
    if (stream->phase == Stream::Phase::params) {
      stream->phase = Stream::Phase::unused;
      --active_;
    } else if (stream->phase == Stream::Phase::running) {
      stream->body.fail();
    }
  }
  while (active_ > 0) co_await stream_ended_.wait();
  if (given_up_) co_return;
  if (transport_.input_pending()) {
    co_await transport_.linger_close(buffer_);
  } else {
    co_await transport_.close_quietly();
  }
}

asio::awaitable<void> Connection::read_records() {
  while (reading_) {
    const RecordParser::Step step = parser_.parse({buffer_.data() + begin_, end_ - begin_});
    begin_ += step.consumed;
    if (step.event == RecordParser::Event::need_more) {
      // After a read that did not fill the buffer the socket is most likely
      // empty: waiting first spares a read that would find nothing.
      if (end_ < buffer_.size() && !co_await wait_for_records()) co_return;
      const http::IoResult result =
          co_await transport_.read_some({buffer_.data(), buffer_.size()}, http::no_deadline);
      begin_ = 0;
      end_ = result.error ? 0 : result.bytes;
      if (end_ == 0) co_return;
      continue;
    }
    if (step.event == RecordParser::Event::failed) {
      give_up(parser_.error());
      break;
    }
    const bool whole = step.event == RecordParser::Event::record;
    if (whole || step.event == RecordParser::Event::header) start_record(parser_.header());
    if ((whole || step.event == RecordParser::Event::content) && reading_) {
      take_content(step.content);
      // A handler that reads slowly holds the connection back, not its memory.
      while (target_ == Target::stdin_stream && current_->body.full()) {
        co_await current_->body.wait_for_room();
      }
    }
    if ((whole || step.event == RecordParser::Event::end) && reading_) {
      end_record(parser_.header());
      if (!replies_.empty()) {
        co_await output_.write_records(replies_);
        replies_.clear();
      }
    }
  }
}

asio::awaitable<bool> Connection::wait_for_records() {
  while (true) {
    if (drained()) co_return false;
    entry_.begin_wait();
    waiting_for_records_ = true;
    const bool readable = co_await transport_.wait_readable(http::no_deadline);
    waiting_for_records_ = false;
    const bool woken = entry_.end_wait() || std::exchange(woken_by_last_stream_, false);
    if (readable || !woken) co_return readable;
  }
}

void Connection::start_record(const RecordHeader& header) {
  target_ = Target::ignored;
  current_ = nullptr;
  collected_.clear();
  switch (static_cast<RecordType>(header.type)) {
    case RecordType::begin_request:
      if (header.request_id == management_id || header.content_length != 8) {
        give_up("malformed BEGIN_REQUEST record");
      } else if (find(header.request_id, false)) {
        give_up("BEGIN_REQUEST for request " + std::to_string(header.request_id) +
                ", which is in progress");
      } else {
        target_ = Target::collected;
      }
      break;
    case RecordType::get_values:
      target_ = Target::collected;
      break;
    case RecordType::params:
      current_ = find(header.request_id, false);
      if (current_ && current_->phase == Stream::Phase::params) target_ = Target::params;
      break;
    case RecordType::stdin_stream:
      current_ = find(header.request_id, true);
      if (current_) target_ = Target::stdin_stream;
      break;
    default:
      break;
  }
}

void Connection::take_content(std::span<const char> content) {
  switch (target_) {
    case Target::ignored:
      break;
    case Target::collected:
      collected_.append(content.data(), content.size());
      break;
    case Target::params:
      if (current_->params.size() + content.size() > limits::max_params_bytes) {
        give_up("PARAMS of request " + std::to_string(current_->request_id) +
                " over max_params_bytes (" + std::to_string(limits::max_params_bytes) +
                " bytes)");
        break;
      }
      current_->params.append(content.data(), content.size());
      break;
    case Target::stdin_stream:
      current_->body.push(content);
      break;
  }
}

void Connection::end_record(const RecordHeader& header) {
  const bool empty = header.content_length == 0;
  switch (static_cast<RecordType>(header.type)) {
    case RecordType::begin_request:
      if (target_ == Target::collected) begin_request(header.request_id);
      break;
    case RecordType::abort_request:
      if (Stream* stream = find(header.request_id, false)) abort_request(*stream);
      break;
    case RecordType::params:
      if (target_ == Target::params && empty) start_stream(*current_);
      break;
    case RecordType::stdin_stream:
      if (target_ == Target::stdin_stream && empty) {
        current_->body.end();
        // The web server sends nothing more for a request it wants the
        // connection closed after.
        if (!current_->keep_connection) reading_ = false;
        if (current_->phase == Stream::Phase::draining) current_->phase = Stream::Phase::unused;
      }
      break;
    case RecordType::get_values:
      answer_get_values();
      break;
    case RecordType::data:
      break;
    default:
      reply(unknown_type_record(header.type));
      break;
  }
}

void Connection::begin_request(std::uint16_t request_id) {
  const auto role = static_cast<std::uint16_t>((static_cast<unsigned char>(collected_[0]) << 8) |
                                               static_cast<unsigned char>(collected_[1]));
  const bool keep_connection = (collected_[2] & keep_connection_flag) != 0;
  std::optional<ProtocolStatus> refused;
  if (role != static_cast<std::uint16_t>(Role::responder)) {
    refused = ProtocolStatus::unknown_role;
  } else if (active_ >= limits::max_requests_per_connection) {
    worker_.rules().error_log("fastcgi: request " + std::to_string(request_id) + " from " +
                              remote_addr_ + " refused as overloaded: max_requests_per_connection (" +
                              std::to_string(limits::max_requests_per_connection) +
                              ") in progress on its connection");
    refused = ProtocolStatus::overloaded;
  }
  if (refused) {
    reply(end_request_record(request_id, 0, *refused));
    if (!keep_connection) reading_ = false;
    return;
  }
  Stream& stream = stream_for(request_id);
  stream.request_id = request_id;
  stream.phase = Stream::Phase::params;
  stream.keep_connection = keep_connection;
  stream.params.clear();
  stream.body.reset();
  ++active_;
}

void Connection::abort_request(Stream& stream) {
  if (stream.phase == Stream::Phase::running) {
    // The handler ends on its own; its answer goes nowhere.
    stream.body.fail();
    stream.response.abort();
    return;
  }
  stream.phase = Stream::Phase::unused;
  --active_;
  reply(end_request_record(stream.request_id, 0, ProtocolStatus::request_complete));
  if (!stream.keep_connection) reading_ = false;
}

void Connection::answer_get_values() {
  std::vector<NameValue> asked;
  if (!decode_pairs(collected_, asked)) {
    give_up("malformed GET_VALUES record");
    return;
  }
  const std::pair<std::string_view, std::string> known[] = {
      {"FCGI_MAX_CONNS", max_connections_text()},
      {"FCGI_MAX_REQS", std::to_string(limits::max_requests_per_connection)},
      {"FCGI_MPXS_CONNS", "1"},
  };
  bool given[std::size(known)] = {};
  std::string values;
  for (const NameValue& pair : asked) {
    for (std::size_t i = 0; i < std::size(known); ++i) {
      if (pair.name != known[i].first || given[i]) continue;
      given[i] = true;
      append_pair(values, known[i].first, known[i].second);
    }
  }
  append_record(replies_, RecordType::get_values_result, management_id, values);
}

void Connection::give_up(std::string_view why) {
  worker_.rules().error_log("fastcgi: " + std::string(why) + " from " + remote_addr_ +
                            "; connection closed");
  reading_ = false;
  given_up_ = true;
  output_.give_up();
}

Stream* Connection::find(std::uint16_t request_id, bool draining_too) const {
  for (const auto& stream : streams_) {
    if (stream->request_id != request_id) continue;
    if (stream->phase == Stream::Phase::params || stream->phase == Stream::Phase::running ||
        (draining_too && stream->phase == Stream::Phase::draining)) {
      return stream.get();
    }
  }
  return nullptr;
}

// The stream of an answered request of the same id whose STDIN is still
// dropped (the web server has begun the id anew), else an unused one, else,
// once streams are at their limit, any that still drops its STDIN.
Stream& Connection::stream_for(std::uint16_t request_id) {
  Stream* unused = nullptr;
  Stream* draining = nullptr;
  for (const auto& stream : streams_) {
    if (stream->phase == Stream::Phase::draining) {
      if (stream->request_id == request_id) return *stream;
      draining = stream.get();
    } else if (stream->phase == Stream::Phase::unused && !unused) {
      unused = stream.get();
    }
  }
  if (unused) return *unused;
  if (draining && streams_.size() >= limits::max_requests_per_connection) return *draining;
  streams_.push_back(std::make_unique<Stream>(worker_.loop(), output_,
                                              worker_.rules().error_log));
  return *streams_.back();
}

void Connection::start_stream(Stream& stream) {
  if (!decode_pairs(stream.params, stream.pairs)) {
    give_up("malformed PARAMS of request " + std::to_string(stream.request_id));
    return;
  }
  std::optional<ParamsRefusal> refusal = fill_request(stream.pairs, stream.texts, stream.request);
  stream.request.body = &stream.body;
  stream.response.start(stream.request_id, !refusal && stream.request.method == "HEAD");
  stream.phase = Stream::Phase::running;
  asio::co_spawn(worker_.context(), run_stream(stream, refusal), asio::detached);
}

asio::awaitable<void> Connection::run_stream(Stream& stream,
                                             std::optional<ParamsRefusal> refusal) {
  StdoutResponse& response = stream.response;
  if (refusal) {
    // As the HTTP server refuses a request it cannot parse.
    std::string text;
    http::append_status(text, refusal->status);
    if (!refusal->reason.empty()) text.append(": ").append(refusal->reason);
    response.header().set("Content-Type", "text/plain; charset=utf-8");
    response.write_header(refusal->status);
    response.write(text);
  } else if (stream.request.method == "OPTIONS" && stream.request.target == "*") {
    response.header().set("Content-Length", "0");
  } else {
    try {
      co_await worker_.rules().handler(response, stream.request);
    } catch (const std::exception& failure) {
      worker_.rules().error_log(http::panic_report(stream.request.remote_addr, failure.what()));
      response.drop_unsent();
    } catch (...) {
      worker_.rules().error_log(http::panic_report(stream.request.remote_addr, "unknown failure"));
      response.drop_unsent();
    }
  }
  co_await response.finish();
  end_stream(stream);
}

void Connection::end_stream(Stream& stream) {
  stream.phase = stream.body.ended() ? Stream::Phase::unused : Stream::Phase::draining;
  stream.body.abandon();
  --active_;
  stream_ended_.notify();
  if (waiting_for_records_ && drained()) {
    woken_by_last_stream_ = true;
    transport_.interrupt_wait();
  }
}

}  // namespace

asio::awaitable<void> serve_connection(http::Worker& worker, http::Transport& transport,
                                       std::string_view remote_addr) {
  Connection connection(worker, transport, remote_addr);
  co_await connection.run();
}

}  // namespace larch::fastcgi
