#include "framework/context/limited_body.h"

#include <algorithm>
#include <limits>

namespace larch::context {

void LimitedBody::reset(http::BodyReader& inner, std::int64_t limit) {
  inner_ = &inner;
  remaining_ = std::max<std::int64_t>(limit, 0);
  exceeded_ = false;
}

asio::awaitable<std::size_t> LimitedBody::read(std::span<char> buffer) {
  if (exceeded_) {
    throw http::BodyError(kBodyTooLarge);
  }
  if (buffer.empty()) {
    co_return 0;
  }
  // Asking for one byte past the limit tells a body that ends exactly at the
  // limit from one that goes on.
  const std::int64_t probe =
      remaining_ == std::numeric_limits<std::int64_t>::max() ? remaining_ : remaining_ + 1;
  const auto wanted = static_cast<std::size_t>(
      std::min<std::int64_t>(static_cast<std::int64_t>(buffer.size()), probe));
  const std::size_t got = co_await inner_->read(buffer.first(wanted));
  if (static_cast<std::int64_t>(got) <= remaining_) {
    remaining_ -= static_cast<std::int64_t>(got);
    co_return got;
  }
  exceeded_ = true;
  const auto allowed = static_cast<std::size_t>(remaining_);
  remaining_ = 0;
  if (allowed == 0) {
    throw http::BodyError(kBodyTooLarge);
  }
  co_return allowed;
}

}  // namespace larch::context
