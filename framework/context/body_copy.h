#pragma once
// The request body copy: the body read into memory before dispatch, so that
// handlers can read it as a whole and the form is parsed from it.

#include <asio/awaitable.hpp>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "framework/http/body_reader.h"

namespace larch::context {

// Reads at most `max_memory` bytes of `body` (negative counts as 0) into
// `copy`. With `gzip`, those bytes are decompressed as one or more gzip
// members and the copy holds the result, bounded by `max_memory` as well:
// decompression stops there, and a data error part way keeps what came
// before it. Returns false, leaving `copy` empty, when the bytes do not begin
// with a whole, valid gzip header; the body is then not to be replaced.
// Read errors end the copy without being reported.
asio::awaitable<bool> copy_request_body(http::BodyReader& body, bool gzip,
                                        std::int64_t max_memory, std::string& copy);

// A body reader over bytes held elsewhere (the copy).
class StringBody final : public http::BodyReader {
 public:
  void reset(std::string_view bytes) { rest_ = bytes; }
  asio::awaitable<std::size_t> read(std::span<char> buffer) override;

 private:
  std::string_view rest_;
};

}  // namespace larch::context
