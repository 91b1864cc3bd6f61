#pragma once
// The metrics page in the Prometheus text exposition format 0.0.4: per
// method, path and controller the counter larch_http_requests_total, the
// counter larch_http_request_duration_seconds_sum and the gauges
// larch_http_request_duration_seconds_min and _max; then the process gauges
// process_resident_memory_bytes, process_open_fds and
// process_start_time_seconds.

#include <span>
#include <string>
#include <string_view>

#include "framework/admin/process_figures.h"
#include "framework/stats/request_stats.h"

namespace larch::admin {

inline constexpr std::string_view metrics_content_type = "text/plain; version=0.0.4; charset=utf-8";

std::string metrics_text(std::span<const stats::StatsRow> rows, const ProcessFigures& process);

// A label value as the format requires: backslash, double quote and line
// feed escaped; bytes that are not UTF-8 as U+FFFD, since the text is UTF-8.
void append_label_value(std::string& out, std::string_view value);

}  // namespace larch::admin
