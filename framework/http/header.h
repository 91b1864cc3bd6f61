#pragma once
// Header fields: canonical names ("Content-Type"), several values per name,
// kept in the order they were added. A Header that is cleared keeps its
// storage, so a connection reusing one allocates nothing for the next request.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace larch::http {

class Header {
 public:
  struct Field {
    std::string name;   // canonical form
    std::string value;
  };

  // Adds a value under the name (canonicalised), after any earlier ones.
  void add(std::string_view name, std::string_view value);
  // Replaces every value under the name by this one.
  void set(std::string_view name, std::string_view value);
  void remove(std::string_view name);
  void clear();

  // The first value under the name, or "" when there is none.
  std::string_view get(std::string_view name) const;
  bool has(std::string_view name) const;
  std::vector<std::string_view> values(std::string_view name) const;

  // Fields in insertion order.
  const Field* begin() const { return fields_.data(); }
  const Field* end() const { return fields_.data() + size_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

 private:
  std::vector<Field> fields_;  // [0, size_) in use; the rest kept for reuse
  std::size_t size_ = 0;
};

}  // namespace larch::http
