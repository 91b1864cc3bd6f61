#include "framework/http/response_head.h"

#include <charconv>

#include "framework/core/ascii_case.h"
#include "framework/core/field_text.h"
#include "framework/http/limits.h"
#include "framework/http/status_text.h"
#include "framework/media/sniff.h"

namespace larch::http {
namespace {

void append_number(std::string& out, std::int64_t value) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

bool valid_field_name(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    if (c <= ' ' || c == ':' || c == 0x7F) return false;
  }
  return true;
}

void append_field(std::string& out, std::string_view name, std::string_view value) {
  out.append(name);
  out.append(": ");
  // A line end inside a value would split the answer.
  if (value.find_first_of("\r\n") == std::string_view::npos) {
    out.append(value);
  } else {
    for (char c : value) out.push_back(c == '\r' || c == '\n' ? ' ' : c);
  }
  out.append("\r\n");
}

// True when a Connection value lists the token "close".
bool lists_close(std::string_view value) {
  while (!value.empty()) {
    const std::size_t comma = value.find(',');
    if (core::ascii::iequals(core::trim_blanks(value.substr(0, comma)), "close")) return true;
    if (comma == std::string_view::npos) break;
    value.remove_prefix(comma + 1);
  }
  return false;
}

}  // namespace

bool body_allowed_for_status(int status) {
  return !(status >= 100 && status < 200) && status != 204 && status != 304;
}

std::int64_t declared_content_length(const Header& header) {
  return core::parse_decimal(header.get("Content-Length")).value_or(-1);
}

HeadPlan write_response_head(std::string& out, int status, const Header& header,
                             std::string_view body, bool complete, const AnswerContext& context) {
  const bool body_allowed = body_allowed_for_status(status);
  const std::int64_t declared = declared_content_length(header);
  HeadPlan plan;
  plan.send_body = body_allowed && !context.head_request;

  bool add_length = false;
  if (declared >= 0) {
    plan.framing = Framing::length;
    plan.length = declared;
  } else if (!body_allowed) {
    plan.framing = Framing::none;
  } else if (complete && body.size() <= limits::response_buffer_bytes) {
    plan.framing = Framing::length;
    plan.length = static_cast<std::int64_t>(body.size());
    add_length = true;
  } else if (context.http11) {
    plan.framing = Framing::chunked;
  } else {
    plan.framing = Framing::until_close;
  }

  const std::string_view connection = header.get("Connection");
  bool handler_closes = false;
  for (const Header::Field& field : header) {
    if (core::ascii::iequals(field.name, "Connection") && lists_close(field.value)) {
      handler_closes = true;
    }
  }
  plan.keep_alive = context.keep_alive && !context.must_close && !handler_closes &&
                    plan.framing != Framing::until_close;

  out.append("HTTP/1.1 ");
  append_number(out, status);
  out.push_back(' ');
  if (const std::string_view text = status_text(status); !text.empty()) {
    out.append(text);
  } else {
    out.append("status code ");
    append_number(out, status);
  }
  out.append("\r\n");

  bool has_type = false;
  bool has_date = false;
  for (const Header::Field& field : header) {
    if (!valid_field_name(field.name)) continue;
    if (core::ascii::iequals(field.name, "Transfer-Encoding")) continue;
    if (core::ascii::iequals(field.name, "Content-Length") && declared < 0) continue;
    has_type = has_type || core::ascii::iequals(field.name, "Content-Type");
    has_date = has_date || core::ascii::iequals(field.name, "Date");
    append_field(out, field.name, field.value);
  }
  if (!has_type && body_allowed && !body.empty()) {
    append_field(out, "Content-Type", media::sniff_content_type(body));
  }
  if (add_length) {
    out.append("Content-Length: ");
    append_number(out, plan.length);
    out.append("\r\n");
  }
  if (plan.framing == Framing::chunked) out.append("Transfer-Encoding: chunked\r\n");
  if (connection.empty()) {
    if (!plan.keep_alive && context.http11) out.append("Connection: close\r\n");
    if (plan.keep_alive && !context.http11) out.append("Connection: keep-alive\r\n");
  }
  if (!has_date) append_field(out, "Date", context.date);
  out.append("\r\n");
  return plan;
}

}  // namespace larch::http
