#include "framework/sessions/file_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <memory>

#include "framework/core/error_reason.h"
#include "framework/core/file_descriptor.h"
#include "framework/core/hex_digit.h"
#include "framework/logs/console_output.h"
#include "framework/sessions/session_data_codec.h"
#include "framework/settings/config_parser.h"

namespace larch::sessions {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view file_magic = "larch-session 1\n";
constexpr std::string_view temporary_prefix = ".tmp-";

[[noreturn]] void fail(std::string_view what, const std::string& path, int error) {
  throw StoreError("session: " + std::string(what) + " " + path + ": " +
                   core::system_reason(error));
}

struct DirectoryCloser {
  void operator()(DIR* directory) const { ::closedir(directory); }
};

// The whole file; nullopt when it is larger than the bound or a read fails,
// which sets `error`.
std::optional<std::string> read_all(int fd, std::size_t bound, int& error) {
  std::string content;
  std::array<char, 4096> buffer;
  while (true) {
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      error = errno;
      return std::nullopt;
    }
    if (got == 0) return content;
    if (content.size() + static_cast<std::size_t>(got) > bound) return std::nullopt;
    content.append(buffer.data(), static_cast<std::size_t>(got));
  }
}

bool set_last_use(int fd, Time now) {
  const timespec at{static_cast<time_t>(now.time_since_epoch().count()), 0};
  const std::array<timespec, 2> times{at, at};
  return ::futimens(fd, times.data()) == 0;
}

Time modified_at(const struct stat& status) {
  return Time(std::chrono::seconds(status.st_mtim.tv_sec));
}

}  // namespace

FileStore::FileStore(const fs::path& directory, IdFormat format, std::chrono::seconds lifetime,
                     std::size_t fresh_capacity)
    : directory_(directory.string()),
      format_(std::move(format)),
      lifetime_(lifetime),
      fresh_(lifetime, fresh_capacity) {
  if (directory_.empty()) throw StoreError("session: the file store needs a directory");
  std::error_code error;
  if (!fs::exists(directory, error) && !error) {
    if (!fs::create_directories(directory, error) && error) {
      fail("cannot create the directory", directory_, error.value());
    }
    fs::permissions(directory, fs::perms::owner_all, error);
  }
  if (!fs::is_directory(directory, error)) {
    throw StoreError("session: " + directory_ + " is not a directory");
  }
  const std::string probe = path_of(temporary_name("probe"));
  core::FileDescriptor file(::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (file.get() < 0) fail("cannot write in the directory", directory_, errno);
  ::unlink(probe.c_str());
}

std::string FileStore::path_of(std::string_view name) const {
  std::string path;
  path.reserve(directory_.size() + 1 + name.size());
  path.append(directory_).push_back('/');
  path.append(name);
  return path;
}

std::string FileStore::temporary_name(std::string_view id) const {
  std::array<unsigned char, 8> random;
  fill_random(random);
  std::string name(temporary_prefix);
  name.append(id).push_back('-');
  core::append_lower_hex(name, random);
  return name;
}

bool FileStore::is_temporary_name(std::string_view name) const {
  if (!name.starts_with(temporary_prefix) || name.size() == temporary_prefix.size()) return false;
  for (char c : name.substr(temporary_prefix.size())) {
    if (!is_id_character(c)) return false;
  }
  return true;
}

std::string FileStore::start(std::string_view id, Time now) {
  fresh_.add_fresh(id, now);
  return std::string(id);
}

bool FileStore::read(std::string_view token, Time now, Session& into) {
  if (!format_.accepts(token)) return false;
  if (fresh_.touch(token, now)) {
    into.begin(token, nullptr);
    return true;
  }
  const std::string path = path_of(token);
  core::FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (file.get() < 0) {
    // A link is not a session file of ours: it names no session.
    if (errno == ENOENT || errno == ELOOP) return false;
    fail("open", path, errno);
  }
  struct stat status {};
  if (::fstat(file.get(), &status) != 0) fail("stat", path, errno);
  if (!S_ISREG(status.st_mode) || now - modified_at(status) >= lifetime_) return false;
  int error = 0;
  std::optional<std::string> content = read_all(file.get(), max_file_size, error);
  if (error != 0) fail("read", path, error);
  if (!content || !std::string_view(*content).starts_with(file_magic)) return false;
  std::optional<SessionData> data =
      decode_session_data(std::string_view(*content).substr(file_magic.size()));
  if (!data) return false;
  if (!set_last_use(file.get(), now)) fail("touch", path, errno);
  into.begin(token, std::make_shared<const SessionData>(std::move(*data)));
  return true;
}

std::optional<std::string> FileStore::write(const Session& session, Time now) {
  std::string content(file_magic);
  encode_session_data(session.data(), content);
  const std::string temporary = path_of(temporary_name(session.id()));
  core::FileDescriptor file(
      ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (file.get() < 0) fail("create", temporary, errno);
  if (!logs::write_all(file.get(), content) || !set_last_use(file.get(), now) ||
      file.close() != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    fail("write", temporary, error);
  }
  const std::string path = path_of(session.id());
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    fail("rename", path, error);
  }
  fresh_.erase(session.id());
  return std::nullopt;
}

void FileStore::destroy(std::string_view id) {
  if (!format_.accepts(id)) return;
  fresh_.erase(id);
  const std::string path = path_of(id);
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) fail("remove", path, errno);
}

void FileStore::collect(Time now) {
  fresh_.collect(now);
  std::unique_ptr<DIR, DirectoryCloser> directory(::opendir(directory_.c_str()));
  if (!directory) fail("open the directory", directory_, errno);
  const int fd = ::dirfd(directory.get());
  while (const dirent* entry = ::readdir(directory.get())) {
    const std::string_view name = entry->d_name;
    // Files that are not of the store's own naming are left alone.
    if (!format_.accepts(name) && !is_temporary_name(name)) continue;
    struct stat status {};
    if (::fstatat(fd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISREG(status.st_mode) && now - modified_at(status) >= lifetime_) {
      ::unlinkat(fd, entry->d_name, 0);
    }
  }
}

}  // namespace larch::sessions
