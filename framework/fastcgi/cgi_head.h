#pragma once
// The head of an answer as a FastCGI responder sends it, in the form of a
// CGI response: "Status: 404 Not Found", the handler's header fields, a
// sniffed Content-Type when the handler set none and there is a body, and
// the Content-Length that an HTTP answer would carry (the handler's own, or
// one computed when the handler has returned and the whole body fits the
// response buffer); then a blank line. The web server frames the body for
// its client and dates the answer: no Transfer-Encoding, Connection or Date
// is added, and the handler's Transfer-Encoding and Connection are dropped.

#include <string>
#include <string_view>

#include "framework/http/framing.h"
#include "framework/http/header.h"

namespace larch::fastcgi {

// Appends the head to `out` and returns the framing an HTTP answer would
// have; of it only the body's length (Framing::length: no more is sent) and
// whether a body is sent at all count here. `body` is what the handler has
// written so far; `complete` says the handler has returned, so `body` is
// all of it.
http::FramingPlan write_cgi_head(std::string& out, int status, const http::Header& header,
                                 std::string_view body, bool complete, bool head_request);

}  // namespace larch::fastcgi
