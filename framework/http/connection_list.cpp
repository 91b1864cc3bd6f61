#include "framework/http/connection_list.h"

namespace larch::http {

ConnectionList::Entry::Entry(ConnectionList& list, Transport& transport)
    : list_(list), transport_(transport) {
  list_.add(*this);
}

ConnectionList::Entry::~Entry() { list_.remove(*this); }

void ConnectionList::add(Entry& entry) {
  entry.next_ = first_;
  if (first_ != nullptr) first_->previous_ = &entry;
  first_ = &entry;
  size_.store(size_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

void ConnectionList::remove(Entry& entry) {
  if (entry.previous_ != nullptr) {
    entry.previous_->next_ = entry.next_;
  } else {
    first_ = entry.next_;
  }
  if (entry.next_ != nullptr) entry.next_->previous_ = entry.previous_;
  size_.store(size_.load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
}

void ConnectionList::drain(Clock::time_point first_request_deadline) {
  draining_ = true;
  first_request_deadline_ = first_request_deadline;
  // Cancelling only queues the waits' completions: no entry leaves meanwhile.
  for (Entry* entry = first_; entry != nullptr; entry = entry->next_) {
    if (!entry->waiting_) continue;
    entry->woken_ = true;
    entry->transport_.interrupt_wait();
  }
}

}  // namespace larch::http
