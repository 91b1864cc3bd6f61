#pragma once
// Request statistics: per method, path and controller, how many requests
// were answered and their total, shortest and longest time. Each thread
// records into counters of its own, without a lock or a shared write; a
// reader merges them when it asks for the rows.
//
// Memory is bounded: at most `max_keys` distinct keys are kept, and the
// requests of every later new key are counted together in one overflow row
// (method, path and controller "(other)"), so that paths sent by anyone
// cannot grow the table.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace larch::stats {

inline constexpr std::string_view overflow_label = "(other)";

struct StatsRow {
  std::string method;
  std::string path;
  std::string controller;
  std::uint64_t count = 0;
  std::chrono::nanoseconds total{0};
  std::chrono::nanoseconds min{0};
  std::chrono::nanoseconds max{0};
};

class RequestStats {
 public:
  static constexpr std::size_t default_max_keys = 1000;

  explicit RequestStats(std::size_t max_keys = default_max_keys);
  RequestStats(const RequestStats&) = delete;
  RequestStats& operator=(const RequestStats&) = delete;
  ~RequestStats();

  // Counts one answered request. Any thread; takes no lock. A key seen for
  // the first time is copied once; afterwards nothing is allocated.
  void record(std::string_view method, std::string_view path, std::string_view controller,
              std::chrono::nanoseconds elapsed);

  // Every key that has counted a request, in the order the keys were first
  // seen, then the overflow row when it has counted any. Any thread.
  std::vector<StatsRow> rows() const;

 private:
  struct Key {
    std::string method;
    std::string path;
    std::string controller;
    std::size_t hash = 0;
  };
  // Written only by the thread that owns the shard; read by any.
  struct Counter {
    std::atomic<std::uint64_t> count{0};
    std::atomic<std::uint64_t> total_ns{0};
    std::atomic<std::uint64_t> min_ns{UINT64_MAX};
    std::atomic<std::uint64_t> max_ns{0};
  };
  struct Shard {
    Shard(std::thread::id owner, std::size_t counters) : owner(owner), counters(counters) {}
    std::thread::id owner;
    std::vector<Counter> counters;  // one per key id, the overflow row last
    Shard* next = nullptr;
  };

  std::size_t key_id(std::string_view method, std::string_view path, std::string_view controller);
  Shard& shard_of_this_thread();

  std::size_t max_keys_;
  std::uint64_t instance_;  // tells this object apart in the threads' shard caches
  // Open addressing over key ids + 1 (0: empty), at least twice as many
  // slots as keys, so a probe always ends. Slots are only ever filled.
  std::vector<std::atomic<std::uint32_t>> slots_;
  std::vector<Key> keys_;  // keys_[id] is written once, before its slot is published
  std::atomic<std::uint32_t> next_id_{0};
  // A list that only grows: one shard per thread that has recorded, owned
  // here and deleted with this object.
  std::atomic<Shard*> shards_{nullptr};
};

}  // namespace larch::stats
