#include "framework/http/deadline_heap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace larch::http {
namespace {

using std::chrono::milliseconds;

// Entries taken out early, in any order, leave the rest earliest first.
TEST(DeadlineHeap, GivesTheEarliestFirstAfterAnyErasures) {
  std::mt19937 random(7);
  const Clock::time_point base{};
  std::vector<DeadlineEntry> entries(200);
  for (DeadlineEntry& entry : entries) entry.when = base + milliseconds(random() % 50);
  DeadlineHeap heap;
  for (DeadlineEntry& entry : entries) heap.push(entry);
  for (std::size_t i = 0; i < entries.size(); i += 3) {
    heap.erase(entries[i]);
    EXPECT_FALSE(entries[i].queued());
  }
  std::vector<Clock::time_point> expected;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i % 3 != 0) expected.push_back(entries[i].when);
  }
  std::sort(expected.begin(), expected.end());
  std::vector<Clock::time_point> order;
  while (!heap.empty()) {
    DeadlineEntry& earliest = heap.earliest();
    order.push_back(earliest.when);
    heap.erase(earliest);
  }
  EXPECT_EQ(order, expected);
}

}  // namespace
}  // namespace larch::http
