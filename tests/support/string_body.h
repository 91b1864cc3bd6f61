#pragma once
// A request body read from a string, in pieces of at most `piece` bytes, for
// in-process tests. It counts what was read, so a test can tell that a body
// was never touched.

#include <algorithm>
#include <asio/awaitable.hpp>
#include <cstddef>
#include <span>
#include <string>

#include "framework/http/body_reader.h"

namespace larch::testing {

class StringBody final : public http::BodyReader {
 public:
  explicit StringBody(std::string bytes = {}, std::size_t piece = 4096)
      : bytes_(std::move(bytes)), piece_(piece) {}

  asio::awaitable<std::size_t> read(std::span<char> buffer) override {
    std::size_t n = std::min({buffer.size(), piece_, bytes_.size() - offset_});
    std::copy_n(bytes_.data() + offset_, n, buffer.data());
    offset_ += n;
    co_return n;
  }

  std::size_t bytes_read() const { return offset_; }

 private:
  std::string bytes_;
  std::size_t piece_;
  std::size_t offset_ = 0;
};

}  // namespace larch::testing
