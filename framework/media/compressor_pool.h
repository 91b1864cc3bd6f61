#pragma once
// Reusable zlib compressors, kept per coding and level. Each thread keeps its
// own idle ones, so taking and giving back locks nothing; a compressor is
// used by one stream at a time and goes back only when its lease ends.

#include <zlib.h>

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "framework/media/encoder.h"

namespace larch::media {

// One deflate stream state for gzip or deflate (zlib) output at a level
// 0 to 9.
class Compressor {
 public:
  Compressor(Coding coding, int level);
  ~Compressor();
  Compressor(const Compressor&) = delete;
  Compressor& operator=(const Compressor&) = delete;

  Coding coding() const { return coding_; }
  int level() const { return level_; }

  // Starts a new stream.
  void reset();
  struct Step {
    std::size_t written;  // bytes put at the start of the output
    bool ended;           // the trailer has been written
  };
  // Feeds `input`, dropping from its front what was consumed, and writes
  // into `output`. Without `finish`, call again while input is left; with
  // it, until the stream has ended.
  Step compress(std::span<const char>& input, std::span<char> output, bool finish);
  // Replaces `out` with one whole stream of `input`.
  void compress_whole(std::string_view input, std::string& out);

 private:
  z_stream stream_{};
  Coding coding_;
  int level_;
};

// A compressor taken from the calling thread's pool, reset for a new stream;
// it goes back to that pool when the lease ends.
class CompressorLease {
 public:
  CompressorLease(Coding coding, int level);
  ~CompressorLease();
  CompressorLease(const CompressorLease&) = delete;
  CompressorLease& operator=(const CompressorLease&) = delete;

  Compressor& operator*() const { return *compressor_; }
  Compressor* operator->() const { return compressor_.get(); }

 private:
  std::unique_ptr<Compressor> compressor_;
};

}  // namespace larch::media
