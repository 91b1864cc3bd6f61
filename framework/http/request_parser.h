#pragma once
// The request head parser: a resumable state machine that never touches a
// socket. It is fed every byte of the request read so far (from its first
// byte), answers "done" (with the head's length), "need more" or "failed"
// (with the status to answer), and resumes where the previous call stopped,
// so a head that arrives in pieces is scanned once. It keeps offsets, not
// pointers, so the bytes may move between calls (a growing buffer).
//
// Framing that could be read two ways is refused, never guessed: both
// Content-Length and Transfer-Encoding, bad or conflicting Content-Length,
// a transfer coding other than "chunked", a bare CR, obs-fold, a missing
// Host on HTTP/1.1.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "framework/http/request.h"

namespace larch::http {

// Why a head was refused: the status to answer and a short reason that
// follows the status text in the answer's body ("" for none).
struct ParseError {
  int status = 0;
  std::string_view reason;
};

class RequestParser {
 public:
  enum class Status { need_more, done, failed };

  // At most limits::max_head_bytes of `data` are looked at; a head that
  // does not end within them fails with 431.
  Status parse(std::span<const char> data);
  void reset();

  // After done:
  std::size_t head_size() const { return head_size_; }
  bool keep_alive() const { return keep_alive_; }
  bool expect_continue() const { return expect_continue_; }
  bool chunked() const { return chunked_; }
  std::int64_t content_length() const { return content_length_; }
  // "OPTIONS *", which the server answers itself.
  bool is_options_star() const { return options_star_; }
  // Fills the request from the head, with views into `data` (the bytes last
  // parsed, at the same place); body and remote_addr are left alone.
  void fill(std::span<const char> data, Request& request) const;

  // After failed:
  const ParseError& error() const { return error_; }

 private:
  struct Slice {
    std::uint32_t begin = 0;
    std::uint32_t size = 0;
    std::string_view in(std::span<const char> data) const { return {data.data() + begin, size}; }
  };
  struct FieldSlices {
    Slice name;
    Slice value;
  };
  enum class State { request_line, fields, done, failed };

  Status fail(int status, std::string_view reason);
  Status parse_request_line(std::span<const char> data, std::size_t begin, std::size_t end);
  Status parse_field_line(std::span<const char> data, std::size_t begin, std::size_t end);
  Status finish_head(std::span<const char> data);
  Slice slice(std::span<const char> data, std::string_view part) const;

  State state_ = State::request_line;
  std::size_t line_begin_ = 0;  // start of the line being read
  std::size_t scanned_ = 0;     // bytes of that line known to hold no line end
  std::size_t head_size_ = 0;
  ParseError error_;

  Slice method_, target_, proto_, path_, query_, target_host_;
  bool host_from_target_ = false;
  int major_ = 1, minor_ = 1;
  std::vector<FieldSlices> fields_;  // without Host and Transfer-Encoding
  Slice host_;
  int host_count_ = 0;
  Slice transfer_encoding_;
  int transfer_encoding_count_ = 0;
  std::int64_t content_length_ = -1;
  bool connection_close_ = false;
  bool connection_keep_alive_ = false;
  bool expect_continue_ = false;
  bool pragma_seen_ = false;
  bool pragma_no_cache_ = false;
  bool cache_control_ = false;
  bool chunked_ = false;
  bool keep_alive_ = false;
  bool connect_ = false;
  bool options_star_ = false;
};

}  // namespace larch::http
