#pragma once
// The connections one worker serves, so that a server can drain them. Each
// connection is in the list for as long as it lives and says when it waits
// for a request; the list is touched only on the worker's thread, but for
// its size, which any thread may read.

#include <atomic>
#include <cstddef>

#include "framework/http/transport.h"

namespace larch::http {

class ConnectionList {
 public:
  // One connection's place in the list.
  class Entry {
   public:
    Entry(ConnectionList& list, Transport& transport);
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;
    ~Entry();

    const ConnectionList& list() const { return list_; }

    // Brackets a wait for the next request, which a drain may end early.
    void begin_wait() {
      waiting_ = true;
      woken_ = false;
    }
    // True when the drain ended the wait, not the peer or a deadline.
    bool end_wait() {
      waiting_ = false;
      return woken_;
    }

   private:
    friend class ConnectionList;

    ConnectionList& list_;
    Transport& transport_;
    Entry* previous_ = nullptr;
    Entry* next_ = nullptr;
    bool waiting_ = false;
    bool woken_ = false;
  };

  ConnectionList() = default;
  ConnectionList(const ConnectionList&) = delete;
  ConnectionList& operator=(const ConnectionList&) = delete;

  // From now on every connection ends after its current answer; the
  // waiting ones are woken to find that out. A connection that has not sent
  // its first request may still send it until `first_request_deadline`.
  void drain(Clock::time_point first_request_deadline);
  bool draining() const { return draining_; }
  Clock::time_point first_request_deadline() const { return first_request_deadline_; }

  // Any thread.
  std::size_t size() const { return size_.load(std::memory_order_relaxed); }

 private:
  void add(Entry& entry);
  void remove(Entry& entry);

  Entry* first_ = nullptr;
  // Written by the worker's thread alone: a plain store, never a locked add.
  std::atomic<std::size_t> size_{0};
  bool draining_ = false;
  Clock::time_point first_request_deadline_ = no_deadline;
};

}  // namespace larch::http
