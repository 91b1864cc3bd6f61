/*
 * Reads whole multipart uploads through read_multipart_form() and checks where each part ends up:
 * values in a FormValues, files in memory or in temporary files. The fixture holds both targets
 * and a temporary directory, so a test can count the files left on disk. Small part builders make
 * the bodies, and the readers hand them out in pieces or fail partway. The last test streams a
 * generated 200 MiB file and watches the process memory.
 */
#include "framework/context/multipart.h"

#include <gtest/gtest.h>

#include <iostream>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "framework/context/limited_body.h"
#include "tests/context/test_body.h"

namespace larch::context {
namespace {

namespace fs = std::filesystem;
using testing::run;
using testing::ScopedTmpdir;
using testing::StringReader;

// Each part ends in the line break that belongs to the following delimiter, so parts and kEnd can
// simply be joined.
std::string value_part(std::string_view name, std::string_view value) {
  return "--B\r\nContent-Disposition: form-data; name=\"" + std::string(name) + "\"\r\n\r\n" +
         std::string(value) + "\r\n";
}

std::string file_part(std::string_view name, std::string_view filename, std::string_view data) {
  return "--B\r\nContent-Disposition: form-data; name=\"" + std::string(name) +
         "\"; filename=\"" + std::string(filename) + "\"\r\nContent-Type: text/plain\r\n\r\n" +
         std::string(data) + "\r\n";
}

constexpr std::string_view kEnd = "--B--\r\n";

// Gives a file's bytes from either place, since data is empty once the file lives on disk.
std::string file_contents(const FormFile& file) {
  if (!file.temp_file) return file.data;
  std::ifstream in(file.temp_file->path(), std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

class ReadMultipartForm : public ::testing::Test {
 protected:
  std::optional<std::string> read(std::string body, std::int64_t max_memory,
                                  std::size_t piece = 1000) {
    // The reader is a local that the coroutine refers to, and run() gives back the finished result
    // before it goes out of scope.
    StringReader reader(std::move(body), piece);
    return run(read_multipart_form(reader, "B", max_memory, values, files));
  }

  // Declared first and so destroyed last: files removes its temporary files before the directory
  // goes away.
  ScopedTmpdir tmpdir;
  FormValues values;
  MultipartForm files;
};

TEST_F(ReadMultipartForm, AddsValuesAfterEarlierOnesAndKeepsSmallFilesInMemory) {
  values.add("q", "from query");
  const auto error = read(value_part("q", "from body") + value_part("", "nameless") +
                              file_part("doc", "a.txt", "hello") + std::string(kEnd),
                          1 << 20, 3);
  ASSERT_FALSE(error) << *error;
  EXPECT_EQ(values.values("q"), (std::vector<std::string_view>{"from query", "from body"}));
  // Two values, not three: the part with an empty name is dropped without an error.
  EXPECT_EQ(values.size(), 2u);
  const FormFile* doc = files.file("doc");
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->filename, "a.txt");
  EXPECT_EQ(doc->content_type, "text/plain");
  EXPECT_EQ(doc->size, 5);
  EXPECT_FALSE(doc->temp_file);
  EXPECT_EQ(doc->data, "hello");
  EXPECT_EQ(tmpdir.files(), 0u);
}

TEST_F(ReadMultipartForm, PutsAFileOverMaxMemoryIntoATempFileRemovedWithTheForm) {
  std::string big(5000, 'x');
  // Changing every 97th byte makes swapped or missing blocks visible. Offset 97, for example, gets
  // 't', as 97 % 26 is 19.
  for (std::size_t i = 0; i < big.size(); i += 97) big[i] = static_cast<char>('a' + i % 26);
  const auto error =
      read(file_part("small", "s.txt", "tiny") + file_part("big", "b.bin", big) +
               std::string(kEnd),
           1000, 333);
  ASSERT_FALSE(error) << *error;
  const FormFile* small = files.file("small");
  const FormFile* large = files.file("big");
  ASSERT_TRUE(small && large);
  EXPECT_FALSE(small->temp_file);
  ASSERT_TRUE(large->temp_file);
  EXPECT_TRUE(large->data.empty());
  EXPECT_EQ(large->size, 5000);
  EXPECT_EQ(file_contents(*large), big);
  // The path is copied because files.clear() destroys the object it comes from.
  const fs::path path = large->temp_file->path();
  EXPECT_EQ(path.parent_path(), tmpdir.dir());
  EXPECT_TRUE(fs::exists(path));
  files.clear();
  EXPECT_FALSE(fs::exists(path));
}

TEST_F(ReadMultipartForm, SpillsFilesOnceTheirSharedBudgetIsUsedUp) {
  // Each file fits alone; together they exceed 100 bytes.
  const auto error = read(file_part("f", "1", std::string(60, '1')) +
                              file_part("f", "2", std::string(60, '2')) + std::string(kEnd),
                          100);
  ASSERT_FALSE(error) << *error;
  ASSERT_EQ(files.files().size(), 2u);
  // The first file takes 60 of the 100 bytes. The second would need 60 of the remaining 40, so it
  // goes to disk, and all of its bytes must be there, including any read before the switch.
  EXPECT_FALSE(files.files()[0].second.temp_file);
  ASSERT_TRUE(files.files()[1].second.temp_file);
  EXPECT_EQ(file_contents(files.files()[1].second), std::string(60, '2'));
}

TEST_F(ReadMultipartForm, AFileOverTheInMemoryCapGoesToDiskWhateverMaxMemory) {
  const std::string data(kMaxFileBytesInMemory + 1, 'z');
  // The budget of 64 MiB is not what sends this file to disk. It is one byte over the cap for a
  // single file.
  const auto error = read(file_part("f", "f", data) + std::string(kEnd), 64 << 20, 65536);
  ASSERT_FALSE(error) << *error;
  ASSERT_TRUE(files.file("f")->temp_file);
  EXPECT_EQ(file_contents(*files.file("f")), data);
}

TEST_F(ReadMultipartForm, RefusesValuesOverMaxMemory) {
  // Values have no disk to go to, so passing max_memory is an error for them. The cases use 90 and
  // 101 bytes against 100 and leave the exact edge open.
  EXPECT_EQ(read(value_part("v", std::string(90, 'v')) + std::string(kEnd), 100), std::nullopt);
  values.clear();
  EXPECT_EQ(read(value_part("v", std::string(101, 'v')) + std::string(kEnd), 100),
            "multipart: message too large");
  // With a negative max_memory even a one-byte value is refused.
  EXPECT_EQ(read(value_part("v", "x") + std::string(kEnd), -1), "multipart: message too large");
}

TEST_F(ReadMultipartForm, ReportsTheBodysFailureAndLeavesNoTempFileBehind) {
  const std::string body = file_part("f", "f", std::string(5000, 'x')) + std::string(kEnd);
  {
    MultipartForm lost;
    StringReader reader(body, 512);
    // By byte 3000 the file is well over the 100 bytes allowed in memory, so the failure comes
    // after data has gone to disk.
    reader.fail_after(3000);
    EXPECT_EQ(run(read_multipart_form(reader, "B", 100, values, lost)), "connection reset");
  }
  {
    StringReader inner(body, 512);
    LimitedBody limited(inner, 2000);
    EXPECT_EQ(run(read_multipart_form(limited, "B", 100, values, files)),
              "http: request body too large");
  }
  // Here the file part is complete and the error lies in the part after it, yet the form must
  // still end up empty.
  EXPECT_EQ(read(file_part("f", "f", std::string(5000, 'x')) + "--B\r\nbroken\r\n\r\n", 100),
            "multipart: malformed part header line");
  EXPECT_TRUE(files.empty());
  // Counts what is left from all three failures. The first form, lost, is already destroyed here.
  EXPECT_EQ(tmpdir.files(), 0u);
}

TEST_F(ReadMultipartForm, StopsReadingAtTheClosingDelimiter) {
  StringReader reader(value_part("a", "1") + std::string(kEnd) + std::string(100000, 'e'), 64);
  EXPECT_EQ(run(read_multipart_form(reader, "B", 1000, values, files)), std::nullopt);
  // Over 100000 bytes follow the closing delimiter, so a count below 1000 shows that the rest is
  // not read.
  EXPECT_LT(reader.consumed(), 1000u);
  EXPECT_EQ(values.get("a"), "1");
}

// Resident memory of this process in KiB, from /proc/self/status.
long resident_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // The label is 6 characters long. stol() skips the blanks after it and stops at the unit.
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

// An upload of one file of `size` bytes, made up while it is read, noting the
// highest resident memory seen along the way.
class GeneratedUpload final : public http::BodyReader {
 public:
  explicit GeneratedUpload(std::size_t size)
      : head_(
            "--B\r\nContent-Disposition: form-data; name=\"f\"; filename=\"big.bin\"\r\n\r\n"),
        tail_("\r\n--B--\r\n"),
        size_(size) {}

  // A period of 23 does not divide block sizes that are powers of two, so a shifted block shows
  // up. Being static, it lets the test compute the byte expected at any offset.
  static char byte_at(std::size_t i) { return static_cast<char>('a' + i % 23); }

  long peak_kib() const { return peak_kib_; }

  asio::awaitable<std::size_t> read(std::span<char> buffer) override {
    // Samples every 64th read, as opening and scanning the status file each time would slow the
    // upload. With fewer than 64 reads the peak stays 0.
    if (++reads_ % 64 == 0) peak_kib_ = std::max(peak_kib_, resident_kib());
    std::size_t n = 0;
    // Fills the buffer across the borders between head, file data and tail. Once everything is
    // handed out the loop does not run, and the 0 returned marks the end of the body.
    while (n < buffer.size() && pos_ < head_.size() + size_ + tail_.size()) {
      if (pos_ < head_.size()) {
        buffer[n++] = head_[pos_++];
      } else if (pos_ < head_.size() + size_) {
        // Takes the smaller of the room left in the buffer and the file data left, so the run
        // never reaches into the tail.
        const std::size_t count = std::min(buffer.size() - n, head_.size() + size_ - pos_);
        for (std::size_t i = 0; i < count; ++i) buffer[n + i] = byte_at(pos_ - head_.size() + i);
        n += count;
        pos_ += count;
      } else {
        buffer[n++] = tail_[pos_++ - head_.size() - size_];
      }
    }
    co_return n;
  }

 private:
  std::string head_;
  std::string tail_;
  std::size_t size_;
  // One offset over head, data and tail together. Subtracting the sizes before it gives the index
  // within the current section.
  std::size_t pos_ = 0;
  int reads_ = 0;
  long peak_kib_ = 0;
};

TEST_F(ReadMultipartForm, StreamsA200MiBUploadToDiskWithoutHoldingItInMemory) {
  constexpr std::size_t kSize = std::size_t{200} << 20;
  GeneratedUpload upload(kSize);
  const long before_kib = resident_kib();
  // resident_kib() gives -1 when the line is not found, and the growth would then mean nothing.
  ASSERT_GT(before_kib, 0);
  const auto error =
      run(read_multipart_form(upload, "B", std::int64_t{64} << 20, values, files));
  ASSERT_FALSE(error) << *error;
  const long growth_kib = upload.peak_kib() - before_kib;
  std::cout << "200 MiB upload: resident memory grew by " << growth_kib << " KiB at most\n";
#if !defined(__SANITIZE_ADDRESS__)
  // The bound is 8 MiB although max_memory allows 64 MiB, so a large file may not fill the budget
  // before it is written out. AddressSanitizer's own bookkeeping adds to resident memory, hence
  // the condition.
  EXPECT_LT(growth_kib, 8 * 1024);
#endif
  const FormFile* file = files.file("f");
  ASSERT_TRUE(file && file->temp_file);
  EXPECT_EQ(file->size, static_cast<std::int64_t>(kSize));
  EXPECT_EQ(fs::file_size(file->temp_file->path()), kSize);
  for (std::size_t at : {std::size_t{0}, kSize / 3, kSize - 1}) {
    char byte = 0;
    // Reading single bytes at the start, a third of the way in and the end checks the placement
    // without loading 200 MiB. pread() takes its own offset and does not move the descriptor's
    // position.
    ASSERT_EQ(::pread(file->temp_file->fd(), &byte, 1, static_cast<off_t>(at)), 1);
    EXPECT_EQ(byte, GeneratedUpload::byte_at(at)) << at;
  }
}

}  // namespace
}  // namespace larch::context
