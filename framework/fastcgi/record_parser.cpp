#include "framework/fastcgi/record_parser.h"

#include <algorithm>
#include <cstring>

namespace larch::fastcgi {
namespace {

std::uint16_t big_endian16(const char* bytes) {
  return static_cast<std::uint16_t>((static_cast<unsigned char>(bytes[0]) << 8) |
                                    static_cast<unsigned char>(bytes[1]));
}

}  // namespace

bool RecordParser::read_header(const char* bytes) {
  if (static_cast<unsigned char>(bytes[0]) != protocol_version) {
    state_ = State::failed;
    error_ = "unsupported FastCGI version";
    return false;
  }
  header_.type = static_cast<std::uint8_t>(bytes[1]);
  header_.request_id = big_endian16(bytes + 2);
  header_.content_length = big_endian16(bytes + 4);
  header_.padding_length = static_cast<std::uint8_t>(bytes[6]);
  return true;
}

RecordParser::Step RecordParser::parse(std::span<const char> input) {
  Step step;
  switch (state_) {
    case State::failed:
      step.event = Event::failed;
      return step;
    case State::header: {
      // The common case, a whole record at hand, in one step.
      if (header_have_ == 0 && input.size() >= header_size) {
        if (!read_header(input.data())) {
          step.event = Event::failed;
          return step;
        }
        const std::size_t size =
            header_size + header_.content_length + header_.padding_length;
        if (input.size() >= size) {
          step.event = Event::record;
          step.consumed = size;
          step.content = input.subspan(header_size, header_.content_length);
          return step;
        }
        remaining_ = header_.content_length;
        state_ = State::content;
        step.event = Event::header;
        step.consumed = header_size;
        return step;
      }
      const std::size_t taken = std::min(header_size - header_have_, input.size());
      std::memcpy(header_bytes_ + header_have_, input.data(), taken);
      header_have_ += taken;
      step.consumed = taken;
      if (header_have_ < header_size) return step;
      header_have_ = 0;
      if (!read_header(header_bytes_)) {
        step.event = Event::failed;
        return step;
      }
      remaining_ = header_.content_length;
      state_ = State::content;
      step.event = Event::header;
      return step;
    }
    case State::content:
      if (remaining_ > 0) {
        if (input.empty()) return step;
        const std::size_t taken = std::min(remaining_, input.size());
        remaining_ -= taken;
        step.consumed = taken;
        step.event = Event::content;
        step.content = input.first(taken);
        return step;
      }
      state_ = State::padding;
      remaining_ = header_.padding_length;
      [[fallthrough]];
    case State::padding: {
      const std::size_t taken = std::min(remaining_, input.size());
      remaining_ -= taken;
      step.consumed = taken;
      if (remaining_ > 0) return step;
      state_ = State::header;
      step.event = Event::end;
      return step;
    }
  }
  return step;
}

}  // namespace larch::fastcgi
