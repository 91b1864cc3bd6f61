#pragma once
// Loopback ports for tests whose peers and servers run at the same time as
// other test processes.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

namespace larch::testing {

// A TCP port of its own for the rest of this test process. The port stays
// bound, without listening and with SO_REUSEADDR, so a server can still
// listen on it while no other process, whose tests run at the same time, is
// given it by the system; until one listens, dialling it is refused.
inline std::uint16_t free_port() {
  static std::vector<int> held;
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t size = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  held.push_back(fd);
  return ntohs(address.sin_port);
}

// "127.0.0.1:port" of such a port where nothing listens: dialling it is refused.
inline std::string unused_loopback_address() { return "127.0.0.1:" + std::to_string(free_port()); }

// Whether something listens on the loopback port now.
inline bool accepts_connections(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return connected;
}

}  // namespace larch::testing
