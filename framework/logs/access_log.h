#pragma once
// The access log: one level-0 record per request, skipping the threshold
// ("[M]" on the console), in the "APACHE_FORMAT" form or as compact JSON.
// The caller (the request road and the error answer) decides whether the
// access log is on and applies is_static_path unless static logs are on.

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "framework/core/value.h"
#include "framework/logs/source_location.h"

namespace larch::logs {

struct AccessRecord {
  std::string_view remote_addr;            // client_address() of the request
  std::optional<core::Time> request_time;  // start of the road; none for an early record
  std::string_view request_method;
  std::string_view request_uri;      // the target as received, with its query
  std::string_view server_protocol;  // such as "HTTP/1.1"
  std::string_view host;
  int status = 200;
  std::int64_t body_bytes_sent = 0;         // declared Content-Length; 0 without, -1 undeclared
  std::chrono::nanoseconds elapsed_time{};  // 0 for an early record
  std::string_view http_referrer;           // first "Referer" value, or empty
  std::string_view http_user_agent;         // first "User-Agent" value, or empty
  std::string_view remote_user;             // first "Remote-User" value, or empty
};

// `when` with the local zone's offset at that moment.
core::Time local_time(std::chrono::system_clock::time_point when);

// Whether the access log leaves the request out: its cleaned path is
// "/favicon.ico" or "/robots.txt", or begins, byte for byte, with the URL
// prefix of any entry of the static mapping (so "/statistics" with "/static").
bool is_static_path(std::string_view path,
                    const std::map<std::string, std::string>& static_mapping);

// The trimmed line. "APACHE_FORMAT" (exact case):
//   127.0.0.1 - - [19/Dec/2026 04:04:07] "GET /?q=1 HTTP/1.1 200 0" 0.000120 ref agent
// (12-hour clock without AM/PM, the early record's time "01/Jan/0001 12:00:00");
// any other format: the record as JSON, keys in field order ("request" being
// method, target and protocol), the time in RFC 3339 with trimmed fraction,
// the elapsed time in nanoseconds, "<", ">" and "&" unescaped.
void append_access_line(std::string& out, const AccessRecord& record, std::string_view format);

// Writes the line as a level-0 record; the position is the caller's.
void log_access(const AccessRecord& record, std::string_view format,
                SourceLocation where = SourceLocation::current());

}  // namespace larch::logs
