#include "framework/server/graceful/signals.h"

#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "framework/core/error_reason.h"

namespace larch::server {
namespace {

sigset_t answered_signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGHUP);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

}  // namespace

BlockedSignals::BlockedSignals() {
  const sigset_t set = answered_signals();
  pthread_sigmask(SIG_BLOCK, &set, &previous_);
}

void BlockedSignals::restore() {
  if (!blocked_) return;
  blocked_ = false;
  pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

SignalReader::SignalReader() {
  const sigset_t set = answered_signals();
  fd_.reset(::signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK));
  if (!fd_) throw std::runtime_error("signalfd: " + core::system_reason(errno));
}

std::optional<int> SignalReader::next() {
  signalfd_siginfo info{};
  if (::read(fd_.get(), &info, sizeof info) != static_cast<ssize_t>(sizeof info)) {
    return std::nullopt;
  }
  return static_cast<int>(info.ssi_signo);
}

}  // namespace larch::server
