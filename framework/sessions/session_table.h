#pragma once
// Sessions held in memory by id, in shards with a lock of their own, so that
// requests for different sessions rarely meet and nothing global is locked.
// A shard keeps its sessions in two lists, oldest use first: those started
// and never written, of which it holds at most its share of the fresh
// capacity (a flood of clients that never return evicts the oldest of them,
// which hold no data), and written ones, which only their lifetime ends.

#include <array>
#include <chrono>
#include <cstddef>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "framework/sessions/session.h"
#include "framework/sessions/store.h"

namespace larch::sessions {

class SessionTable {
 public:
  static constexpr std::size_t shard_count = 64;

  SessionTable(std::chrono::seconds lifetime, std::size_t fresh_capacity);
  SessionTable(const SessionTable&) = delete;
  SessionTable& operator=(const SessionTable&) = delete;

  void add_fresh(std::string_view id, Time now);
  // The data of the live session under the id (null for one never written),
  // counting this as its last use; nullopt when there is none.
  std::optional<SharedData> touch(std::string_view id, Time now);
  // Stores written data: from now on the session stays until its lifetime
  // has passed since its last use.
  void put(std::string_view id, SharedData data, Time now);
  void erase(std::string_view id);
  // Removes every session whose lifetime has passed, a shard at a time.
  void collect(Time now);

  struct Counts {
    std::size_t fresh = 0;
    std::size_t kept = 0;
  };
  Counts counts() const;

 private:
  struct Entry {
    SharedData data;
    Time last_use;
    std::list<std::string>::iterator place;  // its id in `fresh` or `kept`
    bool kept = false;
  };
  struct Shard {
    mutable std::mutex lock;
    std::list<std::string> fresh;  // oldest use first
    std::list<std::string> kept;
    std::unordered_map<std::string_view, Entry> entries;  // keys view the lists' ids
  };

  Shard& shard_of(std::string_view id);
  bool expired(const Entry& entry, Time now) const { return now - entry.last_use >= lifetime_; }
  // Removes the oldest sessions of the list whose lifetime has passed, at
  // most `batch` of them; true when more may be left.
  bool collect_some(Shard& shard, std::list<std::string>& list, Time now, std::size_t batch);

  std::chrono::seconds lifetime_;
  std::size_t fresh_per_shard_;
  std::array<Shard, shard_count> shards_;
};

}  // namespace larch::sessions
