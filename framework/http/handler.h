#pragma once
// The one handler of the HTTP server: a coroutine, so that it can wait for
// the request body. It runs on the connection's own task.

#include <asio/awaitable.hpp>
#include <functional>
#include <string_view>

#include "framework/http/request.h"
#include "framework/http/response_writer.h"

namespace larch::http {

using Handler = std::function<asio::awaitable<void>(ResponseWriter&, Request&)>;

// Where the server writes its own reports ("http: Accept error: ...",
// "http: panic serving ..."): one message per call.
using ErrorLog = std::function<void(std::string_view message)>;

}  // namespace larch::http
