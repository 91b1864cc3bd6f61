#include "framework/http/deadline_heap.h"

namespace larch::http {

void DeadlineHeap::place(std::size_t index, DeadlineEntry* entry) {
  entries_[index] = entry;
  entry->index = index;
}

void DeadlineHeap::sift_up(std::size_t index) {
  DeadlineEntry* entry = entries_[index];
  while (index > 0) {
    const std::size_t parent = (index - 1) / 2;
    if (entries_[parent]->when <= entry->when) break;
    place(index, entries_[parent]);
    index = parent;
  }
  place(index, entry);
}

void DeadlineHeap::sift_down(std::size_t index) {
  DeadlineEntry* entry = entries_[index];
  const std::size_t size = entries_.size();
  while (true) {
    std::size_t child = 2 * index + 1;
    if (child >= size) break;
    if (child + 1 < size && entries_[child + 1]->when < entries_[child]->when) ++child;
    if (entry->when <= entries_[child]->when) break;
    place(index, entries_[child]);
    index = child;
  }
  place(index, entry);
}

void DeadlineHeap::push(DeadlineEntry& entry) {
  entries_.push_back(&entry);
  entry.index = entries_.size() - 1;
  sift_up(entry.index);
}

void DeadlineHeap::erase(DeadlineEntry& entry) {
  const std::size_t index = entry.index;
  entry.index = DeadlineEntry::none;
  DeadlineEntry* last = entries_.back();
  entries_.pop_back();
  if (last == &entry) return;
  place(index, last);
  sift_up(index);
  sift_down(last->index);
}

}  // namespace larch::http
