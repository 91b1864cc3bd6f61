#include "framework/media/compressor_pool.h"

#include <algorithm>
#include <array>
#include <new>
#include <stdexcept>

namespace larch::media {
namespace {

constexpr int levels = 10;
constexpr int window_bits = 15;
constexpr int gzip_wrapper = 16;  // added to the window bits: gzip instead of zlib framing
constexpr int memory_level = 8;

using IdleCompressors = std::array<std::unique_ptr<Compressor>, 2 * levels>;

IdleCompressors& idle_compressors() {
  thread_local IdleCompressors idle;
  return idle;
}

std::size_t slot(Coding coding, int level) {
  return static_cast<std::size_t>((coding == Coding::gzip ? 0 : levels) + level);
}

}  // namespace

Compressor::Compressor(Coding coding, int level) : coding_(coding), level_(level) {
  if (coding == Coding::identity || level < 0 || level >= levels) {
    throw std::invalid_argument("compressor: needs gzip or deflate at a level 0 to 9");
  }
  const int bits = coding == Coding::gzip ? window_bits + gzip_wrapper : window_bits;
  if (deflateInit2(&stream_, level, Z_DEFLATED, bits, memory_level, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::bad_alloc();
  }
}

Compressor::~Compressor() { deflateEnd(&stream_); }

void Compressor::reset() { deflateReset(&stream_); }

Compressor::Step Compressor::compress(std::span<const char>& input, std::span<char> output,
                                      bool finish) {
  // zlib takes uInt lengths; a larger input is fed over several calls.
  constexpr std::size_t most = 1u << 30;
  const std::size_t in_length = std::min(input.size(), most);
  const std::size_t out_length = std::min(output.size(), most);
  stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
  stream_.avail_in = static_cast<uInt>(in_length);
  stream_.next_out = reinterpret_cast<Bytef*>(output.data());
  stream_.avail_out = static_cast<uInt>(out_length);
  const bool last = finish && in_length == input.size();
  const int status = deflate(&stream_, last ? Z_FINISH : Z_NO_FLUSH);
  // Only a stream fed on after its end, without a reset, gets here.
  if (status == Z_STREAM_ERROR) throw std::logic_error("compressor: stream used after its end");
  input = input.subspan(in_length - stream_.avail_in);
  return {out_length - stream_.avail_out, status == Z_STREAM_END};
}

void Compressor::compress_whole(std::string_view input, std::string& out) {
  out.resize(deflateBound(&stream_, static_cast<uLong>(input.size())));
  std::span<const char> rest(input.data(), input.size());
  std::size_t written = 0;
  for (;;) {
    const Step step = compress(rest, std::span<char>(out).subspan(written), true);
    written += step.written;
    if (step.ended) break;
    // Only an input beyond zlib's length type can outgrow the bound.
    if (written == out.size()) out.resize(out.size() * 2);
  }
  out.resize(written);
}

CompressorLease::CompressorLease(Coding coding, int level) {
  if (coding != Coding::identity && level >= 0 && level < levels) {
    compressor_ = std::move(idle_compressors()[slot(coding, level)]);
  }
  if (compressor_) {
    compressor_->reset();
  } else {
    compressor_ = std::make_unique<Compressor>(coding, level);
  }
}

CompressorLease::~CompressorLease() {
  auto& idle = idle_compressors()[slot(compressor_->coding(), compressor_->level())];
  if (!idle) idle = std::move(compressor_);
}

}  // namespace larch::media
