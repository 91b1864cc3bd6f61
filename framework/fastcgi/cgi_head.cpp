#include "framework/fastcgi/cgi_head.h"

#include "framework/core/ascii_case.h"
#include "framework/http/field_line.h"
#include "framework/http/status_text.h"
#include "framework/media/sniff.h"

namespace larch::fastcgi {
namespace {

// Fields of the connection between the web server and its client.
bool owned_by_web_server(std::string_view name) {
  return core::ascii::iequals(name, "Connection") ||
         core::ascii::iequals(name, "Transfer-Encoding");
}

}  // namespace

http::FramingPlan write_cgi_head(std::string& out, int status, const http::Header& header,
                                 std::string_view body, bool complete, bool head_request) {
  const http::FramingPlan plan =
      http::plan_framing(status, header, body.size(), complete, {.head_request = head_request});
  // The handler's own Content-Length stands only when the plan keeps it.
  const bool handler_length = plan.framing == http::Framing::length && !plan.computed_length;

  out.append("Status: ");
  http::append_status(out, status);
  out.append("\r\n");
  bool has_type = false;
  for (const http::Header::Field& field : header) {
    if (!http::valid_field_name(field.name) || owned_by_web_server(field.name)) continue;
    if (core::ascii::iequals(field.name, "Content-Length") && !handler_length) continue;
    has_type = has_type || core::ascii::iequals(field.name, "Content-Type");
    http::append_field(out, field.name, field.value);
  }
  if (!has_type && http::body_allowed_for_status(status) && !body.empty()) {
    http::append_field(out, "Content-Type", media::sniff_content_type(body));
  }
  if (plan.computed_length) http::append_field(out, "Content-Length", std::to_string(plan.length));
  out.append("\r\n");
  return plan;
}

}  // namespace larch::fastcgi
