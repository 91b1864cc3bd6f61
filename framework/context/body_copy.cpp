#include "framework/context/body_copy.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace larch::context {
namespace {

constexpr std::size_t kReadChunk = 64 * 1024;
constexpr int kGzipWindow = 15 + 16;  // zlib: gzip wrapper only

// Reads into `buffer` without going past `remaining` body bytes; 0 at the end
// of the body, at the limit, or on a read error.
asio::awaitable<std::size_t> read_some(http::BodyReader& body, std::span<char> buffer,
                                       std::int64_t& remaining) {
  if (remaining <= 0) co_return 0;
  const auto wanted = static_cast<std::size_t>(
      std::min<std::int64_t>(static_cast<std::int64_t>(buffer.size()), remaining));
  std::size_t got = 0;
  try {
    got = co_await body.read(buffer.first(wanted));
  } catch (const http::BodyError&) {
    co_return 0;
  }
  remaining -= static_cast<std::int64_t>(got);
  co_return got;
}

asio::awaitable<void> copy_plain(http::BodyReader& body, std::int64_t limit, std::string& copy) {
  std::int64_t remaining = limit;
  std::size_t used = 0;
  while (remaining > 0) {
    const auto room = static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(kReadChunk), remaining));
    copy.resize(used + room);
    const std::size_t got =
        co_await read_some(body, std::span<char>(copy.data() + used, room), remaining);
    used += got;
    if (got == 0) break;
  }
  copy.resize(used);
}

// inflate's state, ended on every way out.
class Inflater {
 public:
  Inflater() {
    std::memset(&stream_, 0, sizeof stream_);
    std::memset(&header_, 0, sizeof header_);
    ok_ = inflateInit2(&stream_, kGzipWindow) == Z_OK;
    if (ok_) inflateGetHeader(&stream_, &header_);
  }
  ~Inflater() {
    if (ok_) inflateEnd(&stream_);
  }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  bool ok() const { return ok_; }
  // The first member's header has been read whole and found valid.
  bool header_done() const { return header_seen_ || header_.done == 1; }
  z_stream& stream() { return stream_; }

  // The next member starts from a fresh header.
  void next_member() {
    header_seen_ = true;
    inflateReset(&stream_);
  }

 private:
  z_stream stream_;
  gz_header header_;
  bool ok_ = false;
  bool header_seen_ = false;
};

// Decompresses at most `limit` body bytes into `copy`, which it stops
// filling at `limit` bytes as well. False when no whole valid header came.
asio::awaitable<bool> copy_gzip(http::BodyReader& body, std::int64_t limit, std::string& copy) {
  Inflater inflater;
  if (!inflater.ok()) co_return false;
  z_stream& stream = inflater.stream();
  const auto out_limit = static_cast<std::size_t>(limit);
  std::vector<char> input(kReadChunk);
  std::int64_t remaining = limit;
  bool stopped = false;
  while (!stopped && copy.size() < out_limit) {
    if (stream.avail_in == 0) {
      const std::size_t got = co_await read_some(body, input, remaining);
      if (got == 0) break;
      stream.next_in = reinterpret_cast<Bytef*>(input.data());
      stream.avail_in = static_cast<uInt>(got);
    }
    while (stream.avail_in > 0 && copy.size() < out_limit) {
      const std::size_t used = copy.size();
      const std::size_t room = std::min(kReadChunk, out_limit - used);
      copy.resize(used + room);
      stream.next_out = reinterpret_cast<Bytef*>(copy.data() + used);
      stream.avail_out = static_cast<uInt>(room);
      const int status = inflate(&stream, Z_NO_FLUSH);
      copy.resize(used + room - stream.avail_out);
      if (status == Z_STREAM_END) {
        inflater.next_member();
      } else if (status != Z_OK && status != Z_BUF_ERROR) {
        stopped = true;
        break;
      }
    }
  }
  if (!inflater.header_done()) {
    copy.clear();
    co_return false;
  }
  co_return true;
}

}  // namespace

asio::awaitable<bool> copy_request_body(http::BodyReader& body, bool gzip,
                                        std::int64_t max_memory, std::string& copy) {
  copy.clear();
  const std::int64_t limit = std::max<std::int64_t>(max_memory, 0);
  if (!gzip) {
    co_await copy_plain(body, limit, copy);
    co_return true;
  }
  co_return co_await copy_gzip(body, limit, copy);
}

asio::awaitable<std::size_t> StringBody::read(std::span<char> buffer) {
  const std::size_t n = std::min(buffer.size(), rest_.size());
  std::memcpy(buffer.data(), rest_.data(), n);
  rest_.remove_prefix(n);
  co_return n;
}

}  // namespace larch::context
