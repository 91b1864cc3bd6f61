#pragma once
// Framing of an answer and the bytes of its head. A body that has no
// Content-Length from the handler gets one computed when the handler has
// returned and the whole body fits the response buffer; otherwise it is
// chunked on HTTP/1.1 and ends with the connection on HTTP/1.0. 1xx, 204
// and 304 answers carry no body; an answer to HEAD has the fields that the
// same answer to GET would have, and no body. A body without Content-Type is
// labelled by content sniffing; every head gets a Date.

#include <cstdint>
#include <string>
#include <string_view>

#include "framework/http/header.h"

namespace larch::http {

enum class Framing { none, length, chunked, until_close };

struct AnswerContext {
  bool head_request = false;  // the request's method is HEAD
  bool http11 = true;         // HTTP/1.1 or later
  bool keep_alive = true;     // the request allows a persistent connection
  bool must_close = false;    // the server closes after this answer
  std::string_view date;      // IMF-fixdate of now
};

struct HeadPlan {
  Framing framing = Framing::none;
  std::int64_t length = -1;  // for Framing::length: the body bytes to send
  bool send_body = false;    // false for HEAD and bodiless statuses
  bool keep_alive = false;   // the connection stays open after the answer
};

// Appends the head (status line, fields, blank line) to `out`. `body` is
// what the handler has written so far; `complete` says the handler has
// returned, so `body` is all of it.
HeadPlan write_response_head(std::string& out, int status, const Header& header,
                             std::string_view body, bool complete, const AnswerContext& context);

// The body a handler-set "Content-Length" declares, or -1 (none or invalid).
std::int64_t declared_content_length(const Header& header);

// True for statuses whose answers carry no body: 1xx, 204, 304.
bool body_allowed_for_status(int status);

}  // namespace larch::http
