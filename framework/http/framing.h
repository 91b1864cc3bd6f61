#pragma once
// How an answer is framed, decided before its head is written. A body that
// has no Content-Length from the handler gets one computed when the handler
// has returned and the whole body fits the response buffer; otherwise it is
// chunked on HTTP/1.1 and ends with the connection on HTTP/1.0. 1xx, 204
// and 304 answers carry no body; an answer to HEAD is framed as the same
// answer to GET would be, and sends no body.

#include <cstddef>
#include <cstdint>

#include "framework/http/header.h"

namespace larch::http {

enum class Framing { none, length, chunked, until_close };

// What the request and the connection say of the answer.
struct FramingContext {
  bool head_request = false;  // the request's method is HEAD
  bool http11 = true;         // HTTP/1.1 or later
  bool keep_alive = true;     // the request allows a persistent connection
  bool must_close = false;    // the server closes after this answer
};

struct FramingPlan {
  Framing framing = Framing::none;
  std::int64_t length = -1;      // for Framing::length: the body bytes to send
  bool computed_length = false;  // the length is the server's, not the handler's
  bool send_body = false;        // false for HEAD and bodiless statuses
  bool keep_alive = false;       // the connection stays open after the answer
};

// `body_size` is what the handler has written so far; `complete` says the
// handler has returned, so that is all of it.
FramingPlan plan_framing(int status, const Header& header, std::size_t body_size, bool complete,
                         const FramingContext& context);

// The body a handler-set "Content-Length" declares, or -1 (none or invalid).
std::int64_t declared_content_length(const Header& header);

// False for statuses whose answers carry no body: 1xx, 204, 304.
bool body_allowed_for_status(int status);

}  // namespace larch::http
