#include "framework/stats/request_stats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace larch::stats {
namespace {

using std::chrono::nanoseconds;

std::optional<StatsRow> row_of(const std::vector<StatsRow>& rows, std::string_view method,
                               std::string_view path) {
  for (const StatsRow& row : rows) {
    if (row.method == method && row.path == path) return row;
  }
  return std::nullopt;
}

TEST(RequestStatsTest, KeepsCountTotalShortestAndLongestPerKey) {
  RequestStats stats;
  for (int ns : {300, 100, 500, 200}) stats.record("GET", "/", "Main", nanoseconds(ns));
  stats.record("HEAD", "/", "Main", nanoseconds(7));
  stats.record("GET", "/fortnite", "Fort", nanoseconds(9));

  const std::vector<StatsRow> rows = stats.rows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].method, "GET");  // in the order the keys were first seen
  EXPECT_EQ(rows[0].path, "/");
  EXPECT_EQ(rows[0].controller, "Main");
  EXPECT_EQ(rows[0].count, 4u);
  EXPECT_EQ(rows[0].total, nanoseconds(1100));
  EXPECT_EQ(rows[0].min, nanoseconds(100));
  EXPECT_EQ(rows[0].max, nanoseconds(500));
  EXPECT_EQ(rows[1].method, "HEAD");
  EXPECT_EQ(rows[1].count, 1u);
  EXPECT_EQ(rows[1].min, rows[1].max);
  EXPECT_EQ(rows[2].path, "/fortnite");
}

TEST(RequestStatsTest, AnEmptyTableHasNoRows) { EXPECT_TRUE(RequestStats().rows().empty()); }

TEST(RequestStatsTest, KeysBeyondTheBoundShareOneOverflowRow) {
  RequestStats stats;
  for (int i = 0; i < 3000; ++i) {
    stats.record("GET", "/missing/" + std::to_string(i), "(none)", nanoseconds(i + 1));
  }
  stats.record("GET", "/missing/5", "(none)", nanoseconds(1));  // admitted before the bound

  const std::vector<StatsRow> rows = stats.rows();
  ASSERT_EQ(rows.size(), RequestStats::default_max_keys + 1);
  const StatsRow& other = rows.back();
  EXPECT_EQ(other.method, overflow_label);
  EXPECT_EQ(other.path, overflow_label);
  EXPECT_EQ(other.controller, overflow_label);
  EXPECT_EQ(other.count, 2000u);
  EXPECT_EQ(other.min, nanoseconds(1001));
  EXPECT_EQ(other.max, nanoseconds(3000));
  EXPECT_EQ(row_of(rows, "GET", "/missing/5")->count, 2u);
  EXPECT_FALSE(row_of(rows, "GET", "/missing/1000"));
}

TEST(RequestStatsTest, MethodAndControllerArePartOfTheKey) {
  RequestStats stats(2);
  stats.record("GET", "/a", "Main", nanoseconds(1));
  stats.record("get", "/a", "Main", nanoseconds(1));
  stats.record("GET", "/a", "(static)", nanoseconds(1));  // the third key: over a bound of 2
  const std::vector<StatsRow> rows = stats.rows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1].method, "get");
  EXPECT_EQ(rows[2].path, overflow_label);
}

TEST(RequestStatsTest, MergesTheCountersOfEveryThreadWhileTheyRecord) {
  RequestStats stats(64);
  constexpr int threads = 8;
  constexpr int per_thread = 20000;
  std::atomic<bool> reading{true};
  std::thread reader([&] {
    while (reading) {
      for (const StatsRow& row : stats.rows()) {
        ASSERT_LE(row.min, row.max);
        ASSERT_GT(row.count, 0u);
      }
    }
  });
  std::vector<std::thread> writers;
  for (int t = 0; t < threads; ++t) {
    writers.emplace_back([&stats, t] {
      for (int i = 0; i < per_thread; ++i) {
        stats.record("GET", "/shared", "Main", nanoseconds(1 + i % 10));
        stats.record("GET", "/own/" + std::to_string(t), "Main", nanoseconds(t + 1));
      }
    });
  }
  for (std::thread& writer : writers) writer.join();
  reading = false;
  reader.join();

  const std::vector<StatsRow> rows = stats.rows();
  ASSERT_EQ(rows.size(), threads + 1u);
  const StatsRow shared = *row_of(rows, "GET", "/shared");
  EXPECT_EQ(shared.count, std::uint64_t{threads} * per_thread);
  EXPECT_EQ(shared.total, nanoseconds(std::int64_t{threads} * per_thread / 10 * 55));
  EXPECT_EQ(shared.min, nanoseconds(1));
  EXPECT_EQ(shared.max, nanoseconds(10));
  for (int t = 0; t < threads; ++t) {
    const StatsRow own = *row_of(rows, "GET", "/own/" + std::to_string(t));
    EXPECT_EQ(own.count, std::uint64_t{per_thread});
    EXPECT_EQ(own.min, nanoseconds(t + 1));
  }
}

TEST(RequestStatsTest, ATableMadeWhereADestroyedOneWasStartsEmpty) {
  std::optional<RequestStats> stats;
  stats.emplace();
  stats->record("GET", "/", "Main", nanoseconds(5));
  stats.reset();
  stats.emplace();  // likely at the same address; this thread still knew the old one
  stats->record("GET", "/", "Main", nanoseconds(5));
  const std::vector<StatsRow> rows = stats->rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].count, 1u);
}

}  // namespace
}  // namespace larch::stats
