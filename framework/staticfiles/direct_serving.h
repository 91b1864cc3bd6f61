#pragma once
// Direct serving: a file too large for the cache, read from disk for every
// request and never compressed, or a directory's listing.

#include <asio/awaitable.hpp>
#include <string>

#include "framework/context/context.h"
#include "framework/http/handler.h"
#include "framework/media/media_type_registry.h"

namespace larch::staticfiles {

// Refuses a URL path with a ".." segment (400) and sends ".../index.html"
// to "./" (301); then opens `path`: 404, 403 or 500 in plain text when that
// fails. A file's media type is the one `media_types` has for its name,
// else sniffed. `server_error_log` is the HTTP server's own error log.
asio::awaitable<void> serve_directly(context::Context& context, std::string path,
                                     const media::MediaTypeRegistry& media_types,
                                     const http::ErrorLog& server_error_log);

}  // namespace larch::staticfiles
