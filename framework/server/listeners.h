#pragma once
// The listener tasks of the server run. Each writes its lines, serves until
// serving stops, and then puts a value into the end signal; the lines a
// listener would write once the process is ending are left out.

#include <latch>
#include <string>

#include "framework/http/server.h"
#include "framework/server/end_signal.h"
#include "framework/settings/settings.h"

namespace larch::server {

// `HTTPAddr` and `HTTPPort` joined by "%s:%d", or `HTTPAddr` alone when the
// port is 0.
std::string listen_address(const settings::ListenSettings& listen);

// `announced` is counted down once the informational line is written.
void run_http_listener(http::Server& server, const settings::ListenSettings& listen,
                       const std::string& address, EndSignal& end, std::latch& announced);

// Writes its first line only after the HTTP listener's (`http_announced`).
// Serves on the same server as the HTTP listener, so both share its
// handler, its error log and its time-outs. Automatic certificates are not
// built: with `AutoTLS` on, the task reports that as its failure.
void run_https_listener(http::Server& server, const settings::ListenSettings& listen,
                        EndSignal& end, std::latch& http_announced);

}  // namespace larch::server
