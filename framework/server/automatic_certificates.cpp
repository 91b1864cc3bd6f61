#include "framework/server/automatic_certificates.h"

#include "framework/acme/directory_config.h"

namespace larch::server {

bool automatic_certificates_on(const settings::ListenSettings& listen) {
  return listen.AutoTLS && (listen.EnableHTTPS || listen.EnableMutualHTTPS);
}

acme::ManagerOptions certificate_options(const settings::ListenSettings& listen) {
  acme::DirectoryConfig directory = acme::directory_from_environment();
  acme::ManagerOptions options;
  options.domains = listen.Domains;
  options.cache_directory = listen.TLSCacheDir;
  options.directory_url = std::move(directory.url);
  options.ca_file = std::move(directory.ca_file);
  options.challenges = {acme::ChallengeKind::tls_alpn_01};
  if (listen.EnableHTTP) options.challenges.push_back(acme::ChallengeKind::http_01);
  return options;
}

}  // namespace larch::server
