#pragma once
// The controller base's own answers: the plain-text 405 for the methods a
// page controller does not serve, and the TRACE echo. Neither is compressed.

#include "framework/context/context.h"

namespace larch::controller {

// Status 405 with the 19-byte body "Method Not Allowed\n" as plain text.
void answer_method_not_allowed(context::Context& context);

// Echoes the request line and the header fields, less those that carry
// credentials, as "message/http"; writes no status.
void answer_trace(context::Context& context);

}  // namespace larch::controller
