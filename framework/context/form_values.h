#pragma once
// Form values: names with one or more values each, in the order they were
// added (so the first value of a name is the first one added under it).
// Cleared storage is kept (bar large values), so a context reused for the
// next request parses its form without allocating in the common case.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace larch::context {

class FormValues {
 public:
  struct Entry {
    std::string name;
    std::string value;
  };

  void add(std::string_view name, std::string_view value);
  // Takes the value's storage: a large value is not copied.
  void add_moved(std::string_view name, std::string&& value);
  void clear();

  // The first value under the name, or "" when there is none.
  std::string_view get(std::string_view name) const;
  bool has(std::string_view name) const;
  // Every value under the name, in the order added.
  std::vector<std::string_view> values(std::string_view name) const;

  // Entries in the order added; one entry per value.
  const Entry* begin() const { return entries_.data(); }
  const Entry* end() const { return entries_.data() + size_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

 private:
  const Entry* find(std::string_view name) const;

  std::vector<Entry> entries_;  // [0, size_) in use; the rest kept for reuse
  std::size_t size_ = 0;
};

}  // namespace larch::context
