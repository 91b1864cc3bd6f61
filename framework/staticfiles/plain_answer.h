#pragma once
// The plain-text answers of file serving: the status, "Content-Type"
// "text/plain; charset=utf-8", "X-Content-Type-Options" "nosniff", and the
// message with a line feed as the body. What was set for the file before
// ("Content-Length", "Content-Encoding", "Last-Modified", "ETag",
// "Cache-Control") is dropped first.

#include <string_view>

#include "framework/context/context.h"

namespace larch::staticfiles {

void plain_answer(context::Context& context, int status, std::string_view message);

}  // namespace larch::staticfiles
