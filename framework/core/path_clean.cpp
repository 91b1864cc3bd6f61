#include "framework/core/path_clean.h"

namespace larch::core {
namespace {

// Output that stays a prefix of the input until it first differs, so a clean
// path is never copied.
class LazyOutput {
 public:
  LazyOutput(std::string_view path, std::string& buffer) : path_(path), buffer_(buffer) {}

  char at(std::size_t i) const { return copied_ ? buffer_[i] : path_[i]; }
  std::size_t size() const { return size_; }

  void append(char c) {
    if (!copied_) {
      if (size_ < path_.size() && path_[size_] == c) {
        ++size_;
        return;
      }
      buffer_.assign(path_.substr(0, size_));
      copied_ = true;
    }
    buffer_ += c;
    ++size_;
  }

  void truncate(std::size_t size) {
    size_ = size;
    if (copied_) buffer_.resize(size);
  }

  std::string_view view() const {
    return copied_ ? std::string_view(buffer_) : path_.substr(0, size_);
  }

 private:
  std::string_view path_;
  std::string& buffer_;
  std::size_t size_ = 0;
  bool copied_ = false;
};

// True when cleaning leaves the path as it is: no empty, "." or ".."
// element and no trailing "/", apart from "/" itself. Most paths are clean,
// and this test is cheaper than building the clean form.
bool already_clean(std::string_view path) {
  if (path == "/") return true;
  if (path.empty() || path.back() == '/') return false;
  std::size_t start = path.front() == '/' ? 1 : 0;
  while (true) {
    const std::size_t slash = path.find('/', start);
    const std::string_view element = path.substr(start, slash - start);
    if (element.empty() || element == "." || element == "..") return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

}  // namespace

std::string_view clean_path(std::string_view path, std::string& buffer) {
  if (already_clean(path)) return path;
  if (path.empty()) return ".";
  const std::size_t n = path.size();
  const bool rooted = path[0] == '/';
  LazyOutput out(path, buffer);
  std::size_t read = 0;
  std::size_t floor = 0;  // ".." may not remove anything before this
  if (rooted) {
    out.append('/');
    read = floor = 1;
  }
  auto element_ends = [&](std::size_t i) { return i == n || path[i] == '/'; };

  while (read < n) {
    if (path[read] == '/') {
      ++read;
    } else if (path[read] == '.' && element_ends(read + 1)) {
      ++read;
    } else if (path[read] == '.' && path[read + 1] == '.' && element_ends(read + 2)) {
      read += 2;
      if (out.size() > floor) {
        std::size_t end = out.size() - 1;
        while (end > floor && out.at(end) != '/') --end;
        out.truncate(end);
      } else if (!rooted) {
        if (out.size() > 0) out.append('/');
        out.append('.');
        out.append('.');
        floor = out.size();
      }
    } else {
      if (out.size() > (rooted ? 1u : 0u)) out.append('/');
      for (; read < n && path[read] != '/'; ++read) out.append(path[read]);
    }
  }
  if (out.size() == 0) return ".";
  return out.view();
}

std::string clean_path(std::string_view path) {
  std::string buffer;
  return std::string(clean_path(path, buffer));
}

}  // namespace larch::core
