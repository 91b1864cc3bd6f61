#include "framework/media/compressing_copy.h"

#include <unistd.h>

#include <array>
#include <cerrno>

#include "framework/media/compressor_pool.h"
#include "framework/media/encoder.h"

namespace larch::media {
namespace {

constexpr std::size_t piece_size = 16 * 1024;

std::error_code copy_unchanged(ByteSink& destination, ByteSource& source) {
  std::array<char, piece_size> piece;
  std::error_code error;
  for (;;) {
    const std::size_t length = source.read(piece, error);
    if (error || length == 0) return error;
    destination.write(std::span<const char>(piece.data(), length), error);
    if (error) return error;
  }
}

std::error_code copy_compressed(Compressor& compressor, ByteSink& destination, ByteSource& source) {
  std::array<char, piece_size> in_piece;
  std::array<char, piece_size> out_piece;
  std::error_code error;
  for (;;) {
    const std::size_t length = source.read(in_piece, error);
    if (error) return error;
    const bool finish = length == 0;
    std::span<const char> input(in_piece.data(), length);
    for (;;) {
      const Compressor::Step step = compressor.compress(input, out_piece, finish);
      if (step.written > 0) {
        destination.write(std::span<const char>(out_piece.data(), step.written), error);
        if (error) return error;
      }
      if (finish ? step.ended : (input.empty() && step.written < out_piece.size())) break;
    }
    if (finish) return error;
  }
}

}  // namespace

std::size_t FileSource::read(std::span<char> buffer, std::error_code& error) {
  for (;;) {
    const ssize_t length = ::read(descriptor_, buffer.data(), buffer.size());
    if (length >= 0) return static_cast<std::size_t>(length);
    if (errno != EINTR) {
      error.assign(errno, std::generic_category());
      return 0;
    }
  }
}

void StringSink::write(std::span<const char> bytes, std::error_code&) {
  out_.append(bytes.data(), bytes.size());
}

CopyResult compressing_copy(std::string_view encoding, ByteSink& destination, ByteSource& source,
                            int level) {
  const Encoder* encoder = find_encoder(encoding);
  if (encoder == nullptr || encoder->coding == Coding::identity) {
    return {{}, copy_unchanged(destination, source)};
  }
  CompressorLease compressor(encoder->coding, level);
  return {content_encoding(encoder->coding), copy_compressed(*compressor, destination, source)};
}

}  // namespace larch::media
