#pragma once
// Reason phrases of HTTP status codes, as sent in status lines and shown on
// error pages; "" for a code without one.

#include <string_view>

namespace larch::http {

std::string_view status_text(int code);

}  // namespace larch::http
