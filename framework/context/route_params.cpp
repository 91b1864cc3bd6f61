#include "framework/context/route_params.h"

namespace larch::context {

std::string_view RouteParams::get(std::string_view name) const {
  for (const Pair& pair : *this) {
    if (pair.first == name) return pair.second;
  }
  return {};
}

void RouteParams::set(std::string_view name, std::string_view value) {
  for (std::size_t i = 0; i < size_; ++i) {
    if (pairs_[i].first == name) {
      pairs_[i].second.assign(value);
      return;
    }
  }
  if (size_ == pairs_.size()) pairs_.emplace_back();
  Pair& pair = pairs_[size_++];
  pair.first.assign(name);
  pair.second.assign(value);
}

}  // namespace larch::context
