#include "framework/acme/challenge_responder.h"

namespace larch::acme {

void ChallengeResponder::add_http01(std::string token, std::string key_authorization) {
  const std::lock_guard lock(mutex_);
  http01_.insert_or_assign(std::move(token), std::move(key_authorization));
}

void ChallengeResponder::remove_http01(const std::string& token) {
  const std::lock_guard lock(mutex_);
  http01_.erase(token);
}

void ChallengeResponder::add_tls_alpn01(std::string name, SharedCertifiedKey certificate) {
  const std::lock_guard lock(mutex_);
  tls_alpn01_.insert_or_assign(std::move(name), std::move(certificate));
}

void ChallengeResponder::remove_tls_alpn01(const std::string& name) {
  const std::lock_guard lock(mutex_);
  tls_alpn01_.erase(name);
}

SharedCertifiedKey ChallengeResponder::tls_alpn01(std::string_view name) const {
  const std::lock_guard lock(mutex_);
  const auto found = tls_alpn01_.find(name);
  return found == tls_alpn01_.end() ? nullptr : found->second;
}

bool ChallengeResponder::answer_http01(const http::Request& request,
                                       http::ResponseWriter& response) const {
  // Every request passes here: the path is looked at before anything is locked.
  if (request.method != "GET" || !std::string_view(request.path).starts_with(http01_path_prefix)) {
    return false;
  }
  const std::string_view token = std::string_view(request.path).substr(http01_path_prefix.size());
  std::string key_authorization;
  {
    const std::lock_guard lock(mutex_);
    const auto found = http01_.find(token);
    if (found == http01_.end()) return false;
    key_authorization = found->second;
  }
  response.header().set("Content-Type", "text/plain");
  response.write(key_authorization);
  return true;
}

}  // namespace larch::acme
