#pragma once
// Which certificate authority is asked: its ACME directory, and the
// authorities that its own TLS certificate is verified against. By default
// the production directory of Let's Encrypt, verified against the system's
// authorities; the environment points elsewhere, for staging or tests.

#include <string>
#include <string_view>

namespace larch::acme {

inline constexpr std::string_view default_directory_url =
    "https://acme-v02.api.letsencrypt.org/directory";

struct DirectoryConfig {
  std::string url;
  std::string ca_file;  // empty: the system's authorities
};

// LARCH_ACME_DIRECTORY and LARCH_ACME_CA_FILE, each when set and not empty.
DirectoryConfig directory_from_environment();

}  // namespace larch::acme
