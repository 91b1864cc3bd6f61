#include "framework/server/graceful/inherited_sockets.h"

#include <fcntl.h>
#include <sys/socket.h>

#include <optional>

#include "framework/core/process_arguments.h"
#include "framework/http/listener.h"
#include "framework/server/graceful/flags.h"

namespace larch::server {

std::vector<InheritedListener> read_inherited_listeners(int first,
                                                        std::span<const std::string> names) {
  std::vector<InheritedListener> listeners;
  std::string run_address;
  for (int fd = first;; ++fd) {
    const std::optional<std::string> address = http::listening_address(fd);
    if (!address) break;
    if (listeners.empty() || *address != run_address) {
      if (listeners.size() == names.size()) break;
      listeners.push_back({names[listeners.size()], {}});
      run_address = *address;
    }
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    listeners.back().sockets.push_back(fd);
  }
  return listeners;
}

InheritedSockets inherited_sockets_of_process(const std::string& sole_listener) {
  const std::vector<std::string> arguments = core::process_arguments();
  GracefulFlags flags = read_graceful_flags(arguments);
  InheritedSockets inherited;
  if (!flags.graceful) return inherited;
  if (flags.socket_order.empty()) flags.socket_order.push_back(sole_listener);
  inherited.listeners = read_inherited_listeners(first_socket_descriptor, flags.socket_order);
  int type = 0;
  socklen_t size = sizeof type;
  if (::getsockopt(ready_channel_descriptor, SOL_SOCKET, SO_TYPE, &type, &size) == 0) {
    ::fcntl(ready_channel_descriptor, F_SETFD, FD_CLOEXEC);
    inherited.ready_channel.reset(ready_channel_descriptor);
  }
  return inherited;
}

}  // namespace larch::server
