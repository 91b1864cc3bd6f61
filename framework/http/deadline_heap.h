#pragma once
// The pending deadlines of one event loop, earliest first. Entries live in
// their owners; the heap only points at them, and an entry knows its place,
// so that taking one out before it expires costs O(log n).

#include <cstddef>
#include <vector>

#include "framework/http/clock.h"

namespace larch::http {

struct DeadlineEntry {
  static constexpr std::size_t none = static_cast<std::size_t>(-1);
  Clock::time_point when = no_deadline;
  std::size_t index = none;  // place in the heap; none when not in it

  bool queued() const { return index != none; }
};

class DeadlineHeap {
 public:
  void push(DeadlineEntry& entry);
  void erase(DeadlineEntry& entry);
  bool empty() const { return entries_.empty(); }
  DeadlineEntry& earliest() const { return *entries_.front(); }

 private:
  void place(std::size_t index, DeadlineEntry* entry);
  void sift_up(std::size_t index);
  void sift_down(std::size_t index);

  std::vector<DeadlineEntry*> entries_;
};

}  // namespace larch::http
