#include "framework/admin/stats_page.h"

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>
#include <tuple>

#include "framework/admin/html.h"
#include "framework/core/duration_text.h"

namespace larch::admin {
namespace {

using std::chrono::nanoseconds;
using namespace std::string_view_literals;

constexpr std::array<std::pair<std::string_view, StatsColumn>, 8> columns{{
    {"method"sv, StatsColumn::method},
    {"path"sv, StatsColumn::path},
    {"controller"sv, StatsColumn::controller},
    {"count"sv, StatsColumn::count},
    {"total"sv, StatsColumn::total},
    {"min"sv, StatsColumn::min},
    {"max"sv, StatsColumn::max},
    {"average"sv, StatsColumn::average},
}};

nanoseconds average(const stats::StatsRow& row) {
  return row.count == 0 ? nanoseconds{0} : row.total / static_cast<std::int64_t>(row.count);
}

double seconds(nanoseconds duration) { return static_cast<double>(duration.count()) / 1e9; }

// Larger first for the numbers, so the busiest and slowest come first.
bool before(const stats::StatsRow& a, const stats::StatsRow& b, StatsColumn column) {
  switch (column) {
    case StatsColumn::method:
      return a.method < b.method;
    case StatsColumn::path:
      return a.path < b.path;
    case StatsColumn::controller:
      return a.controller < b.controller;
    case StatsColumn::count:
      return a.count > b.count;
    case StatsColumn::total:
      return a.total > b.total;
    case StatsColumn::min:
      return a.min > b.min;
    case StatsColumn::max:
      return a.max > b.max;
    case StatsColumn::average:
      return average(a) > average(b);
  }
  return false;
}

}  // namespace

std::optional<StatsColumn> stats_column(std::string_view name) {
  for (const auto& [text, column] : columns) {
    if (text == name) return column;
  }
  return std::nullopt;
}

void sort_rows(std::vector<stats::StatsRow>& rows, StatsColumn column) {
  std::sort(rows.begin(), rows.end(), [column](const stats::StatsRow& a, const stats::StatsRow& b) {
    if (before(a, b, column)) return true;
    if (before(b, a, column)) return false;
    return std::tie(a.path, a.method, a.controller) < std::tie(b.path, b.method, b.controller);
  });
}

std::string stats_html(std::span<const stats::StatsRow> rows, StatsColumn sorted_by) {
  std::string body = "<p><a href=\"/stats?format=json\">JSON</a></p>\n<table>\n<tr>";
  for (const auto& [text, column] : columns) {
    if (column == sorted_by) {
      const bool ascending = column <= StatsColumn::controller;
      body.append("<th>").append(text).append(ascending ? " &#9650;</th>" : " &#9660;</th>");
    } else {
      body.append("<th><a href=\"/stats?sort=").append(text).append("\">").append(text);
      body.append("</a></th>");
    }
  }
  body += "</tr>\n";
  for (const stats::StatsRow& row : rows) {
    const std::string count = std::to_string(row.count);
    append_row(body, {row.method, row.path, row.controller, count, core::duration_text(row.total),
                      core::duration_text(row.min), core::duration_text(row.max),
                      core::duration_text(average(row))});
  }
  body += "</table>\n";
  return html_document("Request statistics", body);
}

std::string stats_json(std::span<const stats::StatsRow> rows) {
  nlohmann::ordered_json array = nlohmann::ordered_json::array();
  for (const stats::StatsRow& row : rows) {
    array.push_back({
        {"method", row.method},
        {"path", row.path},
        {"controller", row.controller},
        {"count", row.count},
        {"total_seconds", seconds(row.total)},
        {"min_seconds", seconds(row.min)},
        {"max_seconds", seconds(row.max)},
    });
  }
  return array.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace larch::admin
