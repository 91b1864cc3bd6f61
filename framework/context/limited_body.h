#pragma once
// A body reader that lets through at most a given number of bytes of another
// one: a body of exactly the limit reads to its end, one byte more makes the
// read fail with BodyError(kBodyTooLarge). A negative limit counts as 0.

#include <asio/awaitable.hpp>
#include <cstddef>
#include <cstdint>
#include <span>

#include "framework/http/body_reader.h"

namespace larch::context {

inline constexpr const char* kBodyTooLarge = "http: request body too large";

class LimitedBody final : public http::BodyReader {
 public:
  LimitedBody() = default;
  LimitedBody(http::BodyReader& inner, std::int64_t limit) { reset(inner, limit); }

  // Starts over on another reader, so one object serves request after request.
  void reset(http::BodyReader& inner, std::int64_t limit);

  asio::awaitable<std::size_t> read(std::span<char> buffer) override;

 private:
  http::BodyReader* inner_ = nullptr;
  std::int64_t remaining_ = 0;
  bool exceeded_ = false;
};

}  // namespace larch::context
