#pragma once
// The content sender: answers with a file's content, held in memory or read
// from an open file, with "Last-Modified", conditional requests (304, 412),
// byte ranges (206, multipart/byteranges, 416) and "Accept-Ranges". A body
// of more than one piece is sent piece by piece, flushing after each, so a
// large file is never held in memory. Nothing is written for HEAD beyond
// the header fields.

#include <asio/awaitable.hpp>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "framework/context/context.h"
#include "framework/staticfiles/byte_ranges.h"
#include "framework/staticfiles/file_status.h"

namespace larch::staticfiles {

// The bytes to send: a view of memory that outlives the answer, or an open
// file that is read on demand.
class ContentBody {
 public:
  static ContentBody in_memory(std::string_view bytes);
  static ContentBody from_file(int descriptor, std::int64_t size);

  std::int64_t size() const { return size_; }
  bool in_memory() const { return descriptor_ < 0; }
  std::string_view bytes() const { return bytes_; }

  // Reads at most `buffer.size()` bytes from `offset`; fewer only at the end
  // or on a failure, which sets `error`.
  std::size_t read_at(std::int64_t offset, std::span<char> buffer, std::error_code& error) const;

 private:
  std::string_view bytes_;
  int descriptor_ = -1;
  std::int64_t size_ = 0;
};

struct ContentInfo {
  FileTime modified;
  std::string_view media_type;     // when known by the file's name; else sniffed
  std::string_view last_modified;  // its "Last-Modified" text when already made
};

// Bytes sent in one write; larger bodies go out in pieces of this size.
inline constexpr std::size_t send_piece_bytes = 64 * 1024;

// What follows the head of an answer: nothing, one range of the content (all
// of it for a whole answer), or the parts of a multipart answer.
struct BodyPlan {
  std::int64_t length = 0;  // bytes of the body; 0 when nothing follows
  ByteRange range;          // the content sent, unless there are parts
  std::vector<ByteRange> parts;
  std::vector<std::string> part_heads;  // the delimiter and fields before each part
  std::string closing;

  bool fits_one_write() const { return length <= static_cast<std::int64_t>(send_piece_bytes); }
};

// Decides the answer, writes its status and header fields, and tells which
// bytes follow. Never suspends; a final answer (304, 412, 416) is complete.
BodyPlan answer_head(context::Context& context, const ContentInfo& info, const ContentBody& body);

// Writes the planned bytes of content held in memory at once.
void write_body_now(context::Context& context, const BodyPlan& plan, const ContentBody& body);

// Sends the planned bytes, a piece at a time when they do not fit one write.
asio::awaitable<void> send_body(context::Context& context, const BodyPlan& plan,
                                const ContentBody& body);

// The whole answer: its head, then its body.
asio::awaitable<void> send_content(context::Context& context, const ContentInfo& info,
                                   const ContentBody& body);

}  // namespace larch::staticfiles
