#pragma once
// Removes chunked transfer coding from a request body: a resumable state
// machine fed byte spans, like the head parser. Chunk extensions are passed
// over, trailer fields read and dropped. Line ends inside the framing must
// be CRLF: anything looser could be read differently by another hop.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace larch::http {

class ChunkedDecoder {
 public:
  struct Step {
    std::size_t consumed = 0;     // input bytes used, data included
    std::size_t data_offset = 0;  // where the piece of body data is in the input
    std::size_t data_size = 0;    // 0 when this step gave none
  };

  // Decodes from `input` until it gives a piece of body data (at most
  // `max_data` bytes, max_data > 0), the body ends, the input ends, or the
  // framing fails.
  Step decode(std::span<const char> input, std::size_t max_data);
  bool done() const { return state_ == State::done; }
  bool failed() const { return state_ == State::failed; }
  std::string_view error() const { return error_; }
  void reset();

 private:
  enum class State {
    size,
    size_blank,
    extension,
    size_lf,
    data,
    data_cr,
    data_lf,
    trailer_start,
    trailer_line,
    trailer_lf,
    trailer_end_lf,
    done,
    failed,
  };
  void fail(std::string_view why);

  State state_ = State::size;
  std::uint64_t chunk_left_ = 0;
  std::size_t digits_ = 0;
  std::size_t line_bytes_ = 0;
  std::size_t trailer_bytes_ = 0;
  std::string_view error_;
};

}  // namespace larch::http
