#include "framework/http/peer_text.h"

namespace larch::http {

std::string peer_text(const asio::ip::tcp::endpoint& peer) {
  asio::ip::address address = peer.address();
  if (address.is_v6() && address.to_v6().is_v4_mapped()) {
    address = asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
  }
  const std::string ip = address.to_string();
  const std::string port = std::to_string(peer.port());
  return address.is_v6() ? "[" + ip + "]:" + port : ip + ":" + port;
}

}  // namespace larch::http
