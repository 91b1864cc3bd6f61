#include "framework/staticfiles/plain_answer.h"

namespace larch::staticfiles {

void plain_answer(context::Context& context, int status, std::string_view message) {
  http::Header& header = context.response().header();
  for (std::string_view name :
       {"Content-Length", "Content-Encoding", "Last-Modified", "Etag", "Cache-Control"}) {
    header.remove(name);
  }
  header.set("Content-Type", "text/plain; charset=utf-8");
  header.set("X-Content-Type-Options", "nosniff");
  context.write_status(status);
  context.write_body(message);
  context.write_body("\n");
}

}  // namespace larch::staticfiles
