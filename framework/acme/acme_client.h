#pragma once
// RFC 8555 as one account speaks it: the directory, nonces, the account,
// orders, authorizations, challenges, finalization and the certificate.
// Every request but those for the directory and for nonces is a JWS POST;
// an answer of "badNonce" is retried at once with the fresh nonce that it
// carries. A request that fails throws AcmeError with the authority's
// problem and the wait it asked for.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "framework/acme/account_key.h"
#include "framework/acme/acme_messages.h"
#include "framework/acme/http_client.h"

namespace larch::acme {

class AcmeClient {
 public:
  AcmeClient(HttpClient& http, const AccountKey& key, std::string directory_url);

  // Reads the directory, then creates the account with the terms of
  // service agreed to (an account that the key already has is found again).
  void sign_in();

  struct PlacedOrder {
    Order order;
    std::string url;
  };
  PlacedOrder new_order(std::string_view name);
  Order order(const std::string& url);
  Authorization authorization(const std::string& url);
  // Says that the challenge's answer is in place.
  Challenge respond(const std::string& challenge_url);
  Order finalize(const std::string& finalize_url, std::string_view csr_der);
  // The chain in PEM, leaf first.
  std::string certificate(const std::string& url);

  // The wait that the last answer asked for ("Retry-After"), if any.
  std::optional<std::chrono::seconds> retry_after() const { return retry_after_; }

 private:
  // `payload` is JSON text, or empty for a POST-as-GET.
  HttpAnswer post(const std::string& url, std::string_view payload);
  std::string take_nonce();
  void keep_nonce(const HttpAnswer& answer);

  HttpClient& http_;
  const AccountKey& key_;
  std::string directory_url_;
  Directory directory_;
  std::string account_url_;
  std::string nonce_;
  std::optional<std::chrono::seconds> retry_after_;
};

}  // namespace larch::acme
