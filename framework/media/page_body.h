#pragma once
// Page body compression for the render step's send body.

#include <string>
#include <string_view>

#include "framework/media/compression_settings.h"

namespace larch::media {

struct PageBody {
  std::string_view bytes;             // to send; its size is the "Content-Length"
  std::string_view content_encoding;  // "gzip" or "deflate"; empty when sent unchanged
};

// With a negotiated `encoding` ("gzip" or "deflate") and a body of at least
// the minimum length, compresses the body at the configured level into
// `buffer` (reusable from answer to answer) and gives a view of it;
// otherwise gives the body itself, unchanged.
PageBody compress_page_body(std::string_view encoding, std::string_view body, std::string& buffer,
                            const CompressionSettings& settings);

}  // namespace larch::media
