#pragma once
// The request statistics page: an HTML table of method, path, controller,
// count, total, min, max and average, sorted by the column that the query
// parameter "sort" names, or a JSON array of the same rows.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framework/stats/request_stats.h"

namespace larch::admin {

enum class StatsColumn { method, path, controller, count, total, min, max, average };

// The column a "sort" value names ("count", "average", ...); nullopt for
// any other text.
std::optional<StatsColumn> stats_column(std::string_view name);

// Text columns ascending, times and counts descending, ties by path and
// then method, so the order never depends on where the rows came from.
void sort_rows(std::vector<stats::StatsRow>& rows, StatsColumn column);

std::string stats_html(std::span<const stats::StatsRow> rows, StatsColumn sorted_by);

// Objects with the keys method, path, controller, count, total_seconds,
// min_seconds and max_seconds.
std::string stats_json(std::span<const stats::StatsRow> rows);

}  // namespace larch::admin
