#include "framework/http/chunked_decoder.h"

#include <algorithm>

#include "framework/core/hex_digit.h"
#include "framework/http/limits.h"

namespace larch::http {
namespace {

bool is_field_byte(unsigned char c) { return c == '\t' || (c >= 0x20 && c != 0x7F); }

// 15 hexadecimal digits keep every size within a signed 64-bit count.
constexpr std::size_t max_size_digits = 15;

}  // namespace

void ChunkedDecoder::reset() { *this = ChunkedDecoder(); }

void ChunkedDecoder::fail(std::string_view why) {
  state_ = State::failed;
  error_ = why;
}

ChunkedDecoder::Step ChunkedDecoder::decode(std::span<const char> input, std::size_t max_data) {
  Step step;
  std::size_t i = 0;
  while (i < input.size() && state_ != State::done && state_ != State::failed) {
    if (state_ == State::data) {
      const std::size_t n = static_cast<std::size_t>(
          std::min<std::uint64_t>({chunk_left_, input.size() - i, max_data}));
      step.data_offset = i;
      step.data_size = n;
      i += n;
      chunk_left_ -= n;
      if (chunk_left_ == 0) state_ = State::data_cr;
      break;
    }
    const char c = input[i++];
    switch (state_) {
      case State::size:
        if (const int digit = core::hex_value(c); digit >= 0) {
          if (++digits_ > max_size_digits) {
            fail("chunk size too large");
            break;
          }
          chunk_left_ = chunk_left_ * 16 + static_cast<unsigned>(digit);
        } else if (digits_ > 0 && (c == ' ' || c == '\t')) {
          state_ = State::size_blank;
          line_bytes_ = digits_ + 1;
        } else if (digits_ > 0 && c == ';') {
          state_ = State::extension;
          line_bytes_ = digits_ + 1;
        } else if (digits_ > 0 && c == '\r') {
          state_ = State::size_lf;
        } else {
          fail("malformed chunk size");
        }
        break;
      case State::size_blank:
        if (c == ';') {
          state_ = State::extension;
        } else if (c == '\r') {
          state_ = State::size_lf;
        } else if ((c != ' ' && c != '\t') || ++line_bytes_ > limits::max_chunk_line_bytes) {
          fail("malformed chunk size");
        }
        break;
      case State::extension:
        if (c == '\r') {
          state_ = State::size_lf;
        } else if (!is_field_byte(static_cast<unsigned char>(c))) {
          fail("malformed chunk extension");
        } else if (++line_bytes_ > limits::max_chunk_line_bytes) {
          fail("chunk line too long");
        }
        break;
      case State::size_lf:
        if (c != '\n') {
          fail("malformed chunk size line");
          break;
        }
        digits_ = 0;
        state_ = chunk_left_ == 0 ? State::trailer_start : State::data;
        break;
      case State::data_cr:
        if (c == '\r') {
          state_ = State::data_lf;
        } else {
          fail("missing CRLF after chunk data");
        }
        break;
      case State::data_lf:
        if (c == '\n') {
          state_ = State::size;
        } else {
          fail("missing CRLF after chunk data");
        }
        break;
      case State::trailer_start:
      case State::trailer_line:
        if (++trailer_bytes_ > limits::max_trailer_bytes) {
          fail("trailer too large");
        } else if (c == '\r') {
          state_ = state_ == State::trailer_start ? State::trailer_end_lf : State::trailer_lf;
        } else if (!is_field_byte(static_cast<unsigned char>(c))) {
          fail("malformed trailer");
        } else {
          state_ = State::trailer_line;
        }
        break;
      case State::trailer_lf:
        if (c == '\n') {
          state_ = State::trailer_start;
        } else {
          fail("malformed trailer");
        }
        break;
      case State::trailer_end_lf:
        if (c == '\n') {
          state_ = State::done;
        } else {
          fail("malformed trailer");
        }
        break;
      case State::data:
      case State::done:
      case State::failed:
        break;
    }
  }
  step.consumed = i;
  return step;
}

}  // namespace larch::http
