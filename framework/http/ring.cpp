#include "framework/http/ring.h"

#include <sys/mman.h>
#include <sys/utsname.h>

#include <cstdlib>

namespace larch::http {
namespace {

constexpr unsigned submission_entries = 1024;
constexpr unsigned completion_entries = 8192;

std::size_t buffer_ring_bytes() { return sizeof(io_uring_buf) * Ring::buffer_count; }

// Multishot receive came with Linux 6.0; older kernels refuse it only once
// a connection asks.
bool kernel_receives_multishot() {
  utsname name{};
  if (::uname(&name) != 0) return false;
  return std::atoi(name.release) >= 6;
}

}  // namespace

std::unique_ptr<Ring> Ring::open() {
  if (!kernel_receives_multishot()) return nullptr;
  auto ring = std::make_unique<Ring>(Made{});
  io_uring_params params{};
  params.cq_entries = completion_entries;
  // Completions' work deferred to the one thread that waits: a receive then
  // costs no wake-up of its own.
  params.flags = IORING_SETUP_CQSIZE | IORING_SETUP_SINGLE_ISSUER | IORING_SETUP_DEFER_TASKRUN;
  int result = io_uring_queue_init_params(submission_entries, &ring->ring_, &params);
  if (result == -EINVAL) {
    params = {};
    params.cq_entries = completion_entries;
    params.flags = IORING_SETUP_CQSIZE;
    result = io_uring_queue_init_params(submission_entries, &ring->ring_, &params);
  }
  if (result < 0) return nullptr;
  ring->ring_made_ = true;
  io_uring_probe* probe = io_uring_get_probe_ring(&ring->ring_);
  const bool supported = probe != nullptr && io_uring_opcode_supported(probe, IORING_OP_RECV) &&
                         io_uring_opcode_supported(probe, IORING_OP_SENDMSG) &&
                         io_uring_opcode_supported(probe, IORING_OP_POLL_ADD) &&
                         io_uring_opcode_supported(probe, IORING_OP_ASYNC_CANCEL);
  if (probe != nullptr) io_uring_free_probe(probe);
  if (!supported) return nullptr;
  void* mapped = ::mmap(nullptr, buffer_ring_bytes(), PROT_READ | PROT_WRITE,
                        MAP_ANONYMOUS | MAP_PRIVATE, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  ring->buffers_ = static_cast<io_uring_buf_ring*>(mapped);
  io_uring_buf_reg registration{};
  registration.ring_addr = reinterpret_cast<std::uint64_t>(mapped);
  registration.ring_entries = buffer_count;
  registration.bgid = buffer_group;
  result = io_uring_register_buf_ring(&ring->ring_, &registration, 0);
  if (result < 0) return nullptr;
  ring->storage_ = std::make_unique_for_overwrite<char[]>(buffer_size * buffer_count);
  io_uring_buf_ring_init(ring->buffers_);
  const int mask = io_uring_buf_ring_mask(buffer_count);
  for (std::uint16_t id = 0; id < buffer_count; ++id) {
    io_uring_buf_ring_add(ring->buffers_, ring->buffer(id).data(), buffer_size, id, mask, id);
  }
  io_uring_buf_ring_advance(ring->buffers_, buffer_count);
  return ring;
}

Ring::~Ring() {
  if (ring_made_) io_uring_queue_exit(&ring_);
  if (buffers_ != nullptr) ::munmap(buffers_, buffer_ring_bytes());
}

io_uring_sqe& Ring::entry() {
  io_uring_sqe* sqe = io_uring_get_sqe(&ring_);
  while (sqe == nullptr) {
    io_uring_submit(&ring_);
    sqe = io_uring_get_sqe(&ring_);
  }
  return *sqe;
}

void Ring::submit_and_wait(int timeout_ms) {
  io_uring_cqe* cqe = nullptr;
  if (timeout_ms < 0) {
    io_uring_submit_and_wait(&ring_, 1);
    return;
  }
  __kernel_timespec timeout{};
  timeout.tv_sec = timeout_ms / 1000;
  timeout.tv_nsec = static_cast<long long>(timeout_ms % 1000) * 1'000'000;
  io_uring_submit_and_wait_timeout(&ring_, &cqe, 1, &timeout, nullptr);
}

bool Ring::next(io_uring_cqe& out) {
  // Not io_uring_peek_cqe: on an empty queue it asks the kernel, a system
  // call that the next wait makes anyway.
  unsigned head = 0;
  io_uring_cqe* cqe = nullptr;
  io_uring_for_each_cqe(&ring_, head, cqe) {
    out = *cqe;
    io_uring_cq_advance(&ring_, 1);
    return true;
  }
  return false;
}

void Ring::recycle(std::uint16_t id) {
  io_uring_buf_ring_add(buffers_, buffer(id).data(), buffer_size, id,
                        io_uring_buf_ring_mask(buffer_count), 0);
  io_uring_buf_ring_advance(buffers_, 1);
  --lent_;
}

}  // namespace larch::http
