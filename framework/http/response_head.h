#pragma once
// The bytes of an answer's head, framed as its plan says (framing.h): the
// status line, the handler's fields but for those the server frames with
// itself, a Content-Type by content sniffing for a body without one, the
// framing fields, a Date unless the handler set one, and the blank line.

#include <string>
#include <string_view>

#include "framework/http/framing.h"
#include "framework/http/header.h"

namespace larch::http {

// Appends the head to `out`. `body` is what the handler has written so far.
void write_response_head(std::string& out, int status, const Header& header, std::string_view body,
                         const FramingPlan& plan, bool http11, std::string_view date);

}  // namespace larch::http
