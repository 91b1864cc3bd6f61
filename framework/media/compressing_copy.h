#pragma once
// The compressing copy: all of a source into a destination, through the
// coding that an encoder-table name gives, in pieces so that a file never
// has to be in memory twice.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

namespace larch::media {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Reads into `buffer`; 0 at the end. A failure sets `error`.
  virtual std::size_t read(std::span<char> buffer, std::error_code& error) = 0;
};

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Writes all of `bytes`, or sets `error`.
  virtual void write(std::span<const char> bytes, std::error_code& error) = 0;
};

// Reads an open file descriptor, which stays the caller's.
class FileSource final : public ByteSource {
 public:
  explicit FileSource(int descriptor) : descriptor_(descriptor) {}
  std::size_t read(std::span<char> buffer, std::error_code& error) override;

 private:
  int descriptor_;
};

// Appends to a string.
class StringSink final : public ByteSink {
 public:
  explicit StringSink(std::string& out) : out_(out) {}
  void write(std::span<const char> bytes, std::error_code& error) override;

 private:
  std::string& out_;
};

struct CopyResult {
  std::string_view coding;  // "gzip" or "deflate"; empty when copied unchanged
  std::error_code error;    // the first read or write failure
};

// Copies all of `source` into `destination`, compressed with the coding of
// `encoding` ("gzip", "*", "deflate") at `level` (0 to 9). An empty or
// unknown name, or "identity", copies unchanged. Stops at the first error.
CopyResult compressing_copy(std::string_view encoding, ByteSink& destination, ByteSource& source,
                            int level);

}  // namespace larch::media
