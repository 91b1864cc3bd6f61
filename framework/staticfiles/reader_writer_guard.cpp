#include "framework/staticfiles/reader_writer_guard.h"

#include <thread>

namespace larch::staticfiles {
namespace {

// Threads take slots in the order they first read, so up to the slot count
// no two threads share one.
std::size_t slot_of_this_thread(std::size_t count) {
  static std::atomic<std::size_t> next{0};
  thread_local const std::size_t slot = next.fetch_add(1, std::memory_order_relaxed);
  return slot % count;
}

}  // namespace

ReaderWriterGuard::Slot& ReaderWriterGuard::lock_shared() {
  Slot& slot = slots_[slot_of_this_thread(slot_count)];
  while (true) {
    // Counting in before looking at the writer (both sequentially
    // consistent) pairs with the writer announcing itself before it counts.
    slot.readers.fetch_add(1, std::memory_order_seq_cst);
    if (!writing_.load(std::memory_order_seq_cst)) return slot;
    slot.readers.fetch_sub(1, std::memory_order_seq_cst);
    writing_.wait(true, std::memory_order_acquire);
  }
}

void ReaderWriterGuard::lock() {
  writer_.lock();
  writing_.store(true, std::memory_order_seq_cst);
  for (Slot& slot : slots_) {
    while (slot.readers.load(std::memory_order_seq_cst) != 0) std::this_thread::yield();
  }
}

void ReaderWriterGuard::unlock() {
  writing_.store(false, std::memory_order_seq_cst);
  writing_.notify_all();
  writer_.unlock();
}

}  // namespace larch::staticfiles
