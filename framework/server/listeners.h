#pragma once
// The listener tasks of the server run. Each writes its lines, serves until
// serving stops, and then puts a value into the end signal; the lines a
// listener would write once the process is ending are left out.

#include <latch>
#include <memory>
#include <string>

#include "framework/acme/challenge_responder.h"
#include "framework/http/server.h"
#include "framework/server/end_signal.h"
#include "framework/server/graceful/handover.h"
#include "framework/settings/settings.h"

namespace larch::server {

// `HTTPAddr` and `HTTPPort` joined by "%s:%d", or `HTTPAddr` alone when the
// port is 0.
std::string listen_address(const settings::ListenSettings& listen);

// Where a listener task's sockets come from: opened for the server, or, in
// graceful mode, through the hand-over under the listener's name.
struct ListenerSockets {
  http::Server& server;
  std::string_view name;
  Handover* handover = nullptr;

  http::ListenResult listen(std::string_view address, http::Network network) const;
  // The task serves no more.
  void release() const;
};

// `announced` is counted down once the informational line is written.
void run_http_listener(const ListenerSockets& sockets, const settings::ListenSettings& listen,
                       const std::string& address, EndSignal& end, std::latch& announced);

// Writes its first line only after the HTTP listener's (`http_announced`).
// Serves on the same server as the HTTP listener, so both share its
// handler, its error log and its time-outs. With `AutoTLS` on, certificates
// come from a certificate manager that puts its challenges' answers into
// `challenge_answers` and lives as long as the listener serves.
void run_https_listener(const ListenerSockets& sockets, const settings::ListenSettings& listen,
                        EndSignal& end, std::latch& http_announced,
                        std::shared_ptr<acme::ChallengeResponder> challenge_answers);

}  // namespace larch::server
