#pragma once
// The challenge types this client answers (RFC 8555 section 8.3, RFC 8737).

#include <string_view>

namespace larch::acme {

enum class ChallengeKind {
  tls_alpn_01,  // "tls-alpn-01": a validation certificate on the HTTPS listener
  http_01,      // "http-01": a key authorization on the HTTP listener
};

constexpr std::string_view challenge_name(ChallengeKind kind) {
  return kind == ChallengeKind::tls_alpn_01 ? "tls-alpn-01" : "http-01";
}

}  // namespace larch::acme
