#include "framework/http/response_head.h"

#include <charconv>

#include "framework/core/ascii_case.h"
#include "framework/http/field_line.h"
#include "framework/http/status_text.h"
#include "framework/media/sniff.h"

namespace larch::http {
namespace {

void append_number(std::string& out, std::int64_t value) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

}  // namespace

void write_response_head(std::string& out, int status, const Header& header, std::string_view body,
                         const FramingPlan& plan, bool http11, std::string_view date) {
  out.append("HTTP/1.1 ");
  append_status(out, status);
  out.append("\r\n");

  // The handler's own Content-Length stands only when the plan keeps it.
  const bool handler_length = plan.framing == Framing::length && !plan.computed_length;
  bool has_type = false;
  bool has_date = false;
  for (const Header::Field& field : header) {
    if (!valid_field_name(field.name)) continue;
    if (core::ascii::iequals(field.name, "Transfer-Encoding")) continue;
    if (core::ascii::iequals(field.name, "Content-Length") && !handler_length) continue;
    has_type = has_type || core::ascii::iequals(field.name, "Content-Type");
    has_date = has_date || core::ascii::iequals(field.name, "Date");
    append_field(out, field.name, field.value);
  }
  if (!has_type && body_allowed_for_status(status) && !body.empty()) {
    append_field(out, "Content-Type", media::sniff_content_type(body));
  }
  if (plan.computed_length) {
    out.append("Content-Length: ");
    append_number(out, plan.length);
    out.append("\r\n");
  }
  if (plan.framing == Framing::chunked) out.append("Transfer-Encoding: chunked\r\n");
  if (header.get("Connection").empty()) {
    if (!plan.keep_alive && http11) out.append("Connection: close\r\n");
    if (plan.keep_alive && !http11) out.append("Connection: keep-alive\r\n");
  }
  if (!has_date) append_field(out, "Date", date);
  out.append("\r\n");
}

}  // namespace larch::http
