#pragma once
// A reader-writer lock for many short readers and rare writers: each reader
// counts itself in a slot of its own thread's, so readers on different
// threads write no shared cache line; a writer waits until every slot is
// empty. A read hold must end before its task suspends.

#include <array>
#include <atomic>
#include <cstddef>
#include <mutex>
#include <utility>

namespace larch::staticfiles {

class ReaderWriterGuard {
 public:
  struct alignas(64) Slot {
    std::atomic<int> readers{0};
  };

  // Returns the slot to give back to unlock_shared.
  Slot& lock_shared();
  void unlock_shared(Slot& slot) { slot.readers.fetch_sub(1, std::memory_order_release); }

  void lock();
  void unlock();

 private:
  static constexpr std::size_t slot_count = 64;

  std::array<Slot, slot_count> slots_;
  alignas(64) std::atomic<bool> writing_{false};
  std::mutex writer_;
};

// Holds a guard shared until it goes or is released.
class SharedHold {
 public:
  SharedHold() = default;
  explicit SharedHold(ReaderWriterGuard& guard) : guard_(&guard), slot_(&guard.lock_shared()) {}
  ~SharedHold() { release(); }
  SharedHold(SharedHold&& other) noexcept
      : guard_(std::exchange(other.guard_, nullptr)), slot_(other.slot_) {}
  SharedHold& operator=(SharedHold&& other) noexcept {
    if (this != &other) {
      release();
      guard_ = std::exchange(other.guard_, nullptr);
      slot_ = other.slot_;
    }
    return *this;
  }

  void release() {
    if (guard_ != nullptr) std::exchange(guard_, nullptr)->unlock_shared(*slot_);
  }

 private:
  ReaderWriterGuard* guard_ = nullptr;
  ReaderWriterGuard::Slot* slot_ = nullptr;
};

}  // namespace larch::staticfiles
