#pragma once
// Every limit of the HTTP layer, in one place.

#include <chrono>
#include <cstddef>

namespace larch::http::limits {

// The request line and the header fields, with their line ends, must end
// within this many bytes of the request (1 MiB and 4 KiB more).
inline constexpr std::size_t max_head_bytes = (std::size_t{1} << 20) + 4096;
// Trailer fields after a chunked body, read and dropped.
inline constexpr std::size_t max_trailer_bytes = max_head_bytes;
// A chunk-size line with its extensions.
inline constexpr std::size_t max_chunk_line_bytes = 4096;
// A body the handler left unread is drained up to this before the next
// request; a longer one closes the connection after the answer.
inline constexpr std::size_t max_drain_bytes = 256 * 1024;
// A body that the handler writes and that fits here when it returns gets a
// computed Content-Length; a larger one is sent chunked.
inline constexpr std::size_t response_buffer_bytes = 2048;
// Read buffer of a connection while a request is read; it grows only for a
// larger head. Room is kept after the head for reading the body.
inline constexpr std::size_t read_buffer_bytes = 8192;
inline constexpr std::size_t min_body_room_bytes = 4096;
// Per-thread pool of request workspaces kept for reuse.
inline constexpr std::size_t max_pooled_workspaces = 128;
// A response buffer that grew for a large body is given back after it.
inline constexpr std::size_t max_kept_body_bytes = 64 * 1024;
// After an answer that closes the connection, unread input is drained for
// at most this long so that the peer sees the answer before any reset.
inline constexpr std::chrono::milliseconds linger_time{500};
// While a server drains, a connection accepted just before that has not
// sent its first request may still send it for this long.
inline constexpr std::chrono::milliseconds drain_first_request_grace{1000};
// Pause after a temporary accept failure: doubles from the first to the last.
inline constexpr std::chrono::milliseconds accept_retry_first{5};
inline constexpr std::chrono::milliseconds accept_retry_max{1000};
// Call stack bytes in the report of a handler failure.
inline constexpr std::size_t max_stack_bytes = 65536;

}  // namespace larch::http::limits
