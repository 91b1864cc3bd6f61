#pragma once
// FastCGI in place of the HTTP listeners: on standard input with
// `EnableStdIo` (accepting on it when it is a listening socket, else serving
// the one connection of standard input and output); otherwise on a TCP
// listener at the listen address when `HTTPPort` is not 0, or on a
// Unix-domain socket at the path `HTTPAddr` when it is 0. Returns when
// serving ends; when it ended with an error, after a critical line.

#include <string>

#include "framework/http/server.h"
#include "framework/settings/settings.h"

namespace larch::server {

void serve_fastcgi(http::Server& server, const settings::ListenSettings& listen,
                   const std::string& address);

}  // namespace larch::server
