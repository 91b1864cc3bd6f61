#pragma once
// A connection's peer as error texts and requests show it: "ip:port", IPv6
// in brackets, an IPv4 peer of a dual-stack socket in its IPv4 form; a
// Unix-domain peer by the path it bound, "@" when it bound none.

#include <sys/socket.h>

#include <string>

namespace larch::http {

// `peer` as accept() filled it, zeroed beforehand.
std::string peer_text(const sockaddr_storage& peer);

}  // namespace larch::http
