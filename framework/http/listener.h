#pragma once
// Listening sockets. An address is "host:port": an empty host means every
// interface (IPv6 and IPv4 together for Network::tcp, IPv4 only for
// Network::tcp4), an IPv6 host is written in brackets ("[::1]:80"), a host
// name is resolved, the port may be a service name ("http") or 0 for one the
// system chooses (as for an empty address). One address opens several
// sockets on the same port (SO_REUSEPORT), one for each accepting thread.
// A Unix-domain listener, or one that takes over descriptors already open,
// has a duplicate of its first socket for each further thread.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace larch::http {

enum class Network { tcp, tcp4, unix_socket };

// "tcp", "tcp4", "unix": as error texts name the network.
std::string_view network_name(Network network);

class Listener {
 public:
  // `socket_file`, when given, is the Unix-domain socket's file, removed
  // when the listener ends.
  Listener(std::vector<int> sockets, Network network, std::string local_address,
           std::uint16_t port, std::string socket_file = {});
  Listener(Listener&& other) noexcept;
  Listener& operator=(Listener&& other) noexcept;
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;
  ~Listener();

  Network network() const { return network_; }
  // The bound address, as in error texts ("[::]:8080", "127.0.0.1:8080",
  // or the path of a Unix-domain socket).
  const std::string& local_address() const { return local_address_; }
  std::uint16_t port() const { return port_; }  // 0 for a Unix-domain socket
  bool is_unix() const { return network_ == Network::unix_socket; }
  bool is_ipv6() const { return !is_unix() && local_address_.starts_with('['); }
  // The listening descriptors, one for each accepting thread.
  std::span<const int> descriptors() const { return sockets_; }
  // Hands the sockets over; the listener no longer closes them.
  std::vector<int> release_sockets();

 private:
  void close_all();

  std::vector<int> sockets_;
  Network network_;
  std::string local_address_;
  std::uint16_t port_;
  std::string socket_file_;
};

struct ListenResult {
  std::optional<Listener> listener;  // on success
  std::string error;                 // on failure: "listen tcp :8080: bind: address already in use"
};

// Opens `sockets` listening sockets (at least 1) on the address.
ListenResult open_listener(std::string_view address, Network network, std::size_t sockets);

// Listens on a Unix-domain socket at `path`, for `sockets` accepting
// threads. A socket file left there by an earlier listener is removed
// first; a file of another kind is left alone and the listen fails with
// "bind: address already in use". The listener removes its file when it ends.
ListenResult open_unix_listener(const std::string& path, std::size_t sockets = 1);

// The address that `fd`, a listening TCP or Unix-domain stream socket, is
// bound to, as local_address() shows it; nothing for any other descriptor.
std::optional<std::string> listening_address(int fd);
// The network of such a socket: Network::tcp for TCP over IPv4 or IPv6,
// Network::unix_socket; nothing for any other descriptor.
std::optional<Network> listening_network(int fd);

// Takes over `fds`, sockets that already listen on one address (ones
// inherited from another process, or the one on standard input), for
// `sockets` accepting threads: the first is duplicated for threads beyond
// them. Each is made close-on-exec and non-blocking. `network` names the
// network in error texts and says which kind of socket `fds` must be; a
// Unix-domain socket's file stays when the listener ends. Fails, and
// leaves every descriptor open, when one is no such socket.
ListenResult adopt_listener(std::span<const int> fds, Network network, std::size_t sockets);

}  // namespace larch::http
