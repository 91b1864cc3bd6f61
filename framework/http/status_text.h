#pragma once
// Reason phrases of HTTP status codes, as sent in status lines and shown on
// error pages; "" for a code without one.

#include <string>
#include <string_view>

namespace larch::http {

std::string_view status_text(int code);

// Appends the code and its reason phrase as a status line carries them:
// "404 Not Found", or "799 status code 799" for a code without one.
void append_status(std::string& out, int code);

}  // namespace larch::http
