#pragma once
// The signals graceful mode answers, SIGHUP, SIGINT and SIGTERM, are read
// on one thread through a descriptor, never by a handler. For that they are
// blocked in every thread: the first thread blocks them before it starts
// any other, which inherits its mask.

#include <signal.h>

#include <optional>

#include "framework/core/file_descriptor.h"

namespace larch::server {

// Blocks the signals in the calling thread until restore(); never given
// back by itself, since a signal still pending at the end would then act.
class BlockedSignals {
 public:
  BlockedSignals();
  BlockedSignals(const BlockedSignals&) = delete;
  BlockedSignals& operator=(const BlockedSignals&) = delete;

  // The mask the thread had before, for a program that this one starts.
  const sigset_t& previous() const { return previous_; }
  // Gives the thread its mask back: signals pending meanwhile then act.
  void restore();

 private:
  sigset_t previous_;
  bool blocked_ = true;
};

// The signals, read one at a time; they must be blocked in every thread.
class SignalReader {
 public:
  SignalReader();

  // Readable when a signal is pending.
  int descriptor() const { return fd_.get(); }
  // The signal pending now, if any.
  std::optional<int> next();

 private:
  core::FileDescriptor fd_;
};

}  // namespace larch::server
