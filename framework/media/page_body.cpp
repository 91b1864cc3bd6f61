#include "framework/media/page_body.h"

#include "framework/media/compressor_pool.h"
#include "framework/media/encoder.h"

namespace larch::media {

PageBody compress_page_body(std::string_view encoding, std::string_view body, std::string& buffer,
                            const CompressionSettings& settings) {
  const Encoder* encoder = encoding.empty() ? nullptr : find_encoder(encoding);
  if (encoder == nullptr || encoder->coding == Coding::identity ||
      !settings.long_enough(body.size())) {
    return {body, {}};
  }
  CompressorLease compressor(encoder->coding, settings.level);
  compressor->compress_whole(body, buffer);
  return {buffer, content_encoding(encoder->coding)};
}

}  // namespace larch::media
