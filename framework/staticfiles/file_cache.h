#pragma once
// The static file cache: small files, stored as sent (compressed with the
// entry's encoding, or not), keyed by the negotiated encoding and the file
// path, with at most `capacity` entries; an insertion over capacity evicts
// the least recently used entry.
//
// One reader-writer guard: searches hold it shared, fills exclusively, so a
// file that many requests want at once is read once per change. Recency is
// kept as a use stamp per entry, written only when the entry is not already
// the most recently used, so that hits on one popular file write nothing
// shared. Stored bytes never change; an answer that shares its entry keeps
// it intact when it is evicted or replaced meanwhile.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "framework/staticfiles/file_status.h"
#include "framework/staticfiles/reader_writer_guard.h"

namespace larch::staticfiles {

struct CacheEntry {
  std::string stored;          // the bytes as sent
  FileTime modified;           // from the file search's status query
  std::int64_t file_size = 0;  // likewise
  std::string_view encoding;   // "gzip", "deflate" or empty (static text)
  // Made once, for every answer from this entry.
  std::string media_type;
  std::string last_modified;   // empty for a file without a date
  std::string content_length;  // the stored length in decimal
  mutable std::atomic<std::uint64_t> last_use{0};
};

// An entry as the cache hands it out. A hit holds the cache guard shared
// (so answering from a popular entry counts no references); it must be
// released, or turned into a shared entry, before the task suspends.
class CacheLease {
 public:
  explicit operator bool() const { return entry_ != nullptr; }
  const CacheEntry& operator*() const { return *entry_; }
  const CacheEntry* operator->() const { return entry_; }

  // The entry, kept alive on its own; the guard is released.
  std::shared_ptr<const CacheEntry> share();

 private:
  friend class FileCache;
  SharedHold hold_;
  const std::shared_ptr<const CacheEntry>* held_ = nullptr;  // in the cache, under hold_
  std::shared_ptr<const CacheEntry> owned_;
  const CacheEntry* entry_ = nullptr;
};

class FileCache {
 public:
  // A capacity below 1 counts as 1. Entries whose stored bytes are longer
  // than `max_stored` are neither kept nor served from the cache.
  FileCache(std::int64_t capacity, std::int64_t max_stored);

  // Makes the entry for the file; null when the file could not be read.
  using Fill = std::function<std::shared_ptr<CacheEntry>()>;

  // The usable entry for (encoding, path), else one made by `fill` under the
  // exclusive guard after a second search. The new entry is kept only when
  // its stored bytes are short enough; otherwise it serves this call alone.
  // Empty when `fill` gave null; the cache is then unchanged. The calling
  // thread must hold no other lease of this cache. A hit makes no copy of
  // `fill`, so it allocates nothing.
  template <typename MakeEntry>
  CacheLease get(std::string_view encoding, std::string_view path, const FileStatus& status,
                 MakeEntry&& fill) {
    if (CacheLease hit = find(encoding, path, status)) return hit;
    return fill_and_get(encoding, path, status, Fill(std::forward<MakeEntry>(fill)));
  }

  std::size_t size() const;

 private:
  struct KeyView {
    std::string_view encoding;
    std::string_view path;
  };
  struct Key {
    std::string encoding;
    std::string path;
    operator KeyView() const { return {encoding, path}; }
  };
  struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(KeyView key) const;
    std::size_t operator()(const Key& key) const { return (*this)(KeyView(key)); }
  };
  struct KeyEqual {
    using is_transparent = void;
    bool operator()(KeyView a, KeyView b) const {
      return a.encoding == b.encoding && a.path == b.path;
    }
  };
  using Map = std::unordered_map<Key, std::shared_ptr<const CacheEntry>, KeyHash, KeyEqual>;

  CacheLease find(std::string_view encoding, std::string_view path, const FileStatus& status);
  CacheLease fill_and_get(std::string_view encoding, std::string_view path,
                          const FileStatus& status, const Fill& fill);
  // The entry when it is usable for a file of this status; marks its use.
  const std::shared_ptr<const CacheEntry>* usable(KeyView key, const FileStatus& status) const;
  void touch(const CacheEntry& entry) const;
  void evict_least_recent();

  std::size_t capacity_;
  std::int64_t max_stored_;
  // Apart from what searches only read, so that taking the guard does not
  // take the map's and the clock's cache lines away from other threads.
  alignas(64) mutable ReaderWriterGuard guard_;
  alignas(64) Map entries_;
  mutable std::atomic<std::uint64_t> clock_{0};
};

}  // namespace larch::staticfiles
