#include "framework/fastcgi/stdin_body.h"

#include <algorithm>
#include <cstring>

namespace larch::fastcgi {

void StdinBody::reset() {
  held_.clear();
  begin_ = 0;
  ended_ = failed_ = abandoned_ = false;
}

void StdinBody::push(std::span<const char> bytes) {
  if (abandoned_ || ended()) return;
  // A reader that never empties the buffer still keeps it small.
  if (begin_ > 0 && begin_ >= held_.size() / 2) {
    held_.erase(0, begin_);
    begin_ = 0;
  }
  held_.append(bytes.data(), bytes.size());
  readable_.notify();
}

void StdinBody::end() {
  ended_ = true;
  readable_.notify();
}

void StdinBody::fail() {
  if (ended_) return;
  failed_ = true;
  readable_.notify();
}

void StdinBody::abandon() {
  abandoned_ = true;
  held_.clear();
  begin_ = 0;
  room_.notify();
}

asio::awaitable<std::size_t> StdinBody::read(std::span<char> buffer) {
  while (begin_ == held_.size() && !ended()) co_await readable_.wait();
  if (begin_ == held_.size()) {
    if (failed_) throw http::BodyError("unexpected EOF");
    co_return 0;
  }
  const bool was_full = full();
  const std::size_t n = std::min(buffer.size(), held_.size() - begin_);
  std::memcpy(buffer.data(), held_.data() + begin_, n);
  begin_ += n;
  if (begin_ == held_.size()) {
    held_.clear();
    begin_ = 0;
  }
  if (was_full && !full()) room_.notify();
  co_return n;
}

}  // namespace larch::fastcgi
