#include "framework/sessions/session.h"

namespace larch::sessions {

std::optional<std::string_view> Session::get(std::string_view key) const {
  if (!data_) return std::nullopt;
  auto found = data_->find(key);
  if (found == data_->end()) return std::nullopt;
  return found->second;
}

void Session::set(std::string_view key, std::string_view value) {
  SessionData& data = writable();
  auto found = data.find(key);
  if (found == data.end()) {
    data.emplace(key, value);
  } else {
    found->second.assign(value);
  }
}

void Session::erase(std::string_view key) {
  if (!get(key)) return;
  SessionData& data = writable();
  data.erase(data.find(key));
}

void Session::clear() {
  if (!data_ || data_->empty()) return;
  data_.reset();
  own_.reset();
  changed_ = true;
}

void Session::destroy() {
  data_.reset();
  own_.reset();
  destroyed_ = true;
}

const SessionData& Session::data() const {
  static const SessionData none;
  return data_ ? *data_ : none;
}

void Session::begin(std::string_view id, SharedData data, bool changed) {
  active_ = true;
  changed_ = changed;
  destroyed_ = false;
  id_.assign(id);
  data_ = std::move(data);
  own_.reset();
}

void Session::end() {
  active_ = false;
  changed_ = false;
  destroyed_ = false;
  data_.reset();
  own_.reset();
}

SessionData& Session::writable() {
  changed_ = true;
  // The store and other requests may hold the data: change a copy of our own.
  if (own_ && own_.use_count() == 2) return *own_;
  own_ = data_ ? std::make_shared<SessionData>(*data_) : std::make_shared<SessionData>();
  data_ = own_;
  return *own_;
}

}  // namespace larch::sessions
