#pragma once
// The objects the certificate authority answers with (RFC 8555 section
// 7.1), read from their JSON text: only the members this client uses. A
// text that is not such an object throws AcmeError.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace larch::acme {

struct Directory {
  std::string new_nonce;
  std::string new_account;
  std::string new_order;
};

// RFC 7807, as ACME uses it; either member may be empty.
struct Problem {
  std::string type;    // "urn:ietf:params:acme:error:badNonce"
  std::string detail;  // for people
};

struct Challenge {
  std::string type;  // "http-01", "tls-alpn-01", ...
  std::string url;
  std::string token;
  std::string status;
  std::optional<Problem> error;
};

struct Authorization {
  std::string status;  // "pending", "valid", "invalid", ...
  std::string identifier;
  std::vector<Challenge> challenges;
};

struct Order {
  std::string status;  // "pending", "ready", "processing", "valid", "invalid"
  std::vector<std::string> authorizations;
  std::string finalize;
  std::string certificate;  // once valid
  std::optional<Problem> error;
};

Directory read_directory(std::string_view text);
Authorization read_authorization(std::string_view text);
Challenge read_challenge(std::string_view text);
Order read_order(std::string_view text);
// Never throws: a body that is not a problem document reads as an empty one.
Problem read_problem(std::string_view text);

}  // namespace larch::acme
