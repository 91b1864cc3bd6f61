#pragma once
// Graceful mode's own lines, on standard error: "graceful[<pid>]: " and the
// text, each line in one write, so that the lines of an old and a new
// process that share the stream do not mix.

#include <string_view>

namespace larch::server {

void graceful_note(std::string_view text);

}  // namespace larch::server
