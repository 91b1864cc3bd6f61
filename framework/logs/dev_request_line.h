#pragma once
// The development request line of the "dev" run mode, and the status and
// method colours it uses:
//   |      127.0.0.1|<green> 200 <reset>|        1.5ms|   match|<blue> GET     <reset> /     r:/
// The router builds a DevRequest at the end of the road and calls
// log_dev_request; this module knows nothing of requests.

#include <chrono>
#include <string>
#include <string_view>

#include "framework/logs/source_location.h"

namespace larch::logs {

inline constexpr std::string_view colour_green = "\x1b[97;42m";
inline constexpr std::string_view colour_white = "\x1b[90;47m";
inline constexpr std::string_view colour_yellow = "\x1b[97;43m";
inline constexpr std::string_view colour_red = "\x1b[97;41m";
inline constexpr std::string_view colour_blue = "\x1b[97;44m";
inline constexpr std::string_view colour_magenta = "\x1b[97;45m";
inline constexpr std::string_view colour_cyan = "\x1b[97;46m";
inline constexpr std::string_view colour_reset = "\x1b[0m";

// Green 200-299, white 300-399, yellow 400-499, red otherwise.
std::string_view status_colour(int status);
// GET blue, POST cyan, PUT yellow, DELETE red, PATCH green, HEAD magenta,
// OPTIONS white, any other method the reset sequence.
std::string_view method_colour(std::string_view method);

struct DevRequest {
  std::string_view forwarded_for;      // first "X-Forwarded-For" value, or empty
  std::string_view remote_address;     // the connection's "host:port"
  int status = 200;                    // the written status, or 200 when none was
  std::chrono::nanoseconds elapsed{};  // from the start of the road
  bool matched = false;                // a route was found or a static file answered
  std::string_view route_pattern;      // the route's pattern; empty when no route
  std::string_view method;
  std::string_view path;  // as received and decoded, not cleaned
};

// "|%15s|%s %3d %s|%13s|%8s|%s %-7s %s %-3s", then "   r:%s" with a route.
void append_dev_request_line(std::string& out, const DevRequest& request);

// Logs the line as a debug record without arguments ("%" stays literal);
// the position is the caller's.
void log_dev_request(const DevRequest& request, SourceLocation where = SourceLocation::current());

}  // namespace larch::logs
