#pragma once
// Splitting "host:port" text: "203.0.113.7:443" and "[2001:db8::1]:8443"
// split (the brackets are dropped); text without a port, an unbracketed
// host with colons, or stray brackets do not. The port is not checked.

#include <optional>
#include <string_view>

namespace larch::logs {

struct HostPort {
  std::string_view host;
  std::string_view port;
};

std::optional<HostPort> split_host_port(std::string_view text);

// "localhost", an address of 127.0.0.0/8, or ::1 (with or without brackets).
bool is_loopback_host(std::string_view host);

}  // namespace larch::logs
