#pragma once
// Fixtures of the static files tests: a temporary file tree that is the
// working directory while it lives, a response writer that records how the
// body was flushed, and one request with its context.

#include <sys/stat.h>
#include <unistd.h>

#include <asio/awaitable.hpp>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "framework/context/context.h"
#include "framework/http/response_writer.h"
#include "framework/media/mime_registration.h"
#include "tests/support/test_request.h"

namespace larch::staticfiles::testing {

class FileTree {
 public:
  FileTree() : saved_(std::filesystem::current_path()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "larch-static-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
    std::filesystem::current_path(root_);
  }
  ~FileTree() {
    std::filesystem::current_path(saved_);
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  FileTree(const FileTree&) = delete;
  FileTree& operator=(const FileTree&) = delete;

  // Writes the file (making its directories), relative to the root.
  void write(const std::string& relative, std::string_view content) const {
    const auto path = root_ / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(content.data(), std::ssize(content));
  }
  void make_directory(const std::string& relative) const {
    std::filesystem::create_directories(root_ / relative);
  }
  void set_modified(const std::string& relative, std::int64_t seconds,
                    std::int64_t nanoseconds = 0) const {
    const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    if (::utimensat(AT_FDCWD, (root_ / relative).c_str(), times, 0) != 0) {
      throw std::runtime_error("utimensat failed");
    }
  }
  // Rewrites a file without changing its modification time, so only a
  // reopening can show the new bytes.
  void rewrite_keeping_time(const std::string& relative, std::string_view content) const {
    struct stat info;
    ::stat((root_ / relative).c_str(), &info);
    write(relative, content);
    set_modified(relative, info.st_mtim.tv_sec, info.st_mtim.tv_nsec);
  }
  const std::filesystem::path& root() const { return root_; }

 private:
  std::filesystem::path saved_;
  std::filesystem::path root_;
};

// Records the answer, and how many body bytes were held at most between two
// flushes.
class FlushRecordingWriter final : public http::ResponseWriter {
 public:
  http::Header& header() override { return header_; }
  void write_header(int status) override {
    if (status_ == 0) status_ = status;
  }
  void write(std::string_view bytes) override {
    if (status_ == 0) status_ = 200;
    body.append(bytes);
    held_ += bytes.size();
    max_held = std::max(max_held, held_);
  }
  asio::awaitable<void> flush() override {
    ++flushes;
    held_ = 0;
    if (on_flush) on_flush();
    co_return;
  }
  bool header_sent() const override { return flushes > 0; }

  int status() const { return status_ == 0 ? 200 : status_; }

  std::string body;
  std::size_t flushes = 0;
  std::size_t max_held = 0;
  std::function<void()> on_flush;  // runs at every flush, while the answer waits

 private:
  http::Header header_;
  int status_ = 0;
  std::size_t held_ = 0;
};

struct Exchange {
  explicit Exchange(std::string method, std::string target,
                    larch::testing::TestRequest::Fields fields = {})
      : request(std::move(method), std::move(target), fields) {
    context.reset(writer, request.request);
  }

  int status() const { return writer.status(); }
  const std::string& body() const { return writer.body; }
  std::string_view field(std::string_view name) { return writer.header().get(name); }
  bool has(std::string_view name) { return writer.header().has(name); }

  larch::testing::TestRequest request;
  FlushRecordingWriter writer;
  context::Context context;
};

// The media types as the start hook registers them.
inline const media::MediaTypeRegistry& media_types() {
  static const media::MediaTypeRegistry registry = [] {
    media::MediaTypeRegistry filled;
    media::register_mime_types(filled);
    return filled;
  }();
  return registry;
}

}  // namespace larch::staticfiles::testing
