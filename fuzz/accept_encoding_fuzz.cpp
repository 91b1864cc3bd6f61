// Encoding negotiation over arbitrary "Accept-Encoding" values: it must give
// one of the three results and agree with itself when the methods allow it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "framework/media/encoding_negotiation.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view value(reinterpret_cast<const char*>(data), size);
  const larch::media::CompressionSettings settings;
  const std::string_view encoding = larch::media::negotiate_encoding("GET", value, settings);
  if (encoding != "" && encoding != "gzip" && encoding != "deflate") std::abort();
  if (!larch::media::negotiate_encoding("POST", value, settings).empty()) std::abort();
  return 0;
}
