#pragma once
// Starting a new copy of the program that takes the listening sockets over.

#include <signal.h>
#include <sys/types.h>

#include <span>
#include <string>
#include <vector>

#include "framework/core/file_descriptor.h"

namespace larch::server {

struct HandedListener {
  std::string name;
  std::vector<int> sockets;
};

struct NewCopy {
  pid_t pid = -1;
  // Gives one byte once the copy serves; ends without one when the copy
  // ended first.
  core::FileDescriptor ready_channel;
  std::string error;  // why it could not be started
};

// Starts the executable that /proc/self/exe names (the file now at that
// path, also when the running one has been replaced there) with this
// process's arguments as restart_arguments() gives them, its environment,
// its working directory and the signal mask `mask`; the ready channel is
// its descriptor 3 and the listeners' sockets follow from descriptor 4 on,
// in order. Close-on-exec is cleared for the copy's descriptors only.
NewCopy start_new_copy(std::span<const HandedListener> listeners, const sigset_t& mask);

}  // namespace larch::server
