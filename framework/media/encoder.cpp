#include "framework/media/encoder.h"

#include <array>

namespace larch::media {
namespace {

constexpr std::array<Encoder, 4> encoders = {{
    {"gzip", Coding::gzip},
    {"*", Coding::gzip},
    {"deflate", Coding::deflate},
    {"identity", Coding::identity},
}};

}  // namespace

const Encoder* find_encoder(std::string_view token) {
  for (const Encoder& encoder : encoders) {
    if (encoder.token == token) return &encoder;
  }
  return nullptr;
}

std::string_view content_encoding(Coding coding) {
  switch (coding) {
    case Coding::gzip:
      return "gzip";
    case Coding::deflate:
      return "deflate";
    case Coding::identity:
      break;
  }
  return {};
}

}  // namespace larch::media
