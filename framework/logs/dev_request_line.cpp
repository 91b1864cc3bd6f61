#include "framework/logs/dev_request_line.h"

#include "framework/core/duration_text.h"
#include "framework/core/formatter.h"
#include "framework/logs/client_address.h"
#include "framework/logs/logger.h"

namespace larch::logs {

std::string_view status_colour(int status) {
  if (status >= 200 && status < 300) return colour_green;
  if (status >= 300 && status < 400) return colour_white;
  if (status >= 400 && status < 500) return colour_yellow;
  return colour_red;
}

std::string_view method_colour(std::string_view method) {
  struct Entry {
    std::string_view method, colour;
  };
  static constexpr Entry table[] = {
      {"GET", colour_blue},      {"POST", colour_cyan},   {"PUT", colour_yellow},
      {"DELETE", colour_red},    {"PATCH", colour_green}, {"HEAD", colour_magenta},
      {"OPTIONS", colour_white},
  };
  for (const auto& entry : table) {
    if (entry.method == method) return entry.colour;
  }
  return colour_reset;
}

void append_dev_request_line(std::string& out, const DevRequest& request) {
  using core::Value;
  thread_local std::string elapsed;
  elapsed.clear();
  core::append_duration(elapsed, request.elapsed);
  const Value args[] = {
      Value::static_text(client_address(request.forwarded_for, request.remote_address)),
      Value::static_text(status_colour(request.status)),
      Value(request.status),
      Value::static_text(colour_reset),
      Value::static_text(elapsed),
      Value::static_text(request.matched ? "match" : "nomatch"),
      Value::static_text(method_colour(request.method)),
      Value::static_text(request.method),
      Value::static_text(colour_reset),
      Value::static_text(request.path),
  };
  core::format_to(out, "|%15s|%s %3d %s|%13s|%8s|%s %-7s %s %-3s", args);
  if (!request.route_pattern.empty()) {
    out += "   r:";
    out += request.route_pattern;
  }
}

void log_dev_request(const DevRequest& request, SourceLocation where) {
  thread_local std::string line;
  line.clear();
  append_dev_request_line(line, request);
  logger().write(level_debug, Message(std::string_view(line), where), {});
}

}  // namespace larch::logs
