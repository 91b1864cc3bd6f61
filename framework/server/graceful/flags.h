#pragma once
// The command-line flags of graceful mode: "graceful" marks a copy that a
// restart started, and "socketorder" names the listeners whose sockets it
// was handed, in descriptor order, when there is more than one. They are
// written "-graceful" and "-socketorder=http,admin", with one dash or two;
// the value of "socketorder" may also be the next argument. Every other
// argument is left alone.

#include <span>
#include <string>
#include <vector>

namespace larch::server {

struct GracefulFlags {
  bool graceful = false;
  std::vector<std::string> socket_order;
};

// Reads the flags from `arguments`, argument 0 first.
GracefulFlags read_graceful_flags(std::span<const std::string> arguments);

// The arguments of a new copy: `arguments` (argument 0 first) without the
// flags above, then "-graceful" and, for more than one listener,
// "-socketorder=" with the listeners' names joined by commas.
std::vector<std::string> restart_arguments(std::span<const std::string> arguments,
                                           std::span<const std::string> listener_names);

}  // namespace larch::server
