#pragma once
// Every limit of the FastCGI connections, in one place.

#include <cstddef>

#include "framework/http/limits.h"

namespace larch::fastcgi::limits {

// A request's PARAMS stream carries what an HTTP head does, and has the same
// bound; a longer one closes the connection.
inline constexpr std::size_t max_params_bytes = http::limits::max_head_bytes;
// Requests one connection serves at once; a BEGIN_REQUEST beyond them is
// answered as overloaded.
inline constexpr std::size_t max_requests_per_connection = 100;
// Body bytes held for a handler that has not read them yet; beyond them the
// connection reads no further records until it has.
inline constexpr std::size_t max_buffered_stdin_bytes = 256 * 1024;
// A connection's read buffer.
inline constexpr std::size_t read_buffer_bytes = 16 * 1024;

}  // namespace larch::fastcgi::limits
