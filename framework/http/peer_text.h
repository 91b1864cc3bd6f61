#pragma once
// A connection's peer as error texts and requests show it: "ip:port", IPv6
// in brackets, an IPv4 peer of a dual-stack socket in its IPv4 form.

#include <asio/ip/tcp.hpp>
#include <string>

namespace larch::http {

std::string peer_text(const asio::ip::tcp::endpoint& peer);

}  // namespace larch::http
