#include "framework/core/value.h"

#include <algorithm>
#include <stdexcept>

namespace larch::core {

Value::Value(List list) : data_(std::make_shared<const List>(std::move(list))) {}
Value::Value(Map map) : data_(std::make_shared<const Map>(std::move(map))) {}
Value::Value(Record record) : data_(std::make_shared<const Record>(std::move(record))) {}
Value::Value(std::shared_ptr<const List> list) : data_(std::move(list)) {}
Value::Value(std::shared_ptr<const Map> map) : data_(std::move(map)) {}
Value::Value(std::shared_ptr<const Record> record) : data_(std::move(record)) {}

Value::Value(Kind text_kind, std::string text) {
  auto owned = std::make_shared<const std::string>(std::move(text));
  std::string_view view = *owned;
  data_ = TextPayload{text_kind, std::move(owned), view};
}

Value Value::static_text(std::string_view text, Kind kind) {
  Value v;
  v.data_ = TextPayload{kind, nullptr, text};
  return v;
}

Value Value::function(Function f) {
  Value v;
  v.data_ = std::make_shared<const Function>(std::move(f));
  return v;
}

Value Value::error(std::string message) {
  Value v;
  v.data_ = ErrorPayload{std::make_shared<const std::string>(std::move(message))};
  return v;
}

bool Value::is_text_kind() const { return std::holds_alternative<TextPayload>(data_); }

bool Value::is_trusted() const { return is_text_kind() && kind() != Kind::Text; }

const List& Value::as_list() const { return *std::get<std::shared_ptr<const List>>(data_); }
const Map& Value::as_map() const { return *std::get<std::shared_ptr<const Map>>(data_); }
const Record& Value::as_record() const {
  return *std::get<std::shared_ptr<const Record>>(data_);
}
const Function& Value::as_function() const {
  return *std::get<std::shared_ptr<const Function>>(data_);
}

bool Value::truthy() const {
  switch (kind()) {
    case Kind::Nil: return false;
    case Kind::Bool: return as_bool();
    case Kind::Int: return as_int() != 0;
    case Kind::Uint: return as_uint() != 0;
    case Kind::Float: return as_float() != 0.0;
    case Kind::Complex: return as_complex() != std::complex<double>{};
    case Kind::List: return !as_list().empty();
    case Kind::Map: return !as_map().empty();
    case Kind::Function: return static_cast<bool>(as_function());
    case Kind::Time:
    case Kind::Record:
    case Kind::Error: return true;
    default: return !as_text().empty();
  }
}

bool operator==(const Value& a, const Value& b) {
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case Kind::Nil: return true;
    case Kind::Bool: return a.as_bool() == b.as_bool();
    case Kind::Int: return a.as_int() == b.as_int();
    case Kind::Uint: return a.as_uint() == b.as_uint();
    case Kind::Float: return a.as_float() == b.as_float();
    case Kind::Complex: return a.as_complex() == b.as_complex();
    case Kind::Time: return a.as_time() == b.as_time();
    case Kind::List: return a.as_list() == b.as_list();
    case Kind::Map: return a.as_map() == b.as_map();
    case Kind::Record: return a.as_record() == b.as_record();
    case Kind::Function: return &a.as_function() == &b.as_function();
    default: return a.as_text() == b.as_text();
  }
}

bool operator<(const Value& a, const Value& b) {
  if (a.kind() != b.kind()) return a.kind() < b.kind();
  switch (a.kind()) {
    case Kind::Nil: return false;
    case Kind::Bool: return a.as_bool() < b.as_bool();
    case Kind::Int: return a.as_int() < b.as_int();
    case Kind::Uint: return a.as_uint() < b.as_uint();
    case Kind::Float: return a.as_float() < b.as_float();
    case Kind::Complex: {
      auto x = a.as_complex(), y = b.as_complex();
      return x.real() != y.real() ? x.real() < y.real() : x.imag() < y.imag();
    }
    case Kind::Time: return a.as_time().at < b.as_time().at;
    case Kind::List:
      return std::lexicographical_compare(a.as_list().begin(), a.as_list().end(),
                                          b.as_list().begin(), b.as_list().end());
    case Kind::Map:
    case Kind::Record:
    case Kind::Function: return false;
    default: return a.as_text() < b.as_text();
  }
}

Map::Map(std::initializer_list<Entry> entries) {
  for (const auto& [key, value] : entries) set(key, value);
}

void Map::set(Value key, Value value) {
  auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                             [](const Entry& e, const Value& k) { return e.first < k; });
  if (it != entries_.end() && !(key < it->first)) {
    it->second = std::move(value);
  } else {
    entries_.emplace(it, std::move(key), std::move(value));
  }
}

const Value* Map::find(const Value& key) const {
  auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                             [](const Entry& e, const Value& k) { return e.first < k; });
  if (it != entries_.end() && !(key < it->first)) return &it->second;
  return nullptr;
}

// Template data is looked up by text keys on every field access: compare the
// text directly instead of going through the general order. Such maps are
// small, and there a scan, which compares lengths before bytes, is cheaper
// than the ordered comparisons of a binary search.
const Value* Map::find(std::string_view text_key) const {
  constexpr std::size_t scanned_size = 8;
  if (entries_.size() <= scanned_size) {
    for (const Entry& entry : entries_) {
      if (entry.first.kind() == Kind::Text && entry.first.as_text() == text_key) {
        return &entry.second;
      }
    }
    return nullptr;
  }
  auto before = [](const Entry& e, std::string_view key) {
    const Kind kind = e.first.kind();
    return kind < Kind::Text || (kind == Kind::Text && e.first.as_text() < key);
  };
  auto it = std::lower_bound(entries_.begin(), entries_.end(), text_key, before);
  if (it != entries_.end() && it->first.kind() == Kind::Text && it->first.as_text() == text_key) {
    return &it->second;
  }
  return nullptr;
}

bool Map::erase(const Value& key) {
  auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                             [](const Entry& e, const Value& k) { return e.first < k; });
  if (it == entries_.end() || key < it->first) return false;
  entries_.erase(it);
  return true;
}

const Value* Record::find(std::string_view name) const {
  for (const auto& field : fields) {
    if (field.name == name) return &field.value;
  }
  return nullptr;
}

}  // namespace larch::core
