#pragma once
// The HTTP server's own error log as a writer into the console log. The http
// module's ErrorLog is this same callable type; logs sits below http and so
// names the type itself.

#include <functional>
#include <string_view>

namespace larch::logs {

// Each report becomes a level-0 record that skips the threshold: "[HTTP] "
// in front, one trailing line feed removed, inner line feeds kept. Its
// source position is this bridge's, since the callable carries none.
std::function<void(std::string_view)> http_error_log();

}  // namespace larch::logs
