#include "framework/logs/conn_output.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "framework/logs/host_port.h"
#include "framework/logs/output_config.h"

namespace larch::logs {
namespace {

struct Network {
  std::string_view name;
  int family;
  int socket_type;
};

constexpr Network networks[] = {
    {"tcp", AF_UNSPEC, SOCK_STREAM}, {"tcp4", AF_INET, SOCK_STREAM},
    {"tcp6", AF_INET6, SOCK_STREAM}, {"udp", AF_UNSPEC, SOCK_DGRAM},
    {"udp4", AF_INET, SOCK_DGRAM},   {"udp6", AF_INET6, SOCK_DGRAM},
    {"unix", AF_UNIX, SOCK_STREAM},  {"unixgram", AF_UNIX, SOCK_DGRAM},
};

const Network* find_network(std::string_view name) {
  for (const auto& network : networks) {
    if (network.name == name) return &network;
  }
  return nullptr;
}

// Bounds connect and send, so a dead peer cannot hold a logging call long.
void set_send_timeout(int fd) {
  timeval timeout{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
}

int dial_unix(const std::string& path, int type, int& error) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) {
    error = ENAMETOOLONG;
    return -1;
  }
  std::memcpy(address.sun_path, path.data(), path.size());
  const int fd = ::socket(AF_UNIX, type | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error = errno;
    return -1;
  }
  set_send_timeout(fd);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    error = errno;
    ::close(fd);
    return -1;
  }
  return fd;
}

int dial_inet(const std::string& addr, const Network& network, std::string& failure) {
  const auto host_port = split_host_port(addr);
  if (!host_port) {
    failure = "address " + addr + ": missing port";
    return -1;
  }
  const std::string host(host_port->host), port(host_port->port);
  addrinfo hints{};
  hints.ai_family = network.family;
  hints.ai_socktype = network.socket_type;
  addrinfo* found = nullptr;
  if (const int rc =
          ::getaddrinfo(host.empty() ? nullptr : host.c_str(), port.c_str(), &hints, &found);
      rc != 0) {
    failure = "lookup " + addr + ": " + ::gai_strerror(rc);
    return -1;
  }
  int fd = -1;
  int error = 0;
  for (addrinfo* at = found; at != nullptr && fd < 0; at = at->ai_next) {
    fd = ::socket(at->ai_family, at->ai_socktype | SOCK_CLOEXEC, at->ai_protocol);
    if (fd < 0) {
      error = errno;
      continue;
    }
    set_send_timeout(fd);
    if (::connect(fd, at->ai_addr, at->ai_addrlen) != 0) {
      error = errno;
      ::close(fd);
      fd = -1;
    }
  }
  ::freeaddrinfo(found);
  if (fd < 0) failure = std::strerror(error);
  return fd;
}

}  // namespace

ConnConfig ConnConfig::parse(std::string_view json) {
  ConnConfig config;
  const ConfigField fields[] = {{"net", &config.net},
                                {"addr", &config.addr},
                                {"reconnect", &config.reconnect},
                                {"reconnectOnMsg", &config.reconnectOnMsg},
                                {"level", &config.level},
                                {"formatter", &config.formatter}};
  decode_output_config(json, fields);
  check_formatter(config.formatter);
  if (!find_network(config.net)) throw ConfigError("conn: unknown net \"" + config.net + "\"");
  if (config.addr.empty()) throw ConfigError("conn: addr is empty");
  return config;
}

ConnOutput::ConnOutput(ConnConfig config)
    : Output(config.level),
      config_(std::move(config)),
      socket_type_(find_network(config_.net)->socket_type) {}

ConnOutput::~ConnOutput() { disconnect(); }

std::optional<std::string> ConnOutput::connect() {
  const Network& network = *find_network(config_.net);
  std::string failure;
  int error = 0;
  fd_.reset(network.family == AF_UNIX ? dial_unix(config_.addr, network.socket_type, error)
                                      : dial_inet(config_.addr, network, failure));
  if (fd_) return std::nullopt;
  if (failure.empty()) failure = std::strerror(error);
  return "dial " + config_.net + " " + config_.addr + ": " + failure;
}

void ConnOutput::disconnect() { fd_.reset(); }

// A stream whose peer has closed still accepts the first send; look first.
bool ConnOutput::broken() const {
  if (socket_type_ != SOCK_STREAM) return false;
  pollfd watch{fd_.get(), POLLIN | POLLRDHUP, 0};
  if (::poll(&watch, 1, 0) <= 0) return false;
  if (watch.revents & (POLLRDHUP | POLLHUP | POLLERR)) return true;
  char byte;
  const ssize_t n = ::recv(fd_.get(), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

std::optional<std::string> ConnOutput::send(std::string_view line) {
  while (!line.empty()) {
    const ssize_t n = ::send(fd_.get(), line.data(), line.size(), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return "write " + config_.net + " " + config_.addr + ": " + std::strerror(errno);
    }
    line.remove_prefix(static_cast<std::size_t>(n));
  }
  return std::nullopt;
}

std::optional<std::string> ConnOutput::write(const Record& record) {
  thread_local std::string line;
  line.assign(record.time_header);
  line += record.base_text;
  line += '\n';
  std::lock_guard lock(lock_);
  if (closed_) return "conn output to " + config_.addr + " is closed";
  if (config_.reconnectOnMsg) disconnect();
  if (fd_ && broken()) {
    disconnect();
    if (!config_.reconnect) {
      return "connection to " + config_.net + " " + config_.addr + " closed by peer";
    }
  }
  if (!fd_) {
    if (auto failure = connect()) return failure;
  }
  auto failure = send(line);
  if (failure && config_.reconnect) {
    disconnect();
    if (auto again = connect()) return again;
    failure = send(line);
  }
  if (failure || config_.reconnectOnMsg) disconnect();
  return failure;
}

void ConnOutput::close() {
  std::lock_guard lock(lock_);
  disconnect();
  closed_ = true;
}

}  // namespace larch::logs
