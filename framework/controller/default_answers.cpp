#include "framework/controller/default_answers.h"

#include <array>
#include <charconv>
#include <string>
#include <string_view>

namespace larch::controller {
namespace {

constexpr std::array<std::string_view, 3> credential_fields{"Cookie", "Authorization",
                                                            "Proxy-Authorization"};

bool carries_credentials(std::string_view canonical_name) {
  for (std::string_view field : credential_fields) {
    if (canonical_name == field) return true;
  }
  return false;
}

}  // namespace

void answer_method_not_allowed(context::Context& context) {
  context.response().header().remove("Content-Length");
  context.set_header("Content-Type", "text/plain; charset=utf-8");
  context.set_header("X-Content-Type-Options", "nosniff");
  context.write_status(405);
  context.write_body("Method Not Allowed\n");
}

void answer_trace(context::Context& context) {
  const http::Request& request = context.request();
  std::string body = "\r\nTRACE ";
  body.append(request.target).append(" ").append(request.proto);
  for (const http::Header::Field& field : request.header) {
    if (carries_credentials(field.name)) continue;
    body.append("\r\n").append(field.name).append(": ").append(field.value);
  }
  body.append("\r\n");

  char length[24];
  char* end = std::to_chars(length, length + sizeof length, body.size()).ptr;
  context.set_header("Content-Type", "message/http");
  context.set_header("Content-Length", std::string_view(length, end - length));
  context.set_header("Cache-Control", "no-cache, no-store, must-revalidate");
  context.write_body(body);
}

}  // namespace larch::controller
