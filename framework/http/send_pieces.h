#pragma once
// A gathered write as the system's pieces: its non-empty parts, moved on
// as a send takes some of them.

#include <sys/socket.h>
#include <sys/uio.h>

#include <array>
#include <cstddef>

#include "framework/http/transport.h"

namespace larch::http {

class SendPieces {
 public:
  explicit SendPieces(const Gather& parts) {
    for (const asio::const_buffer& part : parts) {
      if (part.size() == 0) continue;
      pieces_[count_++] = {const_cast<void*>(part.data()), part.size()};
    }
  }

  bool done() const { return first_ == count_; }
  // What is left, as pieces or as a message, pointing into this object.
  iovec* left() { return pieces_.data() + first_; }
  int left_count() const { return static_cast<int>(count_ - first_); }
  msghdr message() {
    msghdr message{};
    message.msg_iov = left();
    message.msg_iovlen = count_ - first_;
    return message;
  }
  // Past `sent` bytes; false when some were left of the last piece sent
  // into, which means the send buffer is full.
  bool advance(std::size_t sent) {
    while (first_ < count_ && sent >= pieces_[first_].iov_len) sent -= pieces_[first_++].iov_len;
    if (first_ == count_) return true;
    pieces_[first_].iov_base = static_cast<char*>(pieces_[first_].iov_base) + sent;
    pieces_[first_].iov_len -= sent;
    return false;
  }

 private:
  std::array<iovec, std::tuple_size_v<Gather>> pieces_{};
  std::size_t first_ = 0;
  std::size_t count_ = 0;
};

}  // namespace larch::http
