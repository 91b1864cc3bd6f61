#include "framework/http/header.h"

#include <utility>

#include "framework/core/ascii_case.h"
#include "framework/core/header_name.h"

namespace larch::http {

void Header::add(std::string_view name, std::string_view value) {
  if (size_ == fields_.size()) fields_.emplace_back();
  Field& field = fields_[size_++];
  core::assign_canonical_header_name(field.name, name);
  field.value.assign(value);
}

void Header::set(std::string_view name, std::string_view value) {
  remove(name);
  add(name, value);
}

void Header::remove(std::string_view name) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < size_; ++i) {
    if (core::ascii::iequals(fields_[i].name, name)) continue;
    // Swapping moves the removed field's storage past the end for reuse.
    if (kept != i) std::swap(fields_[kept], fields_[i]);
    ++kept;
  }
  size_ = kept;
}

void Header::clear() { size_ = 0; }

std::string_view Header::get(std::string_view name) const {
  for (const Field& field : *this) {
    if (core::ascii::iequals(field.name, name)) return field.value;
  }
  return {};
}

bool Header::has(std::string_view name) const {
  for (const Field& field : *this) {
    if (core::ascii::iequals(field.name, name)) return true;
  }
  return false;
}

std::vector<std::string_view> Header::values(std::string_view name) const {
  std::vector<std::string_view> found;
  for (const Field& field : *this) {
    if (core::ascii::iequals(field.name, name)) found.push_back(field.value);
  }
  return found;
}

}  // namespace larch::http
