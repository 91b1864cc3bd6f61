#include "framework/sessions/session_table.h"

#include <algorithm>
#include <functional>

namespace larch::sessions {
namespace {

// Sessions removed under one hold of a shard's lock, so that the collector
// never keeps a request waiting for long.
constexpr std::size_t collect_batch = 256;

}  // namespace

SessionTable::SessionTable(std::chrono::seconds lifetime, std::size_t fresh_capacity)
    : lifetime_(lifetime),
      fresh_per_shard_(std::max<std::size_t>(1, fresh_capacity / shard_count)) {}

SessionTable::Shard& SessionTable::shard_of(std::string_view id) {
  // The high bits, so that the shard does not follow the map's own buckets.
  return shards_[(std::hash<std::string_view>{}(id) >> 20) % shard_count];
}

void SessionTable::add_fresh(std::string_view id, Time now) {
  Shard& shard = shard_of(id);
  std::lock_guard hold(shard.lock);
  if (shard.fresh.size() < fresh_per_shard_) {
    shard.fresh.emplace_back(id);
    const auto place = std::prev(shard.fresh.end());
    if (!shard.entries.emplace(*place, Entry{nullptr, now, place, false}).second) {
      shard.fresh.erase(place);
    }
    return;
  }
  // The oldest fresh session's list place and map node take the new id, so
  // a flood of new clients allocates nothing once the shard is full.
  auto node = shard.entries.extract(std::string_view(shard.fresh.front()));
  shard.fresh.splice(shard.fresh.end(), shard.fresh, shard.fresh.begin());
  const auto place = std::prev(shard.fresh.end());
  place->assign(id);
  node.key() = *place;
  node.mapped() = Entry{nullptr, now, place, false};
  // An id already held stays as it is; the reused place goes.
  if (!shard.entries.insert(std::move(node)).inserted) shard.fresh.erase(place);
}

std::optional<SharedData> SessionTable::touch(std::string_view id, Time now) {
  Shard& shard = shard_of(id);
  std::lock_guard hold(shard.lock);
  auto found = shard.entries.find(id);
  if (found == shard.entries.end()) return std::nullopt;
  Entry& entry = found->second;
  std::list<std::string>& list = entry.kept ? shard.kept : shard.fresh;
  if (expired(entry, now)) {
    const auto place = entry.place;
    shard.entries.erase(found);
    list.erase(place);
    return std::nullopt;
  }
  entry.last_use = now;
  list.splice(list.end(), list, entry.place);
  return entry.data;
}

void SessionTable::put(std::string_view id, SharedData data, Time now) {
  Shard& shard = shard_of(id);
  std::lock_guard hold(shard.lock);
  auto found = shard.entries.find(id);
  if (found == shard.entries.end()) {
    shard.kept.emplace_back(id);
    shard.entries.emplace(shard.kept.back(),
                          Entry{std::move(data), now, std::prev(shard.kept.end()), true});
    return;
  }
  Entry& entry = found->second;
  shard.kept.splice(shard.kept.end(), entry.kept ? shard.kept : shard.fresh, entry.place);
  entry.data = std::move(data);
  entry.last_use = now;
  entry.kept = true;
}

void SessionTable::erase(std::string_view id) {
  Shard& shard = shard_of(id);
  std::lock_guard hold(shard.lock);
  auto found = shard.entries.find(id);
  if (found == shard.entries.end()) return;
  const auto place = found->second.place;
  std::list<std::string>& list = found->second.kept ? shard.kept : shard.fresh;
  shard.entries.erase(found);
  list.erase(place);
}

bool SessionTable::collect_some(Shard& shard, std::list<std::string>& list, Time now,
                                std::size_t batch) {
  for (std::size_t removed = 0; removed < batch; ++removed) {
    if (list.empty()) return false;
    auto oldest = shard.entries.find(std::string_view(list.front()));
    if (!expired(oldest->second, now)) return false;
    shard.entries.erase(oldest);
    list.pop_front();
  }
  return true;
}

void SessionTable::collect(Time now) {
  for (Shard& shard : shards_) {
    for (bool more = true; more;) {
      std::lock_guard hold(shard.lock);
      const bool more_fresh = collect_some(shard, shard.fresh, now, collect_batch);
      const bool more_kept = collect_some(shard, shard.kept, now, collect_batch);
      more = more_fresh || more_kept;
    }
  }
}

SessionTable::Counts SessionTable::counts() const {
  Counts counts;
  for (const Shard& shard : shards_) {
    std::lock_guard hold(shard.lock);
    counts.fresh += shard.fresh.size();
    counts.kept += shard.kept.size();
  }
  return counts;
}

}  // namespace larch::sessions
