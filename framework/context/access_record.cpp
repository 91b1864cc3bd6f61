#include "framework/context/access_record.h"

#include "framework/logs/access_log.h"
#include "framework/logs/client_address.h"

namespace larch::context {
namespace {

// The declared body length as the access log gives it: 0 without a body,
// -1 for a body of undeclared length.
std::int64_t declared_body_length(const http::Request& request) {
  if (request.content_length >= 0) return request.content_length;
  return request.transfer_encoding.empty() ? 0 : -1;
}

}  // namespace

void log_access_record(const settings::Settings& settings, const http::Request& request, int status,
                       std::optional<std::chrono::system_clock::time_point> start,
                       std::chrono::nanoseconds elapsed, logs::SourceLocation where) {
  const settings::LogSettings& log = settings.Log;
  if (!log.AccessLogs) return;
  if (!log.EnableStaticLogs && logs::is_static_path(request.path, settings.WebConfig.StaticDir)) {
    return;
  }
  logs::AccessRecord record{
      .remote_addr =
          logs::client_address(request.header.get("X-Forwarded-For"), request.remote_addr),
      .request_time = start ? std::optional(logs::local_time(*start)) : std::nullopt,
      .request_method = request.method,
      .request_uri = request.target,
      .server_protocol = request.proto,
      .host = request.host,
      .status = status,
      .body_bytes_sent = declared_body_length(request),
      .elapsed_time = elapsed,
      .http_referrer = request.header.get("Referer"),
      .http_user_agent = request.header.get("User-Agent"),
      .remote_user = request.header.get("Remote-User"),
  };
  logs::log_access(record, log.AccessLogsFormat, where);
}

}  // namespace larch::context
