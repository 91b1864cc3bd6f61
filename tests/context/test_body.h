#pragma once
// Test doubles for request bodies, and a way to run a coroutine to its end.

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_future.hpp>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include "framework/http/body_reader.h"

namespace larch::context::testing {

// A body over a string handed out at most `piece` bytes per read, each read
// first suspending on the executor as a network read would. Optionally
// fails with a BodyError once `fail_after` bytes have been read.
class StringReader final : public http::BodyReader {
 public:
  explicit StringReader(std::string body, std::size_t piece = 1 << 20)
      : body_(std::move(body)), piece_(piece) {}

  void fail_after(std::size_t bytes) { fail_after_ = bytes; }
  std::size_t consumed() const { return pos_; }
  int reads() const { return reads_; }

  asio::awaitable<std::size_t> read(std::span<char> buffer) override {
    co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
    ++reads_;
    if (pos_ >= fail_after_) throw http::BodyError("connection reset");
    const std::size_t n =
        std::min({buffer.size(), piece_, body_.size() - pos_, fail_after_ - pos_});
    std::memcpy(buffer.data(), body_.data() + pos_, n);
    pos_ += n;
    co_return n;
  }

 private:
  std::string body_;
  std::size_t piece_;
  std::size_t pos_ = 0;
  std::size_t fail_after_ = std::string::npos;
  int reads_ = 0;
};

// Points TMPDIR at a fresh directory for the object's life.
class ScopedTmpdir {
 public:
  ScopedTmpdir() {
    const char* old = std::getenv("TMPDIR");
    had_old_ = old != nullptr;
    if (had_old_) old_ = old;
    dir_ = std::filesystem::temp_directory_path() /
           ("larch-tmpdir-" + std::to_string(::getpid()) + "-" + std::to_string(++count_));
    std::filesystem::create_directory(dir_);
    ::setenv("TMPDIR", dir_.c_str(), 1);
  }
  ~ScopedTmpdir() {
    if (had_old_) {
      ::setenv("TMPDIR", old_.c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
    std::filesystem::remove_all(dir_);
  }
  ScopedTmpdir(const ScopedTmpdir&) = delete;
  ScopedTmpdir& operator=(const ScopedTmpdir&) = delete;

  const std::filesystem::path& dir() const { return dir_; }
  std::size_t files() const {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir_),
                                                  std::filesystem::directory_iterator()));
  }

 private:
  static inline int count_ = 0;
  std::filesystem::path dir_;
  std::string old_;
  bool had_old_ = false;
};

template <typename T>
T run(asio::awaitable<T> task) {
  asio::io_context io;
  auto result = asio::co_spawn(io, std::move(task), asio::use_future);
  io.run();
  return result.get();
}

// Reads a body to its end; a BodyError's text ends the text read so far
// with "<error: ...>".
inline asio::awaitable<std::string> read_to_end(http::BodyReader& body, std::size_t chunk = 7) {
  std::string out;
  std::string buffer(chunk, '\0');
  try {
    for (;;) {
      const std::size_t n = co_await body.read(buffer);
      if (n == 0) break;
      out.append(buffer, 0, n);
    }
  } catch (const http::BodyError& e) {
    out += "<error: ";
    out += e.what();
    out += ">";
  }
  co_return out;
}

}  // namespace larch::context::testing
