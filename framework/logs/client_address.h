#pragma once
// The client address of a request, for the development request line and
// the access log.

#include <string_view>

namespace larch::logs {

// `forwarded_for`: the first "X-Forwarded-For" value (empty when none);
// `remote_address`: the connection's "host:port". The first item of
// `forwarded_for` (up to the first ",", not trimmed) when it is not empty,
// without its port when it has one; else the remote host, or the whole
// remote address when it has no port. Views into the arguments.
std::string_view client_address(std::string_view forwarded_for, std::string_view remote_address);

}  // namespace larch::logs
