#include "framework/http/request_body.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace larch::http {
namespace {

constexpr std::size_t drain_step_bytes = 64 * 1024;

}  // namespace

void RequestBody::start(const RequestParser& parser, std::size_t body_begin) {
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

void RequestBody::note_failure(const asio::error_code& error) {
  error_ = error == asio::error::timed_out ? "i/o timeout" : "unexpected EOF";
}

asio::awaitable<std::size_t> RequestBody::read(std::span<char> buffer) {
  if (!error_.empty()) throw BodyError(std::string(error_));
  if (done_ || buffer.empty()) co_return 0;
  if (expect_continue_ && !continue_sent_) {
    continue_sent_ = true;
    if (!answer_.header_sent()) {
      static constexpr std::string_view line = "HTTP/1.1 100 Continue\r\n\r\n";
      Gather parts{};
      parts[0] = asio::buffer(line.data(), line.size());
      co_await io_.write_all(parts);
    }
  }
  const std::optional<std::size_t> got = co_await next(buffer.data(), buffer.size());
  if (!got) throw BodyError(std::string(error_));
  co_return *got;
}

asio::awaitable<bool> RequestBody::drain(std::size_t limit) {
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

asio::awaitable<bool> RequestBody::refill() {
  Workspace& workspace = *io_.workspace;
  // The head before body_begin_ stays where it is: the request points into it.
  workspace.begin = workspace.end = body_begin_;
  const IoResult result = co_await io_.read_some(workspace.spare());
  if (result.error || result.bytes == 0) {
    note_failure(result.error);
    co_return false;
  }
  workspace.end += result.bytes;
  co_return true;
}

asio::awaitable<std::optional<std::size_t>> RequestBody::next(char* out, std::size_t max) {
  Workspace& workspace = *io_.workspace;
  if (kind_ == Kind::length) {
    if (workspace.buffered() == 0) {
      if (out != nullptr) {
        // Nothing buffered: read straight into the caller's buffer.
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(max, remaining_));
        const IoResult result = co_await io_.read_some({out, want});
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

}  // namespace larch::http
