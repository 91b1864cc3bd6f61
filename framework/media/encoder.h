#pragma once
// The encoder table: the content codings that answers may be compressed
// with, by the token that names them in "Accept-Encoding".

#include <string_view>

namespace larch::media {

enum class Coding {
  identity,  // no coding
  gzip,      // a gzip stream (RFC 1952)
  deflate,   // a zlib stream (RFC 1950), which HTTP calls "deflate"
};

struct Encoder {
  std::string_view token;
  Coding coding;
};

// The entry whose token equals `token` byte for byte ("gzip", "*",
// "deflate", "identity"); null for any other text, "GZIP" included.
const Encoder* find_encoder(std::string_view token);

// The "Content-Encoding" of a coding: "gzip", "deflate", or "" for identity.
std::string_view content_encoding(Coding coding);

}  // namespace larch::media
