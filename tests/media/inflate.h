#pragma once
// Test helper: decodes one whole gzip or zlib stream with zlib, so that the
// framing is checked too (a gzip stream fails as zlib and the reverse).

#include <zlib.h>

#include <optional>
#include <string>
#include <string_view>

namespace larch::media::testing_support {

enum class Framing { gzip, zlib };

// The decoded bytes, or nothing when `stream` is not exactly one complete
// stream of that framing.
inline std::optional<std::string> inflate_stream(std::string_view stream, Framing framing) {
  z_stream z{};
  if (inflateInit2(&z, framing == Framing::gzip ? 15 + 16 : 15) != Z_OK) return std::nullopt;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
  z.avail_in = static_cast<uInt>(stream.size());
  std::string out;
  char piece[4096];
  int status = Z_OK;
  while (status == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(piece);
    z.avail_out = sizeof piece;
    status = inflate(&z, Z_NO_FLUSH);
    out.append(piece, sizeof piece - z.avail_out);
  }
  const bool whole = status == Z_STREAM_END && z.avail_in == 0;
  inflateEnd(&z);
  if (!whole) return std::nullopt;
  return out;
}

// Text that compresses well, with enough variety to exercise real matching.
inline std::string sample_text(std::size_t length) {
  std::string text;
  for (std::size_t i = 0; text.size() < length; ++i) {
    text += "line " + std::to_string(i * 7919 % 1000) + ": the quick brown fox\n";
  }
  text.resize(length);
  return text;
}

}  // namespace larch::media::testing_support
