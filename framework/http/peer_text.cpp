#include "framework/http/peer_text.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/un.h>

#include <cstring>

namespace larch::http {

std::string peer_text(const sockaddr_storage& peer) {
  char ip[INET6_ADDRSTRLEN] = {};
  if (peer.ss_family == AF_UNIX) {
    const auto& local = reinterpret_cast<const sockaddr_un&>(peer);
    const std::size_t size = ::strnlen(local.sun_path, sizeof local.sun_path);
    return size == 0 ? "@" : std::string(local.sun_path, size);
  }
  if (peer.ss_family == AF_INET6) {
    const auto& in6 = reinterpret_cast<const sockaddr_in6&>(peer);
    const std::string port = std::to_string(ntohs(in6.sin6_port));
    if (IN6_IS_ADDR_V4MAPPED(&in6.sin6_addr)) {
      in_addr in4{};
      std::memcpy(&in4, in6.sin6_addr.s6_addr + 12, sizeof in4);
      inet_ntop(AF_INET, &in4, ip, sizeof ip);
      return std::string(ip) + ":" + port;
    }
    inet_ntop(AF_INET6, &in6.sin6_addr, ip, sizeof ip);
    return "[" + std::string(ip) + "]:" + port;
  }
  const auto& in4 = reinterpret_cast<const sockaddr_in&>(peer);
  inet_ntop(AF_INET, &in4.sin_addr, ip, sizeof ip);
  return std::string(ip) + ":" + std::to_string(ntohs(in4.sin_port));
}

}  // namespace larch::http
