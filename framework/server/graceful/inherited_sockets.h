#pragma once
// What a copy started by a restart is handed, by descriptor: the channel on
// which it tells the process that started it that it serves, then the
// listening sockets, those of each listener in a row, the listeners in the
// order of the "socketorder" names.

#include <span>
#include <string>
#include <vector>

#include "framework/core/file_descriptor.h"

namespace larch::server {

inline constexpr int ready_channel_descriptor = 3;
inline constexpr int first_socket_descriptor = 4;

struct InheritedListener {
  std::string name;
  std::vector<int> sockets;
};

struct InheritedSockets {
  std::vector<InheritedListener> listeners;
  core::FileDescriptor ready_channel;  // none when the descriptor is no socket
};

// The listeners' sockets from descriptor `first` on: a listener's run is
// the listening sockets in a row that are bound to one address, and each
// run takes the next of `names`; the runs end at the first descriptor that
// is no listening socket or when the names run out. Each one taken is made
// close-on-exec, so that it goes to no later program.
std::vector<InheritedListener> read_inherited_listeners(int first,
                                                        std::span<const std::string> names);

// What this process was handed, when its command line has the flag
// "graceful"; nothing otherwise. Without "socketorder" the one listener is
// named `sole_listener`.
InheritedSockets inherited_sockets_of_process(const std::string& sole_listener);

}  // namespace larch::server
