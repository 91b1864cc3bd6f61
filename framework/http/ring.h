#pragma once
// One thread's io_uring and the receive buffers it hands the kernel (a
// provided buffer ring), for the event loop. Made on the thread that will
// submit to it: the ring runs its completions' work only when that thread
// asks for them.

#include <liburing.h>

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace larch::http {

class Ring {
 public:
  static constexpr std::uint16_t buffer_group = 0;
  static constexpr std::uint16_t no_buffer = 0xffff;

  // Null when this kernel or sandbox cannot run what the loop needs: no
  // io_uring, io_uring forbidden, no multishot receive or provided buffers.
  static std::unique_ptr<Ring> open();
  Ring(const Ring&) = delete;
  Ring& operator=(const Ring&) = delete;
  ~Ring();

  // A free submission entry; what was prepared before is submitted first
  // when none is left.
  io_uring_sqe& entry();
  // Submits what was prepared and waits for one completion, or until the
  // time-out (negative: none).
  void submit_and_wait(int timeout_ms);
  // Takes the oldest completion, if any.
  bool next(io_uring_cqe& out);

  std::span<char> buffer(std::uint16_t id) {
    return {storage_.get() + std::size_t{id} * buffer_size, buffer_size};
  }
  // Gives a received buffer back to the kernel.
  void recycle(std::uint16_t id);
  bool buffers_left() const { return lent_ < buffer_count; }
  void lent() { ++lent_; }

  static constexpr std::size_t buffer_size = 4096;
  static constexpr std::uint16_t buffer_count = 256;

 private:
  struct Made {};

 public:
  explicit Ring(Made) {}

 private:
  io_uring ring_{};
  bool ring_made_ = false;
  io_uring_buf_ring* buffers_ = nullptr;
  std::unique_ptr<char[]> storage_;
  std::size_t lent_ = 0;
};

}  // namespace larch::http
