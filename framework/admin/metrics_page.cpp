#include "framework/admin/metrics_page.h"

#include <chrono>
#include <optional>

#include "framework/core/float_text.h"
#include "framework/core/utf8.h"

namespace larch::admin {
namespace {

using std::chrono::nanoseconds;

void append_family_head(std::string& out, std::string_view name, std::string_view type,
                        std::string_view help) {
  out.append("# HELP ").append(name).append(" ").append(help).append("\n");
  out.append("# TYPE ").append(name).append(" ").append(type).append("\n");
}

void append_number(std::string& out, double value) { core::append_shortest_float(out, value); }

double seconds(nanoseconds duration) { return static_cast<double>(duration.count()) / 1e9; }

// One family: a sample per row, labelled by method, path and controller.
template <typename Value>
void append_request_family(std::string& out, std::span<const stats::StatsRow> rows,
                           std::string_view name, std::string_view type, std::string_view help,
                           Value value_of) {
  append_family_head(out, name, type, help);
  for (const stats::StatsRow& row : rows) {
    out.append(name).append("{method=\"");
    append_label_value(out, row.method);
    out += "\",path=\"";
    append_label_value(out, row.path);
    out += "\",controller=\"";
    append_label_value(out, row.controller);
    out += "\"} ";
    append_number(out, value_of(row));
    out += '\n';
  }
}

void append_gauge(std::string& out, std::string_view name, std::string_view help,
                  std::optional<double> value) {
  if (!value) return;
  append_family_head(out, name, "gauge", help);
  out.append(name).append(" ");
  append_number(out, *value);
  out += '\n';
}

}  // namespace

void append_label_value(std::string& out, std::string_view value) {
  while (!value.empty()) {
    const core::DecodedRune decoded = core::decode_rune(value);
    switch (decoded.rune) {
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\n':
        out += "\\n";
        break;
      case core::replacement_rune:
        core::append_rune(out, decoded.rune);
        break;
      default:
        out.append(value.substr(0, decoded.size));
    }
    value.remove_prefix(decoded.size);
  }
}

std::string metrics_text(std::span<const stats::StatsRow> rows, const ProcessFigures& process) {
  std::string out;
  append_request_family(out, rows, "larch_http_requests_total", "counter",
                        "Requests answered, by method, path and controller.",
                        [](const stats::StatsRow& row) { return static_cast<double>(row.count); });
  append_request_family(out, rows, "larch_http_request_duration_seconds_sum", "counter",
                        "Time spent answering the requests, in seconds.",
                        [](const stats::StatsRow& row) { return seconds(row.total); });
  append_request_family(out, rows, "larch_http_request_duration_seconds_min", "gauge",
                        "Shortest time taken to answer one of the requests, in seconds.",
                        [](const stats::StatsRow& row) { return seconds(row.min); });
  append_request_family(out, rows, "larch_http_request_duration_seconds_max", "gauge",
                        "Longest time taken to answer one of the requests, in seconds.",
                        [](const stats::StatsRow& row) { return seconds(row.max); });
  append_gauge(out, "process_resident_memory_bytes", "Resident memory size in bytes.",
               process.resident_memory_bytes);
  append_gauge(out, "process_open_fds", "Number of open file descriptors.", process.open_fds);
  append_gauge(out, "process_start_time_seconds",
               "Start time of the process since the Unix epoch in seconds.",
               process.start_time_seconds);
  return out;
}

}  // namespace larch::admin
