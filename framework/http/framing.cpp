#include "framework/http/framing.h"

#include "framework/core/ascii_case.h"
#include "framework/core/field_text.h"
#include "framework/http/connection_tokens.h"
#include "framework/http/limits.h"

namespace larch::http {

bool body_allowed_for_status(int status) {
  return !(status >= 100 && status < 200) && status != 204 && status != 304;
}

std::int64_t declared_content_length(const Header& header) {
  return core::parse_decimal(header.get("Content-Length")).value_or(-1);
}

FramingPlan plan_framing(int status, const Header& header, std::size_t body_size, bool complete,
                         const FramingContext& context) {
  const bool body_allowed = body_allowed_for_status(status);
  const std::int64_t declared = declared_content_length(header);
  FramingPlan plan;
  plan.send_body = body_allowed && !context.head_request;
  if (declared >= 0) {
    plan.framing = Framing::length;
    plan.length = declared;
  } else if (!body_allowed) {
    plan.framing = Framing::none;
  } else if (complete && body_size <= limits::response_buffer_bytes) {
    plan.framing = Framing::length;
    plan.length = static_cast<std::int64_t>(body_size);
    plan.computed_length = true;
  } else if (context.http11) {
    plan.framing = Framing::chunked;
  } else {
    plan.framing = Framing::until_close;
  }

  ConnectionTokens handler_tokens;
  for (const Header::Field& field : header) {
    if (core::ascii::iequals(field.name, "Connection")) {
      read_connection_tokens(field.value, handler_tokens);
    }
  }
  plan.keep_alive = context.keep_alive && !context.must_close && !handler_tokens.close &&
                    plan.framing != Framing::until_close;
  return plan;
}

}  // namespace larch::http
