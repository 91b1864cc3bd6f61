#include "framework/stats/request_stats.h"

#include <algorithm>
#include <bit>
#include <optional>

namespace larch::stats {
namespace {

// FNV-1a, inline: paths and methods are short, and this runs for every request.
std::size_t key_hash(std::string_view method, std::string_view path) {
  std::uint64_t hash = 0xcbf29ce484222325u;
  auto add = [&hash](std::string_view text) {
    for (unsigned char byte : text) hash = (hash ^ byte) * 0x100000001b3u;
  };
  add(method);
  hash = (hash ^ 0xffu) * 0x100000001b3u;  // a separator no method token holds
  add(path);
  return static_cast<std::size_t>(hash);
}

std::uint64_t as_nanoseconds(std::chrono::nanoseconds elapsed) {
  return static_cast<std::uint64_t>(std::max<std::int64_t>(elapsed.count(), 0));
}

// Instances are told apart by number, not address: a new object may take
// the place of a destroyed one whose shard a thread still remembers.
std::uint64_t next_instance() {
  static std::atomic<std::uint64_t> counter{0};
  return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace

RequestStats::RequestStats(std::size_t max_keys)
    : max_keys_(max_keys),
      instance_(next_instance()),
      slots_(std::bit_ceil(2 * max_keys + 1)),
      keys_(max_keys) {}

RequestStats::~RequestStats() {
  for (Shard* shard = shards_.load(std::memory_order_acquire); shard != nullptr;) {
    std::unique_ptr<Shard> owned(shard);
    shard = shard->next;
  }
}

void RequestStats::record(std::string_view method, std::string_view path,
                          std::string_view controller, std::chrono::nanoseconds elapsed) {
  Counter& counter = shard_of_this_thread().counters[key_id(method, path, controller)];
  const std::uint64_t ns = as_nanoseconds(elapsed);
  constexpr auto relaxed = std::memory_order_relaxed;
  // This thread is the only writer: plain loads and stores, no read-modify-write.
  counter.total_ns.store(counter.total_ns.load(relaxed) + ns, relaxed);
  if (ns < counter.min_ns.load(relaxed)) counter.min_ns.store(ns, relaxed);
  if (ns > counter.max_ns.load(relaxed)) counter.max_ns.store(ns, relaxed);
  // Last, so that a reader that sees the count also sees the times.
  counter.count.store(counter.count.load(relaxed) + 1, std::memory_order_release);
}

std::size_t RequestStats::key_id(std::string_view method, std::string_view path,
                                 std::string_view controller) {
  const std::size_t hash = key_hash(method, path);
  const std::size_t mask = slots_.size() - 1;
  std::optional<std::uint32_t> own_id;  // taken at the first empty slot
  for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    std::uint32_t entry = slots_[slot].load(std::memory_order_acquire);
    if (entry == 0) {
      if (!own_id) {
        if (next_id_.load(std::memory_order_relaxed) >= max_keys_) return max_keys_;
        const std::uint32_t id = next_id_.fetch_add(1, std::memory_order_relaxed);
        if (id >= max_keys_) return max_keys_;
        keys_[id] = Key{std::string(method), std::string(path), std::string(controller), hash};
        own_id = id;
      }
      if (slots_[slot].compare_exchange_strong(entry, *own_id + 1, std::memory_order_release,
                                               std::memory_order_acquire)) {
        return *own_id;
      }
      // Another thread filled the slot first; its key may be this one, and
      // then the id taken here stays unused.
    }
    const Key& key = keys_[entry - 1];
    if (key.hash == hash && key.path == path && key.method == method &&
        key.controller == controller) {
      return entry - 1;
    }
  }
}

RequestStats::Shard& RequestStats::shard_of_this_thread() {
  struct Cached {
    std::uint64_t instance = 0;
    Shard* shard = nullptr;
  };
  thread_local Cached cached;
  if (cached.instance == instance_) return *cached.shard;
  const std::thread::id self = std::this_thread::get_id();
  Shard* found = shards_.load(std::memory_order_acquire);
  while (found != nullptr && found->owner != self) found = found->next;
  if (found == nullptr) {
    auto made = std::make_unique<Shard>(self, max_keys_ + 1);
    made->next = shards_.load(std::memory_order_relaxed);
    while (!shards_.compare_exchange_weak(made->next, made.get(), std::memory_order_release,
                                          std::memory_order_relaxed)) {
    }
    found = made.release();  // owned by the list from now on
  }
  cached = {instance_, found};
  return *found;
}

std::vector<StatsRow> RequestStats::rows() const {
  struct Numbered {
    std::size_t id;
    StatsRow row;
  };
  std::vector<Numbered> numbered;
  auto merge = [this](std::size_t id, StatsRow& row) {
    for (const Shard* shard = shards_.load(std::memory_order_acquire); shard != nullptr;
         shard = shard->next) {
      const Counter& counter = shard->counters[id];
      const std::uint64_t count = counter.count.load(std::memory_order_acquire);
      if (count == 0) continue;
      const std::chrono::nanoseconds min(counter.min_ns.load(std::memory_order_relaxed));
      const std::chrono::nanoseconds max(counter.max_ns.load(std::memory_order_relaxed));
      row.min = row.count == 0 ? min : std::min(row.min, min);
      row.max = row.count == 0 ? max : std::max(row.max, max);
      row.count += count;
      row.total += std::chrono::nanoseconds(counter.total_ns.load(std::memory_order_relaxed));
    }
    return row.count > 0;
  };
  for (const auto& slot : slots_) {
    const std::uint32_t entry = slot.load(std::memory_order_acquire);
    if (entry == 0) continue;
    const Key& key = keys_[entry - 1];
    StatsRow row{key.method, key.path, key.controller};
    if (merge(entry - 1, row)) numbered.push_back({entry - 1, std::move(row)});
  }
  std::sort(numbered.begin(), numbered.end(),
            [](const Numbered& a, const Numbered& b) { return a.id < b.id; });
  std::vector<StatsRow> rows;
  rows.reserve(numbered.size() + 1);
  for (Numbered& entry : numbered) rows.push_back(std::move(entry.row));
  StatsRow other{std::string(overflow_label), std::string(overflow_label),
                 std::string(overflow_label)};
  if (merge(max_keys_, other)) rows.push_back(std::move(other));
  return rows;
}

}  // namespace larch::stats
