#include "framework/controller/page_answer.h"

#include <charconv>
#include <string>

#include "framework/media/encoding_negotiation.h"
#include "framework/media/page_body.h"

namespace larch::controller {

void answer_page(context::Context& context, const media::CompressionSettings& compression,
                 std::string_view page) {
  if (http::Header& header = context.response().header(); !header.has("Content-Type")) {
    header.add("Content-Type", "text/html; charset=utf-8");  // absent: nothing to replace
  }
  std::string_view bytes = page;
  if (context.compress()) {
    const http::Request& request = context.request();
    const std::string_view encoding = media::negotiate_encoding(
        request.method, request.header.get("Accept-Encoding"), compression);
    thread_local std::string compressed;
    const media::PageBody body = media::compress_page_body(encoding, page, compressed, compression);
    if (!body.content_encoding.empty()) {
      context.set_header("Content-Encoding", body.content_encoding);
    }
    bytes = body.bytes;
  }
  char digits[24];
  auto [end, error] = std::to_chars(digits, digits + sizeof digits, bytes.size());
  context.set_header("Content-Length", std::string_view(digits, end - digits));
  if (const int status = context.output_status(); status != 0) {
    context.write_status(status);
    context.set_output_status(0);
  }
  context.write_body(bytes);
}

}  // namespace larch::controller
