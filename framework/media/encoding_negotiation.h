#pragma once
// The encoding negotiation: which content coding an answer may use, from the
// request's method and its first "Accept-Encoding" value. Allocates nothing
// for headers of the usual form.

#include <string_view>

#include "framework/media/compression_settings.h"

namespace larch::media {

// "gzip", "deflate" or "" (no encoding). Items are taken in order: an item
// without a weight decides at once; weighted items compete, the first of
// the highest weight above 0 winning; items that name no encoder, carry a
// malformed weight or two parameters are passed over.
std::string_view negotiate_encoding(std::string_view method, std::string_view accept_encoding,
                                    const CompressionSettings& settings);

}  // namespace larch::media
