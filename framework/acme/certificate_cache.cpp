#include "framework/acme/certificate_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "framework/core/error_reason.h"
#include "framework/core/file_descriptor.h"

namespace larch::acme {
namespace {

namespace fs = std::filesystem;

[[noreturn]] void fail(const char* what, const fs::path& path, int error) {
  throw std::runtime_error(std::string("acme: cannot ") + what + " " + path.string() + ": " +
                           core::system_reason(error));
}

}  // namespace

fs::path CertificateCache::account_key_file() const { return directory_ / "acme-account.key"; }

fs::path CertificateCache::certificate_file(std::string_view name) const {
  // Names are checked host names; this keeps any other text out of the path.
  if (name.empty() || name.front() == '.' || name.find('/') != std::string_view::npos) {
    throw std::invalid_argument("acme: no cache file for the name \"" + std::string(name) + "\"");
  }
  return directory_ / (std::string(name) + ".pem");
}

std::optional<std::string> CertificateCache::read_account_key() const {
  return read(account_key_file());
}

void CertificateCache::write_account_key(std::string_view pem) const {
  write(account_key_file(), pem);
}

std::optional<std::string> CertificateCache::read_certificate(std::string_view name) const {
  return read(certificate_file(name));
}

void CertificateCache::write_certificate(std::string_view name, std::string_view pem) const {
  write(certificate_file(name), pem);
}

std::optional<std::string> CertificateCache::read(const fs::path& file) const {
  const core::FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno == ENOENT) return std::nullopt;
    fail("read", file, errno);
  }
  std::string text;
  char buffer[8192];
  while (true) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fail("read", file, errno);
    if (n == 0) return text;
    text.append(buffer, static_cast<std::size_t>(n));
  }
}

void CertificateCache::make_directory() const {
  // Each missing folder on the way is made for the owner alone; existing ones are left as they are.
  fs::path path;
  for (const fs::path& part : directory_) {
    path /= part;
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) fail("make", path, errno);
  }
}

void CertificateCache::write(const fs::path& file, std::string_view text) const {
  make_directory();
  std::string temporary = file.string() + ".XXXXXX";
  core::FileDescriptor fd(::mkostemp(temporary.data(), O_CLOEXEC));
  if (fd.get() < 0) fail("write", file, errno);
  const auto abandon = [&](int error) {
    ::unlink(temporary.c_str());
    fail("write", file, error);
  };
  if (::fchmod(fd.get(), 0600) != 0) abandon(errno);
  for (std::string_view rest = text; !rest.empty();) {
    const ssize_t n = ::write(fd.get(), rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) abandon(errno);
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  // On disk before the name points at it: a crash leaves the old file or the new one.
  if (::fsync(fd.get()) != 0) abandon(errno);
  if (fd.close() != 0) abandon(errno);
  if (::rename(temporary.c_str(), file.c_str()) != 0) abandon(errno);
}

}  // namespace larch::acme
