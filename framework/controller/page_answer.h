#pragma once
// The answer of a rendered page: "Content-Type" text/html unless one is set,
// the page compressed when the context compresses and the request accepts it,
// "Content-Length", the pending output status (then cleared), and the bytes,
// in one write.

#include <string_view>

#include "framework/context/context.h"
#include "framework/media/compression_settings.h"

namespace larch::controller {

void answer_page(context::Context& context, const media::CompressionSettings& compression,
                 std::string_view page);

}  // namespace larch::controller
