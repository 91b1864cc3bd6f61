// The event loop's io_uring side: how completions wake the coroutines, and
// what the kernel holds of each descriptor.

#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "framework/http/event_loop.h"
#include "framework/http/ring.h"

namespace larch::http {
namespace {

// What a completion belongs to, in the low bits of its user data; the rest
// is the entry's address.
enum Tag : std::uint64_t { epoll_ready = 0, received = 1, sent = 2, polled = 3, ignored = 4 };
constexpr std::uint64_t tag_mask = 7;

// Buffers one connection may hold unread: a peer that sends faster than
// its connection reads stops being received from, not everyone else.
constexpr std::uint16_t held_limit = 8;

std::uint64_t tagged(const void* entry, Tag tag) {
  return reinterpret_cast<std::uint64_t>(entry) | tag;
}

}  // namespace

RingSocket* EventLoop::ring_socket(int fd) {
  auto owned = std::make_unique<RingSocket>();
  RingSocket& socket = *owned;
  socket.fd = fd;
  socket.slot = ring_live_.size();
  ring_live_.push_back(std::move(owned));
  receive(socket);
  return &socket;
}

// The first receive is a single one: a connection that asks once and is
// closed then has nothing left in the kernel to cancel. From the second
// wait on, one multishot receive takes everything.
void EventLoop::receive(RingSocket& socket) {
  io_uring_sqe& entry = ring_->entry();
  if (socket.received_once) {
    io_uring_prep_recv_multishot(&entry, socket.fd, nullptr, 0, 0);
  } else {
    io_uring_prep_recv(&entry, socket.fd, nullptr, Ring::buffer_size, 0);
  }
  entry.flags |= IOSQE_BUFFER_SELECT;
  entry.buf_group = Ring::buffer_group;
  io_uring_sqe_set_data64(&entry, tagged(&socket, received));
  socket.receiving = true;
  socket.receive_cancelled = false;
  ++socket.in_kernel;
}

void EventLoop::keep_receiving(RingSocket& socket) {
  if (socket.receiving || socket.polling || socket.ready || socket.closed || socket.read_ended ||
      socket.held >= held_limit) {
    return;
  }
  if (ring_->buffers_left()) {
    receive(socket);
    return;
  }
  // Connections that hold buffers and read none (peers that send and do
  // not read) cost the others no more than a system call per read.
  io_uring_sqe& entry = ring_->entry();
  io_uring_prep_poll_add(&entry, socket.fd, POLLIN | POLLRDHUP);
  io_uring_sqe_set_data64(&entry, tagged(&socket, polled));
  socket.polling = true;
  ++socket.in_kernel;
}

asio::awaitable<WaitResult> EventLoop::wait_received(RingSocket& socket,
                                                     Clock::time_point deadline) {
  keep_receiving(socket);
  return suspend(socket.reader, deadline);
}

void EventLoop::cancel_in_kernel(std::uint64_t operation) {
  io_uring_sqe& entry = ring_->entry();
  io_uring_prep_cancel64(&entry, operation, 0);
  io_uring_sqe_set_data64(&entry, ignored);
}

std::size_t EventLoop::take_received(RingSocket& socket, std::span<char> into) {
  if (socket.ready && socket.first == RingSocket::no_buffer) return read_directly(socket, into);
  std::size_t copied = 0;
  while (socket.first != RingSocket::no_buffer && copied < into.size()) {
    const std::uint16_t id = socket.first;
    const std::uint32_t left = buffer_length_[id] - socket.offset;
    const std::size_t step = std::min<std::size_t>(left, into.size() - copied);
    std::memcpy(into.data() + copied, ring_->buffer(id).data() + socket.offset, step);
    copied += step;
    socket.offset += static_cast<std::uint32_t>(step);
    if (socket.offset < buffer_length_[id]) break;
    socket.offset = 0;
    socket.first = next_buffer_[id];
    if (socket.first == RingSocket::no_buffer) socket.last = RingSocket::no_buffer;
    --socket.held;
    ring_->recycle(id);
  }
  return copied;
}

std::size_t EventLoop::read_directly(RingSocket& socket, std::span<char> into) {
  const ssize_t got = ::recv(socket.fd, into.data(), into.size(), 0);
  if (got > 0) {
    if (static_cast<std::size_t>(got) < into.size()) socket.ready = false;
    return static_cast<std::size_t>(got);
  }
  if (got == 0) {
    socket.read_ended = true;
  } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
    socket.ready = false;
  } else if (errno != EINTR) {
    socket.read_error = errno;
    socket.read_ended = true;
  }
  return 0;
}

void EventLoop::ring_send(RingSocket& socket, const msghdr& message) {
  io_uring_sqe& entry = ring_->entry();
  io_uring_prep_sendmsg(&entry, socket.fd, &message, MSG_NOSIGNAL);
  io_uring_sqe_set_data64(&entry, tagged(&socket, sent));
  socket.sending = true;
  ++socket.in_kernel;
}

void EventLoop::cancel_send(RingSocket& socket) {
  if (socket.sending) cancel_in_kernel(tagged(&socket, sent));
}

void EventLoop::ring_close(RingSocket* socket) {
  if (socket->receiving) cancel_in_kernel(tagged(socket, received));
  if (socket->sending) cancel_in_kernel(tagged(socket, sent));
  if (socket->polling) cancel_in_kernel(tagged(socket, polled));
  while (socket->first != RingSocket::no_buffer) {
    const std::uint16_t id = socket->first;
    socket->first = next_buffer_[id];
    ring_->recycle(id);
  }
  socket->last = RingSocket::no_buffer;
  socket->held = 0;
  // Closed now: what the kernel still does holds the socket itself, and the
  // cancels above end that.
  ::close(socket->fd);
  socket->fd = -1;
  socket->closed = true;
  if (socket->in_kernel == 0) ring_retire(*socket);
}

void EventLoop::ring_retire(RingSocket& socket) {
  const std::size_t slot = socket.slot;
  ring_retired_.push_back(std::move(ring_live_[slot]));
  if (slot + 1 != ring_live_.size()) {
    ring_live_[slot] = std::move(ring_live_.back());
    ring_live_[slot]->slot = slot;
  }
  ring_live_.pop_back();
}

void EventLoop::watch_epoll() {
  io_uring_sqe& entry = ring_->entry();
  io_uring_prep_poll_multishot(&entry, epoll_fd_, POLLIN);
  io_uring_sqe_set_data64(&entry, epoll_ready);
}

// A full batch may have left events behind, and the ring says nothing of them.
void EventLoop::poll_epoll() { epoll_due_ = fetch_events(0); }

void EventLoop::ring_complete(const io_uring_cqe& completion) {
  const std::uint64_t data = completion.user_data;
  const bool more = (completion.flags & IORING_CQE_F_MORE) != 0;
  const int result = completion.res;
  switch (static_cast<Tag>(data & tag_mask)) {
    case epoll_ready:
      epoll_due_ = true;
      if (!more) watch_epoll();
      return;
    case ignored:
      return;
    case received: {
      auto& socket = *reinterpret_cast<RingSocket*>(data & ~tag_mask);
      const bool multishot = socket.received_once;
      socket.received_once = true;
      if (!more) {
        socket.receiving = false;
        --socket.in_kernel;
      }
      if ((completion.flags & IORING_CQE_F_BUFFER) != 0) {
        const auto id = static_cast<std::uint16_t>(completion.flags >> IORING_CQE_BUFFER_SHIFT);
        ring_->lent();
        if (socket.closed || result <= 0) {
          ring_->recycle(id);
        } else {
          buffer_length_[id] = static_cast<std::uint32_t>(result);
          next_buffer_[id] = RingSocket::no_buffer;
          if (socket.last == RingSocket::no_buffer) {
            socket.first = id;
          } else {
            next_buffer_[socket.last] = id;
          }
          socket.last = id;
          // Enough unread: the receive stops until the connection reads.
          if (++socket.held >= held_limit && socket.receiving && !socket.receive_cancelled) {
            socket.receive_cancelled = true;
            cancel_in_kernel(tagged(&socket, received));
          }
        }
      }
      if (socket.closed) {
        if (socket.in_kernel == 0) ring_retire(socket);
        return;
      }
      if (result == 0) {
        socket.read_ended = true;
      } else if (result < 0 && result != -ENOBUFS && result != -ECANCELED) {
        socket.read_error = -result;
        socket.read_ended = true;
      }
      // A multishot receive that the kernel ended for want of buffers, or
      // for reasons of its own, goes on; a cancelled one once all is read.
      if (!more && multishot && !socket.receive_cancelled) keep_receiving(socket);
      if (socket.reader.waiting()) complete(socket.reader, WaitResult::ready);
      return;
    }
    case polled: {
      auto& socket = *reinterpret_cast<RingSocket*>(data & ~tag_mask);
      socket.polling = false;
      --socket.in_kernel;
      if (socket.closed) {
        if (socket.in_kernel == 0) ring_retire(socket);
        return;
      }
      socket.ready = true;
      if (socket.reader.waiting()) complete(socket.reader, WaitResult::ready);
      return;
    }
    case sent: {
      auto& socket = *reinterpret_cast<RingSocket*>(data & ~tag_mask);
      socket.sending = false;
      socket.sent = result;
      --socket.in_kernel;
      if (socket.closed) {
        if (socket.in_kernel == 0) ring_retire(socket);
        return;
      }
      if (socket.writer.waiting()) complete(socket.writer, WaitResult::ready);
      return;
    }
  }
}

// A send in flight reads the frame of its coroutine and the bytes it
// points at: those end, and their memory is reused, once the coroutines are
// destroyed. The sends are cancelled first, and their writers told.
void EventLoop::end_sends() {
  const auto sending = [this] {
    return std::any_of(ring_live_.begin(), ring_live_.end(),
                       [](const auto& socket) { return socket->sending; });
  };
  while (sending()) {
    for (const auto& socket : ring_live_) cancel_send(*socket);
    ring_->submit_and_wait(-1);
    io_uring_cqe completion{};
    while (ring_->next(completion)) ring_complete(completion);
  }
}

void EventLoop::ring_turn(asio::io_context& context) {
  asio_reactor_made(context);
  if (epoll_due_) poll_epoll();
  ring_->submit_and_wait(epoll_due_ || !deferred_.empty() ? 0 : timeout_ms());
  io_uring_cqe completion{};
  while (ring_->next(completion)) ring_complete(completion);
  if (epoll_due_) poll_epoll();
  expire_deadlines();
  settle(context);
  retired_.clear();
  ring_retired_.clear();
}

}  // namespace larch::http
