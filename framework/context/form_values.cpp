#include "framework/context/form_values.h"

#include <utility>

namespace larch::context {

void FormValues::add(std::string_view name, std::string_view value) {
  if (size_ == entries_.size()) {
    entries_.emplace_back();
  }
  Entry& entry = entries_[size_++];
  entry.name.assign(name);
  entry.value.assign(value);
}

void FormValues::add_moved(std::string_view name, std::string&& value) {
  if (size_ == entries_.size()) {
    entries_.emplace_back();
  }
  Entry& entry = entries_[size_++];
  entry.name.assign(name);
  entry.value = std::move(value);
}

void FormValues::clear() {
  // Large values are given back rather than kept for the next request.
  constexpr std::size_t kKeptValueBytes = 4096;
  for (std::size_t i = 0; i < size_; ++i) {
    if (entries_[i].value.capacity() > kKeptValueBytes) std::string().swap(entries_[i].value);
  }
  size_ = 0;
}

const FormValues::Entry* FormValues::find(std::string_view name) const {
  for (const Entry& entry : *this) {
    if (entry.name == name) {
      return &entry;
    }
  }
  return nullptr;
}

std::string_view FormValues::get(std::string_view name) const {
  const Entry* entry = find(name);
  return entry ? std::string_view(entry->value) : std::string_view();
}

bool FormValues::has(std::string_view name) const { return find(name) != nullptr; }

std::vector<std::string_view> FormValues::values(std::string_view name) const {
  std::vector<std::string_view> found;
  for (const Entry& entry : *this) {
    if (entry.name == name) {
      found.emplace_back(entry.value);
    }
  }
  return found;
}

}  // namespace larch::context
