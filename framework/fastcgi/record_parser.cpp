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

RecordParser::Step RecordParser::parse(std::span<const char> input) {
  Step step;
  switch (state_) {
    case State::failed:
      step.event = Event::failed;
      return step;
    case State::header: {
      const std::size_t taken = std::min(header_size - header_have_, input.size());
      std::memcpy(header_bytes_ + header_have_, input.data(), taken);
      header_have_ += taken;
      step.consumed = taken;
      if (header_have_ < header_size) return step;
      header_have_ = 0;
      if (static_cast<unsigned char>(header_bytes_[0]) != protocol_version) {
        state_ = State::failed;
        error_ = "unsupported FastCGI version";
        step.event = Event::failed;
        return step;
      }
      header_.type = static_cast<std::uint8_t>(header_bytes_[1]);
      header_.request_id = big_endian16(header_bytes_ + 2);
      header_.content_length = big_endian16(header_bytes_ + 4);
      header_.padding_length = static_cast<std::uint8_t>(header_bytes_[6]);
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
