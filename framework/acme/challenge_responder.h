#pragma once
// The answers to the challenges under way: key authorizations by token for
// http-01, validation certificates by host name for tls-alpn-01. Orders put
// them in; the HTTP listener and the handshakes read them, from any thread.

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "framework/acme/certified_key.h"
#include "framework/http/request.h"
#include "framework/http/response_writer.h"

namespace larch::acme {

inline constexpr std::string_view http01_path_prefix = "/.well-known/acme-challenge/";

class ChallengeResponder {
 public:
  void add_http01(std::string token, std::string key_authorization);
  void remove_http01(const std::string& token);
  void add_tls_alpn01(std::string name, SharedCertifiedKey certificate);
  void remove_tls_alpn01(const std::string& name);

  SharedCertifiedKey tls_alpn01(std::string_view name) const;

  // Answers a GET of "/.well-known/acme-challenge/<token>" for a token
  // under way with its key authorization; false for any other request.
  bool answer_http01(const http::Request& request, http::ResponseWriter& response) const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::string, std::less<>> http01_;
  std::map<std::string, SharedCertifiedKey, std::less<>> tls_alpn01_;
};

}  // namespace larch::acme
