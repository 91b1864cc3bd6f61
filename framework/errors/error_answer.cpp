#include "framework/errors/error_answer.h"

#include <charconv>

#include "framework/logs/access_log.h"
#include "framework/logs/client_address.h"

namespace larch::errors {
namespace {

// The declared body length as the access log gives it: 0 without a body,
// -1 for a body of undeclared length.
std::int64_t declared_body_length(const http::Request& request) {
  if (request.content_length >= 0) return request.content_length;
  return request.transfer_encoding.empty() ? 0 : -1;
}

void log_early_record(const settings::Settings& settings, const http::Request& request,
                      int status) {
  const settings::LogSettings& log = settings.Log;
  if (!log.AccessLogs) return;
  if (!log.EnableStaticLogs && logs::is_static_path(request.path, settings.WebConfig.StaticDir)) {
    return;
  }
  logs::AccessRecord record{
      .remote_addr =
          logs::client_address(request.header.get("X-Forwarded-For"), request.remote_addr),
      .request_time = std::nullopt,
      .request_method = request.method,
      .request_uri = request.target,
      .server_protocol = request.proto,
      .host = request.host,
      .status = status,
      .body_bytes_sent = declared_body_length(request),
      .elapsed_time = {},
      .http_referrer = request.header.get("Referer"),
      .http_user_agent = request.header.get("User-Agent"),
      .remote_user = request.header.get("Remote-User"),
  };
  logs::log_access(record, log.AccessLogsFormat);
}

// The code's number when it is a valid status; 0 otherwise.
int status_number(std::string_view code) {
  int number = 0;
  auto [end, error] = std::from_chars(code.data(), code.data() + code.size(), number);
  if (error != std::errc{} || end != code.data() + code.size()) return 0;
  return number >= 100 && number <= 999 ? number : 0;
}

const ErrorPages::Entry* page_for(const ErrorPages& pages, std::string_view code) {
  for (std::string_view candidate : {code, std::string_view("503"), std::string_view("500")}) {
    if (const ErrorPages::Entry* entry = pages.find(candidate)) return entry;
  }
  return nullptr;
}

}  // namespace

void error_answer(const ErrorPages& pages, const settings::Settings& settings,
                  std::string_view code, context::Context& context) {
  const ErrorPages::Entry* entry = page_for(pages, code);
  int status = 0;
  if (entry != nullptr) {
    status = entry->status;
  } else if ((status = status_number(code)) == 0) {
    status = context.output_status() != 0 ? context.output_status() : 503;
  }
  log_early_record(settings, context.request(), status);
  context.write_status(status);
  if (entry != nullptr) {
    entry->writer(context);
  } else {
    context.write_body(code);
  }
}

}  // namespace larch::errors
