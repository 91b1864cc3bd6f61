#pragma once
// The certificate cache, in `TLSCacheDir`: the account key, and one file
// per host name with the certificate's key and chain. The directory is made,
// for its owner alone, when something is first written to it; each file is
// written whole to a temporary file of its owner's alone and renamed into
// place, so that a reader, or the next start, never finds half of one.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace larch::acme {

class CertificateCache {
 public:
  explicit CertificateCache(std::filesystem::path directory) : directory_(std::move(directory)) {}

  // Nothing when there is no such file; throws std::runtime_error when one
  // cannot be read or written.
  std::optional<std::string> read_account_key() const;
  void write_account_key(std::string_view pem) const;
  std::optional<std::string> read_certificate(std::string_view name) const;
  void write_certificate(std::string_view name, std::string_view pem) const;

  std::filesystem::path certificate_file(std::string_view name) const;
  std::filesystem::path account_key_file() const;

 private:
  std::optional<std::string> read(const std::filesystem::path& file) const;
  void write(const std::filesystem::path& file, std::string_view text) const;
  void make_directory() const;

  std::filesystem::path directory_;
};

}  // namespace larch::acme
