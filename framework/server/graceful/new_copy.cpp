#include "framework/server/graceful/new_copy.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>

#include <cerrno>
#include <filesystem>
#include <string_view>

#include "framework/core/error_reason.h"
#include "framework/core/process_arguments.h"
#include "framework/server/graceful/flags.h"
#include "framework/server/graceful/inherited_sockets.h"

extern char** environ;

namespace larch::server {
namespace {

std::string executable_path() {
  std::error_code error;
  std::string path = std::filesystem::read_symlink("/proc/self/exe", error).string();
  // The kernel marks a running file that has been replaced; the new one at
  // that path is the upgrade.
  constexpr std::string_view replaced = " (deleted)";
  if (path.ends_with(replaced)) path.erase(path.size() - replaced.size());
  return path;
}

struct SpawnSettings {
  SpawnSettings() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  SpawnSettings(const SpawnSettings&) = delete;
  SpawnSettings& operator=(const SpawnSettings&) = delete;
  ~SpawnSettings() {
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
  }

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
};

}  // namespace

NewCopy start_new_copy(std::span<const HandedListener> listeners, const sigset_t& mask) {
  NewCopy copy;
  int channel[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, channel) != 0) {
    copy.error = "socketpair: " + core::system_reason(errno);
    return copy;
  }
  core::FileDescriptor ours(channel[0]);
  core::FileDescriptor theirs(channel[1]);

  // Every descriptor to hand on is first moved above the numbers it goes
  // to, so that no move overwrites one still to come, nor meets itself
  // (which would leave close-on-exec set). These copies are close-on-exec.
  std::vector<int> handed{theirs.get()};
  std::vector<std::string> names;
  for (const HandedListener& listener : listeners) {
    handed.insert(handed.end(), listener.sockets.begin(), listener.sockets.end());
    names.push_back(listener.name);
  }
  const int above = ready_channel_descriptor + static_cast<int>(handed.size());
  std::vector<core::FileDescriptor> lifted;
  for (int fd : handed) {
    lifted.emplace_back(::fcntl(fd, F_DUPFD_CLOEXEC, above));
    if (!lifted.back()) {
      copy.error = "fcntl: " + core::system_reason(errno);
      return copy;
    }
  }

  SpawnSettings spawn;
  for (std::size_t i = 0; i < lifted.size(); ++i) {
    posix_spawn_file_actions_adddup2(&spawn.actions, lifted[i].get(),
                                     ready_channel_descriptor + static_cast<int>(i));
  }
  posix_spawnattr_setflags(&spawn.attributes, POSIX_SPAWN_SETSIGMASK);
  posix_spawnattr_setsigmask(&spawn.attributes, &mask);

  std::vector<std::string> arguments = restart_arguments(core::process_arguments(), names);
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const std::string path = executable_path();
  if (const int failed = posix_spawn(&copy.pid, path.c_str(), &spawn.actions, &spawn.attributes,
                                     argv.data(), environ);
      failed != 0) {
    copy.error = "posix_spawn " + path + ": " + core::system_reason(failed);
    copy.pid = -1;
    return copy;
  }
  copy.ready_channel = std::move(ours);
  return copy;
}

}  // namespace larch::server
