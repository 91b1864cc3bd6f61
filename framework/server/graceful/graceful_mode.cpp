#include "framework/server/graceful/graceful_mode.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>

#include "framework/core/error_reason.h"
#include "framework/server/graceful/notes.h"

namespace larch::server {
namespace {

using namespace std::chrono_literals;

// How long open connections may take to finish, from the signal on.
constexpr auto drain_limit = 60s;

std::string exit_text(int status) {
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
  return "status " + std::to_string(status);
}

// One byte: the copy serves; end of file: it ended first.
bool read_ready(int channel) {
  char byte = 0;
  ssize_t got;
  do {
    got = ::recv(channel, &byte, 1, 0);
  } while (got < 0 && errno == EINTR);
  return got == 1;
}

// A new copy that has not taken over yet.
struct Restart {
  NewCopy copy;
  http::Clock::time_point signalled;  // when SIGHUP came
};

}  // namespace

GracefulMode::GracefulMode(Handover& handover, EndSignal& end, const sigset_t& copy_mask)
    : handover_(handover), end_(end), copy_mask_(copy_mask) {
  wake_.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!wake_) throw std::runtime_error("eventfd: " + core::system_reason(errno));
  thread_ = std::thread([this] { run(); });
}

GracefulMode::~GracefulMode() {
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = ::write(wake_.get(), &one, sizeof one);
  thread_.join();
}

void GracefulMode::run() {
  std::optional<Restart> restart;
  std::optional<http::Clock::time_point> stop_by;
  while (!stop_by) {
    pollfd watched[3] = {{signals_.descriptor(), POLLIN, 0},
                         {wake_.get(), POLLIN, 0},
                         {restart ? restart->copy.ready_channel.get() : -1, POLLIN, 0}};
    if (::poll(watched, 3, -1) < 0) {
      if (errno == EINTR) continue;
      graceful_note("poll: " + core::system_reason(errno));
      return;
    }
    if (watched[1].revents != 0) return;
    if (watched[2].revents != 0) {
      const std::string pid = std::to_string(restart->copy.pid);
      if (read_ready(restart->copy.ready_channel.get())) {
        graceful_note("new process " + pid + " serves; this one stops");
        stop_by = restart->signalled + drain_limit;
      } else {
        int status = 0;
        ::waitpid(restart->copy.pid, &status, 0);
        graceful_note("new process " + pid + " ended before it took over (" + exit_text(status) +
                      "); this one serves on");
        restart.reset();
      }
    }
    while (!stop_by) {
      const std::optional<int> signal = signals_.next();
      if (!signal) break;
      const http::Clock::time_point signalled = http::Clock::now();
      if (*signal != SIGHUP) {
        graceful_note(std::string(*signal == SIGINT ? "SIGINT" : "SIGTERM") + ": stopping");
        // A copy that has not taken over yet was started to replace this
        // one: it stops as well.
        if (restart) ::kill(restart->copy.pid, SIGTERM);
        stop_by = signalled + drain_limit;
      } else if (restart) {
        graceful_note("SIGHUP: a restart is already under way");
      } else {
        graceful_note("SIGHUP: restart started");
        NewCopy copy = handover_.start_new_copy(copy_mask_);
        if (!copy.error.empty()) {
          graceful_note("restart failed: " + copy.error + "; this one serves on");
        } else {
          restart.emplace(Restart{std::move(copy), signalled});
        }
      }
    }
  }
  handover_.stop_accepting();
  graceful_note("draining " + std::to_string(handover_.open_connections()) + " connections");
  const std::size_t left = handover_.drain(*stop_by);
  graceful_note(left == 0
                    ? std::string("done")
                    : "done; " + std::to_string(left) + " connections cut off at the deadline");
  end_.put();
}

}  // namespace larch::server
