#include "framework/staticfiles/file_cache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace larch::staticfiles {
namespace {

FileStatus status_of(std::int64_t size, std::int64_t seconds = 1000) {
  return FileStatus{FileStatus::Kind::regular, size, FileTime{seconds, 0}};
}

// Makes entries whose bytes say which fill made them, and counts the fills.
struct Filler {
  std::shared_ptr<CacheEntry> make(const FileStatus& status, std::size_t stored_length = 4) {
    ++fills;
    auto entry = std::make_shared<CacheEntry>();
    entry->stored = std::string(stored_length, static_cast<char>('a' + fills % 26));
    entry->modified = status.modified;
    entry->file_size = status.size;
    return entry;
  }
  FileCache::Fill fill(const FileStatus& status, std::size_t stored_length = 4) {
    return [this, status, stored_length] { return make(status, stored_length); };
  }
  int fills = 0;
};

// The entry, shared, so that no lease holds the guard when the next call fills.
std::shared_ptr<const CacheEntry> get(FileCache& cache, std::string_view encoding,
                                      std::string_view path, const FileStatus& status,
                                      const FileCache::Fill& fill) {
  return cache.get(encoding, path, status, fill).share();
}

TEST(FileCache, AHitIsServedWithoutFilling) {
  FileCache cache(10, 100);
  Filler filler;
  const FileStatus status = status_of(4);
  const auto first = get(cache, "", "static/a.css", status, filler.fill(status));
  const auto again = get(cache, "", "static/a.css", status, filler.fill(status));
  EXPECT_EQ(filler.fills, 1);
  EXPECT_EQ(first, again);
}

TEST(FileCache, EncodingAndPathTogetherMakeTheKey) {
  FileCache cache(10, 100);
  Filler filler;
  const FileStatus status = status_of(4);
  for (std::string_view encoding : {"", "gzip", "deflate", "gzip"}) {
    get(cache, encoding, "static/a.css", status, filler.fill(status));
  }
  get(cache, "", "static/b.css", status, filler.fill(status));
  EXPECT_EQ(filler.fills, 4);
  EXPECT_EQ(cache.size(), 4u);
}

TEST(FileCache, AChangedTimeOrSizeReplacesTheEntry) {
  FileCache cache(10, 100);
  Filler filler;
  const FileStatus original = status_of(4, 1000);
  const auto first = get(cache, "", "a", original, filler.fill(original));
  for (const FileStatus& changed : {status_of(4, 1001), status_of(5, 1001)}) {
    const auto replaced = get(cache, "", "a", changed, filler.fill(changed));
    EXPECT_NE(replaced->stored, first->stored);
    EXPECT_EQ(get(cache, "", "a", changed, filler.fill(changed)), replaced);
  }
  const FileStatus nanoseconds_apart{FileStatus::Kind::regular, 5, FileTime{1001, 1}};
  get(cache, "", "a", nanoseconds_apart, filler.fill(nanoseconds_apart));
  EXPECT_EQ(filler.fills, 4);
  EXPECT_EQ(cache.size(), 1u);
  // The answer that still holds the first entry keeps its bytes.
  EXPECT_EQ(first->stored, "bbbb");
}

TEST(FileCache, EvictsTheLeastRecentlyUsedEntry) {
  FileCache cache(2, 100);
  Filler filler;
  const FileStatus status = status_of(4);
  auto use = [&](std::string_view path) { get(cache, "", path, status, filler.fill(status)); };
  use("a");
  use("b");
  use("a");  // now b is the least recent
  use("c");
  ASSERT_EQ(filler.fills, 3);
  use("a");
  use("c");
  EXPECT_EQ(filler.fills, 3);
  use("b");
  EXPECT_EQ(filler.fills, 4);
  EXPECT_EQ(cache.size(), 2u);
}

TEST(FileCache, ACapacityBelowOneHoldsOneEntry) {
  for (std::int64_t capacity : {0, -5}) {
    FileCache cache(capacity, 100);
    Filler filler;
    const FileStatus status = status_of(4);
    get(cache, "", "a", status, filler.fill(status));
    get(cache, "", "b", status, filler.fill(status));
    EXPECT_EQ(cache.size(), 1u);
    get(cache, "", "b", status, filler.fill(status));
    EXPECT_EQ(filler.fills, 2);
  }
}

TEST(FileCache, AnEntryLongerThanTheLimitServesOnlyItsOwnRequest) {
  FileCache cache(10, 100);
  Filler filler;
  const FileStatus status = status_of(100);
  const auto fitting = get(cache, "", "a", status, filler.fill(status, 100));
  ASSERT_EQ(cache.size(), 1u);
  const FileStatus grown = status_of(100, 2000);
  const auto too_long = get(cache, "", "a", grown, filler.fill(grown, 101));
  ASSERT_TRUE(too_long);
  EXPECT_EQ(too_long->stored.size(), 101u);
  get(cache, "", "a", grown, filler.fill(grown, 101));
  EXPECT_EQ(filler.fills, 3);
  // The earlier entry stays, unusable for the new status.
  EXPECT_EQ(cache.size(), 1u);
}

TEST(FileCache, AFailedFillLeavesTheCacheAsItWas) {
  FileCache cache(10, 100);
  Filler filler;
  const FileStatus status = status_of(4);
  const auto kept = get(cache, "", "a", status, filler.fill(status));
  const FileStatus changed = status_of(4, 2000);
  EXPECT_EQ(get(cache, "", "a", changed, [] { return std::shared_ptr<CacheEntry>(); }), nullptr);
  EXPECT_EQ(cache.size(), 1u);
  EXPECT_EQ(get(cache, "", "a", status, filler.fill(status)), kept);
}

TEST(FileCache, RequestsArrivingTogetherReadAFileOnce) {
  FileCache cache(10, 100);
  const FileStatus status = status_of(4);
  std::atomic<int> fills = 0;
  auto slow_fill = [&] {
    ++fills;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    auto entry = std::make_shared<CacheEntry>();
    entry->stored = "abcd";
    entry->modified = status.modified;
    entry->file_size = status.size;
    return entry;
  };
  std::vector<std::thread> threads;
  std::atomic<int> served = 0;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] {
      // A lease held by a hit, not shared.
      if (const CacheLease lease = cache.get("", "a", status, slow_fill); lease->stored == "abcd") {
        ++served;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(fills.load(), 1);
  EXPECT_EQ(served.load(), 8);
}

}  // namespace
}  // namespace larch::staticfiles
