#include "framework/http/listener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstring>
#include <utility>

#include "framework/core/error_reason.h"
#include "framework/core/file_descriptor.h"
#include "framework/http/net_error.h"

namespace larch::http {
namespace {

struct Endpoint {
  sockaddr_storage storage{};
  socklen_t size = 0;
  bool dual_stack = false;  // IPv6 socket that takes IPv4 too

  int family() const { return storage.ss_family; }
  std::uint16_t port() const {
    if (family() == AF_UNIX) return 0;
    return ntohs(family() == AF_INET6 ? reinterpret_cast<const sockaddr_in6&>(storage).sin6_port
                                      : reinterpret_cast<const sockaddr_in&>(storage).sin_port);
  }
  void set_port(std::uint16_t port) {
    if (family() == AF_INET6) {
      reinterpret_cast<sockaddr_in6&>(storage).sin6_port = htons(port);
    } else {
      reinterpret_cast<sockaddr_in&>(storage).sin_port = htons(port);
    }
  }
};

Endpoint any_endpoint(int family) {
  Endpoint endpoint;
  if (family == AF_INET6) {
    auto& in6 = reinterpret_cast<sockaddr_in6&>(endpoint.storage);
    in6.sin6_family = AF_INET6;
    in6.sin6_addr = in6addr_any;
    endpoint.size = sizeof in6;
    endpoint.dual_stack = true;
  } else {
    auto& in4 = reinterpret_cast<sockaddr_in&>(endpoint.storage);
    in4.sin_family = AF_INET;
    in4.sin_addr.s_addr = htonl(INADDR_ANY);
    endpoint.size = sizeof in4;
  }
  return endpoint;
}

std::string ip_text(const Endpoint& endpoint) {
  char text[INET6_ADDRSTRLEN] = {};
  if (endpoint.family() == AF_INET6) {
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(endpoint.storage).sin6_addr, text,
              sizeof text);
    return std::string("[") + text + "]";
  }
  inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(endpoint.storage).sin_addr, text,
            sizeof text);
  return text;
}

// Splits "host:port"; false when the port is missing.
bool split_host_port(std::string_view address, std::string_view& host, std::string_view& port) {
  if (address.starts_with('[')) {
    const std::size_t close = address.find(']');
    if (close == std::string_view::npos || close + 1 >= address.size() ||
        address[close + 1] != ':') {
      return false;
    }
    host = address.substr(1, close - 1);
    port = address.substr(close + 2);
    return true;
  }
  const std::size_t colon = address.rfind(':');
  if (colon == std::string_view::npos) return false;
  host = address.substr(0, colon);
  if (host.find(':') != std::string_view::npos) return false;  // IPv6 without brackets
  port = address.substr(colon + 1);
  return true;
}

std::optional<std::uint16_t> resolve_port(std::string_view port) {
  if (port.empty()) return 0;
  unsigned value = 0;
  const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
  if (error == std::errc() && end == port.data() + port.size()) {
    if (value > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(value);
  }
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE;
  addrinfo* found = nullptr;
  const std::string service(port);
  if (getaddrinfo(nullptr, service.c_str(), &hints, &found) != 0 || found == nullptr) {
    return std::nullopt;
  }
  const std::uint16_t number = ntohs(
      found->ai_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(found->ai_addr)->sin6_port
                                   : reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_port);
  freeaddrinfo(found);
  return number;
}

// The host's address: IPv4 first, then IPv6 (never IPv6 for tcp4).
std::optional<Endpoint> resolve_host(const std::string& host, Network network, std::string& error) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_family = network == Network::tcp4 ? AF_INET : AF_UNSPEC;
  addrinfo* found = nullptr;
  if (const int status = getaddrinfo(host.c_str(), nullptr, &hints, &found); status != 0) {
    error = "lookup " + host + ": " + core::lower_case_reason(gai_strerror(status));
    return std::nullopt;
  }
  const addrinfo* chosen = nullptr;
  for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
    if (entry->ai_family == AF_INET) {
      chosen = entry;
      break;
    }
    if (entry->ai_family == AF_INET6 && chosen == nullptr) chosen = entry;
  }
  std::optional<Endpoint> endpoint;
  if (chosen != nullptr) {
    endpoint.emplace();
    std::memcpy(&endpoint->storage, chosen->ai_addr, chosen->ai_addrlen);
    endpoint->size = chosen->ai_addrlen;
  } else {
    error = "address " + host + ": no suitable address found";
  }
  freeaddrinfo(found);
  return endpoint;
}

// Opens, configures and binds one socket; on failure the failing call's
// name and errno.
struct BindOutcome {
  std::optional<core::FileDescriptor> socket;
  const char* call = nullptr;
  int error_number = 0;
};

BindOutcome bind_socket(const Endpoint& endpoint, bool reuse_port) {
  BindOutcome outcome;
  core::FileDescriptor socket(
      ::socket(endpoint.family(), SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (socket.get() < 0) return {std::nullopt, "socket", errno};
  const int on = 1;
  const int off = 0;
  if (setsockopt(socket.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
      (reuse_port && setsockopt(socket.get(), SOL_SOCKET, SO_REUSEPORT, &on, sizeof on) != 0) ||
      (endpoint.family() == AF_INET6 &&
       setsockopt(socket.get(), IPPROTO_IPV6, IPV6_V6ONLY, endpoint.dual_stack ? &off : &on,
                  sizeof on) != 0)) {
    return {std::nullopt, "setsockopt", errno};
  }
  if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&endpoint.storage), endpoint.size) !=
      0) {
    return {std::nullopt, "bind", errno};
  }
  outcome.socket.emplace(std::move(socket));
  return outcome;
}

// The address a TCP or Unix-domain socket is bound to; nothing for another kind.
std::optional<Endpoint> local_endpoint(int fd) {
  Endpoint endpoint;
  endpoint.size = sizeof endpoint.storage;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&endpoint.storage), &endpoint.size) != 0 ||
      (endpoint.family() != AF_INET && endpoint.family() != AF_INET6 &&
       endpoint.family() != AF_UNIX)) {
    return std::nullopt;
  }
  return endpoint;
}

// "ip:port", or a Unix-domain socket's path.
std::string address_text(const Endpoint& endpoint) {
  if (endpoint.family() == AF_UNIX) {
    const auto& address = reinterpret_cast<const sockaddr_un&>(endpoint.storage);
    const std::size_t room = endpoint.size - offsetof(sockaddr_un, sun_path);
    return std::string(address.sun_path, ::strnlen(address.sun_path, room));
  }
  return ip_text(endpoint) + ":" + std::to_string(endpoint.port());
}

// The descriptors and duplicates of the first, `count` in all (at least
// those given); on failure the duplicates made so far are closed and errno
// is left as the system set it.
std::optional<std::vector<int>> with_duplicates(std::span<const int> fds, std::size_t count) {
  std::vector<int> taken(fds.begin(), fds.end());
  while (taken.size() < count) {
    const int copy = ::fcntl(fds.front(), F_DUPFD_CLOEXEC, 0);
    if (copy < 0) {
      const int error_number = errno;
      for (std::size_t i = fds.size(); i < taken.size(); ++i) ::close(taken[i]);
      errno = error_number;
      return std::nullopt;
    }
    taken.push_back(copy);
  }
  return taken;
}

bool is_socket_file(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 && S_ISSOCK(status.st_mode);
}

}  // namespace

std::string_view network_name(Network network) {
  switch (network) {
    case Network::tcp4:
      return "tcp4";
    case Network::unix_socket:
      return "unix";
    case Network::tcp:
      break;
  }
  return "tcp";
}

Listener::Listener(std::vector<int> sockets, Network network, std::string local_address,
                   std::uint16_t port, std::string socket_file)
    : sockets_(std::move(sockets)),
      network_(network),
      local_address_(std::move(local_address)),
      port_(port),
      socket_file_(std::move(socket_file)) {}

Listener::Listener(Listener&& other) noexcept
    : sockets_(std::exchange(other.sockets_, {})),
      network_(other.network_),
      local_address_(std::move(other.local_address_)),
      port_(other.port_),
      socket_file_(std::exchange(other.socket_file_, {})) {}

Listener& Listener::operator=(Listener&& other) noexcept {
  if (this != &other) {
    close_all();
    sockets_ = std::exchange(other.sockets_, {});
    network_ = other.network_;
    local_address_ = std::move(other.local_address_);
    port_ = other.port_;
    socket_file_ = std::exchange(other.socket_file_, {});
  }
  return *this;
}

Listener::~Listener() { close_all(); }

void Listener::close_all() {
  for (int fd : sockets_) ::close(fd);
  sockets_.clear();
  if (!socket_file_.empty()) ::unlink(socket_file_.c_str());
  socket_file_.clear();
}

std::vector<int> Listener::release_sockets() { return std::exchange(sockets_, {}); }

ListenResult open_listener(std::string_view address, Network network, std::size_t sockets) {
  const std::string_view net = network_name(network);
  ListenResult result;
  std::string_view host, port_text;
  // An empty address is every interface on a port the system chooses.
  if (!address.empty() && !split_host_port(address, host, port_text)) {
    result.error = "listen " + std::string(net) + " " + std::string(address) + ": address " +
                   std::string(address) + ": missing port in address";
    return result;
  }
  const std::optional<std::uint16_t> port = resolve_port(port_text);
  if (!port) {
    result.error = "listen " + std::string(net) + " " + std::string(address) + ": address " +
                   std::string(address) + ": unknown port";
    return result;
  }

  Endpoint endpoint;
  std::string shown;  // the address as error texts show it
  if (host.empty()) {
    endpoint = any_endpoint(network == Network::tcp4 ? AF_INET : AF_INET6);
    if (network == Network::tcp) {
      // Without IPv6 in the system, every interface is every IPv4 one.
      core::FileDescriptor probe(::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0));
      if (probe.get() < 0 && errno == EAFNOSUPPORT) endpoint = any_endpoint(AF_INET);
    }
  } else {
    std::string lookup_error;
    auto resolved = resolve_host(std::string(host), network, lookup_error);
    if (!resolved) {
      result.error =
          "listen " + std::string(net) + " " + std::string(address) + ": " + lookup_error;
      return result;
    }
    endpoint = *resolved;
    shown = ip_text(endpoint);
  }
  endpoint.set_port(*port);
  const auto with_port = [](const std::string& ip, std::uint16_t number) {
    return ip + ":" + std::to_string(number);
  };
  const std::string requested = with_port(shown, *port);
  const auto failure = [&](const char* call, int error_number) {
    ListenResult failed;
    failed.error = operation_error("listen", net, requested, call, error_number);
    return failed;
  };

  // Sockets that share a port must all ask for it; a probe bound without
  // SO_REUSEPORT finds a port that someone else holds.
  if (*port != 0) {
    BindOutcome probe = bind_socket(endpoint, false);
    if (!probe.socket) return failure(probe.call, probe.error_number);
  }
  std::vector<core::FileDescriptor> opened;
  std::uint16_t bound_port = *port;
  for (std::size_t i = 0; i < std::max<std::size_t>(sockets, 1); ++i) {
    BindOutcome outcome = bind_socket(endpoint, true);
    if (!outcome.socket) return failure(outcome.call, outcome.error_number);
    if (::listen(outcome.socket->get(), SOMAXCONN) != 0) return failure("listen", errno);
    if (bound_port == 0) {
      bound_port = local_endpoint(outcome.socket->get()).value_or(endpoint).port();
      endpoint.set_port(bound_port);
    }
    opened.push_back(std::move(*outcome.socket));
  }
  std::vector<int> fds;
  for (core::FileDescriptor& socket : opened) fds.push_back(socket.release());
  const std::string local_ip = host.empty() ? ip_text(endpoint) : shown;
  result.listener.emplace(std::move(fds), network, with_port(local_ip, bound_port), bound_port);
  return result;
}

std::optional<std::string> listening_address(int fd) {
  int listening = 0;
  int type = 0;
  socklen_t size = sizeof listening;
  if (::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) != 0 || listening == 0) {
    return std::nullopt;
  }
  size = sizeof type;
  if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) != 0 || type != SOCK_STREAM) {
    return std::nullopt;
  }
  const std::optional<Endpoint> local = local_endpoint(fd);
  if (!local) return std::nullopt;
  return address_text(*local);
}

std::optional<Network> listening_network(int fd) {
  if (!listening_address(fd)) return std::nullopt;
  return local_endpoint(fd)->family() == AF_UNIX ? Network::unix_socket : Network::tcp;
}

ListenResult adopt_listener(std::span<const int> fds, Network network, std::size_t sockets) {
  const std::string net(network_name(network));
  const bool unix_socket = network == Network::unix_socket;
  ListenResult result;
  std::string address;
  for (int fd : fds) {
    const std::optional<std::string> bound = listening_address(fd);
    const bool kind = bound && (listening_network(fd) == Network::unix_socket) == unix_socket;
    if (!kind || (!address.empty() && *bound != address)) {
      result.error = "listen " + net + " fd " + std::to_string(fd) + ": " +
                     (kind ? "not on the address " + address
                           : unix_socket ? "not a listening Unix-domain socket"
                                         : "not a listening TCP socket");
      return result;
    }
    address = *bound;
  }
  if (fds.empty()) {
    result.error = "listen " + net + ": no descriptor to take over";
    return result;
  }
  std::optional<std::vector<int>> taken = with_duplicates(fds, sockets);
  if (!taken) {
    result.error = operation_error("listen", net, address, "dup", errno);
    return result;
  }
  for (int fd : fds) {
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  }
  const std::uint16_t port = local_endpoint(fds.front())->port();
  result.listener.emplace(std::move(*taken), network, std::move(address), port);
  return result;
}

ListenResult open_unix_listener(const std::string& path, std::size_t sockets) {
  const auto failure = [&](const char* call, int error_number) {
    ListenResult failed;
    failed.error =
        operation_error("listen", network_name(Network::unix_socket), path, call, error_number);
    return failed;
  };
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof address.sun_path) return failure("bind", EINVAL);
  path.copy(address.sun_path, path.size());
  // A socket file outlives the process that listened on it; any other file
  // is someone's data.
  if (is_socket_file(path)) ::unlink(path.c_str());
  core::FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (socket.get() < 0) return failure("socket", errno);
  if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    return failure("bind", errno);
  }
  std::optional<std::vector<int>> fds;
  if (::listen(socket.get(), SOMAXCONN) == 0) {
    const int fd = socket.get();
    fds = with_duplicates({&fd, 1}, std::max<std::size_t>(sockets, 1));
  }
  if (!fds) {
    const int error_number = errno;
    ::unlink(path.c_str());
    return failure("listen", error_number);
  }
  socket.release();
  ListenResult result;
  result.listener.emplace(std::move(*fds), Network::unix_socket, path, 0, path);
  return result;
}

}  // namespace larch::http
