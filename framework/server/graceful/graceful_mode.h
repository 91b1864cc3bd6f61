#pragma once
// Graceful mode's thread: it reads the signals and acts on them. SIGHUP
// starts a new copy of the process, hands it the listening sockets and,
// once the copy serves, drains this process; a copy that ends before that
// leaves this one serving. SIGINT and SIGTERM drain it at once. Draining
// stops accepting, lets the connections finish their answers for at most
// 60 seconds after the signal and then fills the end signal.

#include <signal.h>

#include <thread>

#include "framework/core/file_descriptor.h"
#include "framework/server/end_signal.h"
#include "framework/server/graceful/handover.h"
#include "framework/server/graceful/signals.h"

namespace larch::server {

class GracefulMode {
 public:
  // The signals must be blocked in every thread; `copy_mask` is the signal
  // mask of a new copy.
  GracefulMode(Handover& handover, EndSignal& end, const sigset_t& copy_mask);
  GracefulMode(const GracefulMode&) = delete;
  GracefulMode& operator=(const GracefulMode&) = delete;
  // Ends the thread, also in the middle of a restart.
  ~GracefulMode();

 private:
  void run();

  Handover& handover_;
  EndSignal& end_;
  sigset_t copy_mask_;
  SignalReader signals_;
  core::FileDescriptor wake_;  // readable once the thread is to end
  std::thread thread_;
};

}  // namespace larch::server
