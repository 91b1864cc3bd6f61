#include "framework/media/compressing_copy.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "tests/media/inflate.h"

namespace larch::media {
namespace {

using testing_support::Framing;
using testing_support::inflate_stream;
using testing_support::sample_text;

// Hands out its text in pieces of a fixed size, then optionally fails.
class PieceSource final : public ByteSource {
 public:
  PieceSource(std::string text, std::size_t piece, std::error_code failure = {})
      : text_(std::move(text)), piece_(piece), failure_(failure) {}
  std::size_t read(std::span<char> buffer, std::error_code& error) override {
    const std::size_t length = std::min({piece_, buffer.size(), text_.size() - at_});
    if (length == 0 && failure_) {
      error = failure_;
      return 0;
    }
    text_.copy(buffer.data(), length, at_);
    at_ += length;
    ++reads_;
    return length;
  }
  int reads() const { return reads_; }

 private:
  std::string text_;
  std::size_t piece_;
  std::error_code failure_;
  std::size_t at_ = 0;
  int reads_ = 0;
};

class FailingSink final : public ByteSink {
 public:
  void write(std::span<const char>, std::error_code& error) override {
    ++writes_;
    error = std::make_error_code(std::errc::no_space_on_device);
  }
  int writes() const { return writes_; }

 private:
  int writes_ = 0;
};

std::string random_bytes(std::size_t length) {
  std::mt19937 random(7);
  std::string bytes(length, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

TEST(CompressingCopy, RoundTripsGzipAndDeflateAtEveryLevel) {
  const struct {
    const char* encoding;
    const char* coding;
    Framing framing;
  } codings[] = {
      {"gzip", "gzip", Framing::gzip},
      {"*", "gzip", Framing::gzip},
      {"deflate", "deflate", Framing::zlib},
  };
  // Larger than one copy piece, read in odd pieces, half incompressible.
  const std::string text = sample_text(70000) + random_bytes(30000);
  for (const auto& c : codings) {
    for (int level = 0; level <= 9; ++level) {
      PieceSource source(text, 5001);
      std::string out;
      StringSink sink(out);
      const CopyResult result = compressing_copy(c.encoding, sink, source, level);
      EXPECT_FALSE(result.error) << c.encoding << " " << level;
      EXPECT_EQ(result.coding, c.coding);
      EXPECT_EQ(inflate_stream(out, c.framing), text) << c.encoding << " level " << level;
      if (level > 0) {
        EXPECT_LT(out.size(), text.size()) << c.encoding << " level " << level;
      }
    }
  }
}

TEST(CompressingCopy, EmptySourceGivesACompleteEmptyStream) {
  PieceSource source("", 10);
  std::string out;
  StringSink sink(out);
  EXPECT_EQ(compressing_copy("gzip", sink, source, 9).coding, "gzip");
  EXPECT_FALSE(out.empty());
  EXPECT_EQ(inflate_stream(out, Framing::gzip), "");
}

TEST(CompressingCopy, UnknownEmptyOrIdentityNamesCopyUnchanged) {
  const std::string text = random_bytes(40000);
  for (const char* encoding : {"", "identity", "GZIP", "br", "gzip;q=1"}) {
    PieceSource source(text, 7000);
    std::string out;
    StringSink sink(out);
    const CopyResult result = compressing_copy(encoding, sink, source, 9);
    EXPECT_FALSE(result.error);
    EXPECT_EQ(result.coding, "") << encoding;
    EXPECT_EQ(out, text) << encoding;
  }
}

TEST(CompressingCopy, ReportsTheFirstReadError) {
  const auto failure = std::make_error_code(std::errc::io_error);
  for (const char* encoding : {"", "gzip", "deflate"}) {
    PieceSource source("some bytes before the failure", 8, failure);
    std::string out;
    StringSink sink(out);
    EXPECT_EQ(compressing_copy(encoding, sink, source, 1).error, failure) << encoding;
  }
}

TEST(CompressingCopy, StopsAtTheFirstWriteError) {
  for (const char* encoding : {"", "gzip", "deflate"}) {
    PieceSource source(random_bytes(100000), 16384);
    FailingSink sink;
    EXPECT_EQ(compressing_copy(encoding, sink, source, 0).error, std::errc::no_space_on_device)
        << encoding;
    EXPECT_EQ(sink.writes(), 1) << encoding;
    EXPECT_LT(source.reads(), 7) << encoding;
  }
}

class FileSourceTest : public testing::Test {
 protected:
  FileSourceTest()
      : path_(std::filesystem::temp_directory_path() /
              ("media-file-source-" + std::to_string(::getpid()))) {}
  ~FileSourceTest() override { std::filesystem::remove(path_); }

  // Copies what the descriptor reads through gzip into `out`, then closes it.
  static CopyResult gzip_from(int descriptor, std::string& out) {
    FileSource source(descriptor);
    StringSink sink(out);
    const CopyResult result = compressing_copy("gzip", sink, source, 9);
    ::close(descriptor);
    return result;
  }

  std::filesystem::path path_;
};

TEST_F(FileSourceTest, CompressesAFileFromItsDescriptor) {
  const std::string text = sample_text(50000);
  std::ofstream(path_, std::ios::binary) << text;
  const int descriptor = ::open(path_.c_str(), O_RDONLY);
  ASSERT_GE(descriptor, 0);
  std::string out;
  const CopyResult result = gzip_from(descriptor, out);
  EXPECT_FALSE(result.error);
  EXPECT_EQ(inflate_stream(out, Framing::gzip), text);
}

TEST_F(FileSourceTest, ReadErrorOfTheFileIsReported) {
  // Reading a directory fails with EISDIR.
  const int descriptor = ::open(path_.parent_path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(descriptor, 0);
  std::string out;
  const CopyResult result = gzip_from(descriptor, out);
  EXPECT_EQ(result.error, std::error_code(EISDIR, std::generic_category()));
}

}  // namespace
}  // namespace larch::media
