#include "framework/admin/stats_page.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace larch::admin {
namespace {

using std::chrono::nanoseconds;

std::vector<stats::StatsRow> sample_rows() {
  // count, total, min, max; the averages are 10, 40 and 5 ns.
  return {
      {"GET", "/b", "Main", 2, nanoseconds(20), nanoseconds(5), nanoseconds(15)},
      {"POST", "/a", "Fort", 1, nanoseconds(40), nanoseconds(40), nanoseconds(40)},
      {"GET", "/c", "(none)", 6, nanoseconds(30), nanoseconds(1), nanoseconds(9)},
  };
}

std::vector<std::string> paths(const std::vector<stats::StatsRow>& rows) {
  std::vector<std::string> out;
  for (const stats::StatsRow& row : rows) out.push_back(row.path);
  return out;
}

TEST(StatsPageTest, SortsByTheNamedColumn) {
  struct Case {
    const char* sort;
    std::vector<std::string> order;
  };
  const Case cases[] = {
      {"path", {"/a", "/b", "/c"}},       {"method", {"/b", "/c", "/a"}},
      {"controller", {"/c", "/a", "/b"}}, {"count", {"/c", "/b", "/a"}},
      {"total", {"/a", "/c", "/b"}},      {"min", {"/a", "/b", "/c"}},
      {"max", {"/a", "/b", "/c"}},        {"average", {"/a", "/b", "/c"}},
  };
  for (const Case& c : cases) {
    std::vector<stats::StatsRow> rows = sample_rows();
    const std::optional<StatsColumn> column = stats_column(c.sort);
    ASSERT_TRUE(column) << c.sort;
    sort_rows(rows, *column);
    EXPECT_EQ(paths(rows), c.order) << c.sort;
  }
  EXPECT_FALSE(stats_column("Count"));
  EXPECT_FALSE(stats_column(""));
}

TEST(StatsPageTest, TheJsonFormHasOneObjectPerRowInSeconds) {
  const nlohmann::json json = nlohmann::json::parse(stats_json(sample_rows()));
  ASSERT_TRUE(json.is_array());
  ASSERT_EQ(json.size(), 3u);
  EXPECT_EQ(json[0], (nlohmann::json{{"method", "GET"},
                                     {"path", "/b"},
                                     {"controller", "Main"},
                                     {"count", 2},
                                     {"total_seconds", 2e-8},
                                     {"min_seconds", 5e-9},
                                     {"max_seconds", 1.5e-8}}));
  EXPECT_EQ(stats_json({}), "[]");
}

TEST(StatsPageTest, TheTableShowsEveryColumnEscapedAndLinksTheOtherSortOrders) {
  std::vector<stats::StatsRow> rows = sample_rows();
  rows[0].path = "/<script>";
  const std::string html = stats_html(rows, StatsColumn::count);
  EXPECT_NE(html.find("<tr><td>GET</td><td>/&lt;script&gt;</td><td>Main</td><td>2</td>"
                      "<td>20ns</td><td>5ns</td><td>15ns</td><td>10ns</td></tr>"),
            std::string::npos)
      << html;
  EXPECT_EQ(html.find("<script>"), std::string::npos);
  EXPECT_NE(html.find("<a href=\"/stats?sort=average\">"), std::string::npos);
  EXPECT_EQ(html.find("<a href=\"/stats?sort=count\">"), std::string::npos);
}

}  // namespace
}  // namespace larch::admin
