#pragma once
// The request head parser: a resumable state machine that never touches a
// socket. It is fed every byte of the request read so far (from its first
// byte), answers "done" (with the head's length), "need more" or "failed"
// (with the error, parse_error.h), and resumes where the previous call stopped,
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

#include "framework/http/connection_tokens.h"
#include "framework/http/parse_error.h"
#include "framework/http/request.h"

namespace larch::http {

class RequestParser {
 public:
  enum class Status { need_more, done, failed };

  // At most limits::max_head_bytes of `data` are looked at; a head that
  // does not end within them fails with head_too_large.
  Status parse(std::span<const char> data);
  // Ready for the next head, as a new parser is.
  void reset();

  // After done:
  std::size_t head_size() const { return head_.head_size; }
  bool keep_alive() const { return head_.keep_alive; }
  bool expect_continue() const { return head_.expect_continue; }
  bool chunked() const { return head_.chunked; }
  std::int64_t content_length() const { return head_.content_length; }
  // "OPTIONS *", which the server answers itself.
  bool is_options_star() const { return head_.options_star; }
  // Fills the request from the head, with views into `data` (the bytes last
  // parsed, at the same place); body and remote_addr are left alone.
  void fill(std::span<const char> data, Request& request) const;

  // After failed:
  ParseError error() const { return head_.error; }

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
  // What is learnt of one head; reset() starts the next from a new value,
  // so that nothing of a request can leak into the next one.
  struct Head {
    State state = State::request_line;
    std::size_t line_begin = 0;  // start of the line being read
    std::size_t scanned = 0;     // bytes of that line known to hold no line end
    std::size_t head_size = 0;
    ParseError error = ParseError::none;

    Slice method, target, proto, path, query, target_host;
    bool host_from_target = false;
    int major = 1, minor = 1;
    Slice host;
    int host_count = 0;
    Slice transfer_encoding;
    int transfer_encoding_count = 0;
    std::int64_t content_length = -1;
    ConnectionTokens connection;
    bool expect_continue = false;
    bool pragma_seen = false;
    bool pragma_no_cache = false;
    bool cache_control = false;
    bool chunked = false;
    bool keep_alive = false;
    bool connect = false;
    bool options_star = false;
  };

  Status fail(ParseError error);
  Status parse_request_line(std::span<const char> data, std::size_t begin, std::size_t end);
  Status parse_field_line(std::span<const char> data, std::size_t begin, std::size_t end);
  Status finish_head(std::span<const char> data);
  Slice slice(std::span<const char> data, std::string_view part) const;

  Head head_;
  // Without Host and Transfer-Encoding. Apart from the head: its storage is
  // kept for the next one.
  std::vector<FieldSlices> fields_;
};

}  // namespace larch::http
