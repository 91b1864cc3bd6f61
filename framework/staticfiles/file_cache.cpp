#include "framework/staticfiles/file_cache.h"

#include <algorithm>
#include <mutex>
#include <utility>

namespace larch::staticfiles {

FileCache::FileCache(std::int64_t capacity, std::int64_t max_stored)
    : capacity_(static_cast<std::size_t>(std::max<std::int64_t>(capacity, 1))),
      max_stored_(max_stored) {}

std::size_t FileCache::KeyHash::operator()(KeyView key) const {
  const std::size_t path = std::hash<std::string_view>{}(key.path);
  return path ^ (std::hash<std::string_view>{}(key.encoding) + 0x9e3779b97f4a7c15ULL + (path << 6) +
                 (path >> 2));
}

std::shared_ptr<const CacheEntry> CacheLease::share() {
  if (!owned_ && held_ != nullptr) owned_ = *held_;
  held_ = nullptr;
  hold_.release();
  return owned_;
}

CacheLease FileCache::find(std::string_view encoding, std::string_view path,
                           const FileStatus& status) {
  CacheLease lease;
  SharedHold reading(guard_);
  if (const auto* entry = usable(KeyView{encoding, path}, status)) {
    lease.hold_ = std::move(reading);
    lease.held_ = entry;
    lease.entry_ = entry->get();
  }
  return lease;
}

CacheLease FileCache::fill_and_get(std::string_view encoding, std::string_view path,
                                   const FileStatus& status, const Fill& fill) {
  const KeyView key{encoding, path};
  CacheLease lease;
  std::lock_guard filling(guard_);
  if (const auto* entry = usable(key, status)) {
    lease.owned_ = *entry;
  } else if (std::shared_ptr<CacheEntry> made = fill()) {
    made->last_use.store(clock_.fetch_add(1, std::memory_order_relaxed) + 1,
                         std::memory_order_relaxed);
    if (static_cast<std::int64_t>(made->stored.size()) <= max_stored_) {
      if (auto found = entries_.find(key); found != entries_.end()) {
        found->second = made;
      } else {
        entries_.emplace(Key{std::string(encoding), std::string(path)}, made);
        if (entries_.size() > capacity_) evict_least_recent();
      }
    }
    lease.owned_ = std::move(made);
  }
  lease.entry_ = lease.owned_.get();
  return lease;
}

std::size_t FileCache::size() const {
  SharedHold reading(guard_);
  return entries_.size();
}

const std::shared_ptr<const CacheEntry>* FileCache::usable(KeyView key,
                                                           const FileStatus& status) const {
  const auto found = entries_.find(key);
  if (found == entries_.end()) return nullptr;
  const CacheEntry& entry = *found->second;
  if (static_cast<std::int64_t>(entry.stored.size()) > max_stored_ ||
      entry.modified != status.modified || entry.file_size != status.size) {
    return nullptr;
  }
  touch(entry);
  return &found->second;
}

void FileCache::touch(const CacheEntry& entry) const {
  // Hits on the most recent entry change nothing, so they write nothing.
  if (entry.last_use.load(std::memory_order_relaxed) == clock_.load(std::memory_order_relaxed)) {
    return;
  }
  entry.last_use.store(clock_.fetch_add(1, std::memory_order_relaxed) + 1,
                       std::memory_order_relaxed);
}

void FileCache::evict_least_recent() {
  auto oldest =
      std::min_element(entries_.begin(), entries_.end(), [](const auto& a, const auto& b) {
        return a.second->last_use.load(std::memory_order_relaxed) <
               b.second->last_use.load(std::memory_order_relaxed);
      });
  entries_.erase(oldest);
}

}  // namespace larch::staticfiles
