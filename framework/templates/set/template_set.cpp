#include "framework/templates/set/template_set.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <vector>

#include "framework/core/failure.h"
#include "framework/logs/logger.h"
#include "framework/templates/set/entry.h"
#include "framework/templates/set/view_walk.h"

namespace larch::templates {
namespace {

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

[[noreturn]] void crash(std::string message) {
  throw core::Failure(core::Value(std::move(message)));
}

// Written straight to standard output, not as a console log line.
void print_walk_failure(const TemplateError& failure) {
  std::string line = "Walk() returned " + failure.text + "\n";
  std::string_view rest = line;
  while (!rest.empty()) {
    const ssize_t n = ::write(STDOUT_FILENO, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
}

bool wanted(std::span<const std::string_view> names, std::string_view key) {
  return names.empty() || std::find(names.begin(), names.end(), key) != names.end();
}

}  // namespace

std::optional<TemplateError> TemplateSet::template_hook(std::string_view views_path) {
  struct LockOnExit {
    std::atomic<bool>& lock;
    ~LockOnExit() { lock.store(true, std::memory_order_release); }
  } lock_on_exit{view_path_lock_};
  auto failure = add_view_directory(views_path);
  if (failure && options_.dev) logs::warning(core::Value::error(failure->text));
  return failure;
}

std::optional<TemplateError> TemplateSet::add_view_directory(std::string_view directory) {
  if (view_path_locked()) {
    if (registry_.contains(directory)) return std::nullopt;
    crash("can't add view path " + std::string(directory) +
          ": no view path can be added after the server run has started");
  }
  {
    std::unique_lock lock(template_lock_);
    registry_.insert_or_assign(std::string(directory), TemplateMap{});
  }
  return build_view_directory(directory);
}

std::optional<TemplateError> TemplateSet::build_view_directory(
    std::string_view directory, std::span<const std::string_view> names) {
  const std::string path(directory);
  errno = 0;
  std::unique_ptr<DIR, DirCloser> open_directory(::opendir(path.c_str()));
  if (!open_directory) {
    if (errno == ENOENT) return std::nullopt;
    return TemplateError{"dir open err"};
  }

  auto found = registry_.find(directory);
  if (found == registry_.end()) crash("Unknown view path: " + path);
  TemplateMap& templates = found->second;

  std::vector<ViewGroup> groups;
  if (auto failure = walk_view_directory(directory, groups)) {
    print_walk_failure(*failure);
    return failure;
  }

  for (const ViewGroup& group : groups) {
    const EntrySource source{directory, group.keys, options_.delimiters, options_.functions};
    for (const std::string& key : group.keys) {
      if (!wanted(names, key)) continue;
      std::unique_lock lock(template_lock_);
      auto built = build_entry(key, source);
      if (built.failure) {
        logs::error("parse template err:", key, built.failure->text);
        return built.failure;
      }
      templates.insert_or_assign(key, std::move(built.entry));
    }
  }
  return std::nullopt;
}

std::optional<TemplateError> TemplateSet::execute_template(std::string& out, std::string_view name,
                                                           std::string_view directory,
                                                           const core::Value& data) {
  std::shared_lock lock(template_lock_, std::defer_lock);
  if (options_.dev) lock.lock();

  auto found = registry_.find(directory);
  if (found == registry_.end()) crash("Unknown view path:" + std::string(directory));
  auto entry = found->second.find(name);
  if (entry == found->second.end()) {
    crash("can't find templatefile in the path:" + std::string(directory) + "/" +
          std::string(name));
  }
  auto failure = entry->second->execute(out, name, data);
  if (failure) logs::debug("template Execute err:", failure->text);
  return failure;
}

std::optional<std::string> template_hook(TemplateSet& set, const settings::Settings& settings) {
  TemplateSetOptions options = set.options();
  options.delimiters = {settings.WebConfig.TemplateLeft, settings.WebConfig.TemplateRight};
  options.dev = settings.RunMode == "dev";
  set.configure(std::move(options));
  if (auto failure = set.template_hook(settings.WebConfig.ViewsPath)) {
    return std::move(failure->text);
  }
  return std::nullopt;
}

}  // namespace larch::templates
