#pragma once
// The FastCGI record parser: a resumable state machine fed byte spans that
// never touches a socket. Each call reports one event and how many bytes of
// the input it used: a whole record (when all of it is in the input), or
// for a record that arrives in pieces its header, a piece of its content
// and its end (its padding skipped); "need more" (every byte given was
// used), or "failed". Content is a view into the input, valid until the
// caller reuses those bytes.

#include <cstdint>
#include <span>
#include <string_view>

#include "framework/fastcgi/protocol.h"

namespace larch::fastcgi {

struct RecordHeader {
  std::uint8_t type = 0;  // a RecordType, or a type this side does not know
  std::uint16_t request_id = 0;
  std::uint16_t content_length = 0;
  std::uint8_t padding_length = 0;
};

class RecordParser {
 public:
  enum class Event { need_more, record, header, content, end, failed };
  struct Step {
    Event event = Event::need_more;
    std::size_t consumed = 0;
    std::span<const char> content;  // Event::record and Event::content
  };

  Step parse(std::span<const char> input);

  // The record being read, from its Event::record or Event::header on.
  const RecordHeader& header() const { return header_; }
  // Why parsing failed ("unsupported FastCGI version 2").
  std::string_view error() const { return error_; }

 private:
  enum class State { header, content, padding, failed };

  // Reads the header's bytes; false when they are not FastCGI 1.0's.
  bool read_header(const char* bytes);

  State state_ = State::header;
  char header_bytes_[header_size] = {};
  std::size_t header_have_ = 0;
  std::size_t remaining_ = 0;  // of the content or the padding
  RecordHeader header_;
  std::string_view error_;
};

}  // namespace larch::fastcgi
