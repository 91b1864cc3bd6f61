#pragma once
// The forms of a request target: origin ("/p?q"), absolute
// ("http://host/p?q", the host taken from it), authority (the host and port
// of a CONNECT; no path) and "*".

#include <optional>
#include <string>
#include <string_view>

namespace larch::http {

struct TargetParts {
  std::string_view path;   // still percent-encoded; empty when the target holds none
  std::string_view query;  // after "?", without it
  std::string_view host;   // absolute and authority forms only
  bool host_from_target = false;
};

// The parts of `target` (views into it), or nothing when it is malformed.
std::optional<TargetParts> split_target(std::string_view method, std::string_view target);

// True when every "%" is followed by two hexadecimal digits.
bool valid_percent_encoding(std::string_view text);
// Decodes every "%XX" of a validly encoded text into `out` (storage reused).
void percent_decode(std::string_view text, std::string& out);

// True for the bytes a host (and port) may consist of.
bool valid_host(std::string_view host);

}  // namespace larch::http
