#pragma once
// The route parameters of one request: (name, value) pairs in the order they
// were set. Cleared storage is kept, so a reused context sets its parameters
// without allocating in the common case.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace larch::context {

class RouteParams {
 public:
  using Pair = std::pair<std::string, std::string>;

  RouteParams() { pairs_.reserve(initial_room); }

  // The value of the first pair with the name, or "" when there is none.
  std::string_view get(std::string_view name) const;
  // Replaces the value of the first pair with the name, else appends a pair.
  void set(std::string_view name, std::string_view value);
  void clear() { size_ = 0; }

  const Pair* begin() const { return pairs_.data(); }
  const Pair* end() const { return pairs_.data() + size_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  static constexpr std::size_t initial_room = 50;

 private:
  std::vector<Pair> pairs_;  // [0, size_) in use; the rest kept for reuse
  std::size_t size_ = 0;
};

}  // namespace larch::context
