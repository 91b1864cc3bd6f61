#pragma once
// A request's body as its STDIN records bring it. The connection pushes the
// records' content and marks the stream's end; the handler reads it as any
// body. Bytes not read yet are held up to limits::max_buffered_stdin_bytes:
// beyond them the connection waits for room before it reads on.

#include <span>
#include <string>

#include "framework/fastcgi/limits.h"
#include "framework/fastcgi/wakeup.h"
#include "framework/http/body_reader.h"

namespace larch::fastcgi {

class StdinBody final : public http::BodyReader {
 public:
  explicit StdinBody(http::EventLoop& loop) : readable_(loop), room_(loop) {}

  // For the next request.
  void reset();

  // The connection's side.
  void push(std::span<const char> bytes);
  void end();
  // The stream cannot end well (the connection ended, the request was
  // aborted): a read past what is held fails with "unexpected EOF".
  void fail();
  // The handler is done: what it left and what still comes is dropped.
  void abandon();
  bool ended() const { return ended_ || failed_; }
  bool full() const { return held_.size() - begin_ >= limits::max_buffered_stdin_bytes; }
  asio::awaitable<void> wait_for_room() { return room_.wait(); }

  asio::awaitable<std::size_t> read(std::span<char> buffer) override;

 private:
  std::string held_;
  std::size_t begin_ = 0;
  bool ended_ = false;
  bool failed_ = false;
  bool abandoned_ = false;
  Wakeup readable_;
  Wakeup room_;
};

}  // namespace larch::fastcgi
