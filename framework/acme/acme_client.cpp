#include "framework/acme/acme_client.h"

#include <nlohmann/json.hpp>
#include <utility>

#include "framework/acme/acme_error.h"
#include "framework/acme/jws.h"
#include "framework/acme/retry_after.h"
#include "framework/core/base64.h"

namespace larch::acme {
namespace {

// A nonce refused this many times in a row ends the request.
constexpr int max_nonce_attempts = 5;

bool succeeded(const HttpAnswer& answer) { return answer.status >= 200 && answer.status < 300; }

std::string describe(const std::string& url, const HttpAnswer& answer, const Problem& problem) {
  std::string text = "acme: " + url + ": status " + std::to_string(answer.status);
  if (!problem.type.empty()) text += ", " + problem.type;
  if (!problem.detail.empty()) text += ": " + problem.detail;
  return text;
}

}  // namespace

AcmeClient::AcmeClient(HttpClient& http, const AccountKey& key, std::string directory_url)
    : http_(http), key_(key), directory_url_(std::move(directory_url)) {}

void AcmeClient::sign_in() {
  const HttpAnswer answer = http_.get(directory_url_);
  if (!succeeded(answer)) {
    throw AcmeError(describe(directory_url_, answer, read_problem(answer.body)));
  }
  directory_ = read_directory(answer.body);
  account_url_.clear();  // a new account is asked for with the key itself
  const HttpAnswer account =
      post(directory_.new_account, R"({"termsOfServiceAgreed":true})");
  account_url_ = std::string(account.field("location"));
  if (account_url_.empty()) throw AcmeError("acme: the new account has no URL");
}

AcmeClient::PlacedOrder AcmeClient::new_order(std::string_view name) {
  const nlohmann::json request = {
      {"identifiers", nlohmann::json::array({{{"type", "dns"}, {"value", name}}})}};
  const HttpAnswer answer = post(directory_.new_order, request.dump());
  PlacedOrder placed{read_order(answer.body), std::string(answer.field("location"))};
  if (placed.url.empty()) throw AcmeError("acme: the new order has no URL");
  return placed;
}

Order AcmeClient::order(const std::string& url) { return read_order(post(url, {}).body); }

Authorization AcmeClient::authorization(const std::string& url) {
  return read_authorization(post(url, {}).body);
}

Challenge AcmeClient::respond(const std::string& challenge_url) {
  return read_challenge(post(challenge_url, "{}").body);
}

Order AcmeClient::finalize(const std::string& finalize_url, std::string_view csr_der) {
  const nlohmann::json request = {{"csr", core::base64url(csr_der)}};
  return read_order(post(finalize_url, request.dump()).body);
}

std::string AcmeClient::certificate(const std::string& url) { return post(url, {}).body; }

HttpAnswer AcmeClient::post(const std::string& url, std::string_view payload) {
  for (int attempt = 1;; ++attempt) {
    const std::string nonce = take_nonce();
    HttpAnswer answer =
        http_.post(url, signed_request(key_, {url, nonce, account_url_}, payload));
    keep_nonce(answer);
    retry_after_ = acme::retry_after(answer.field("retry-after"));
    if (succeeded(answer)) return answer;
    const Problem problem = read_problem(answer.body);
    // The authority gives a fresh nonce with the refusal of a stale one.
    if (problem.type == std::string(problem_prefix) + "badNonce" &&
        attempt < max_nonce_attempts) {
      continue;
    }
    throw AcmeError(describe(url, answer, problem), problem.type, retry_after_);
  }
}

std::string AcmeClient::take_nonce() {
  if (nonce_.empty()) {
    const HttpAnswer answer = http_.head(directory_.new_nonce);
    keep_nonce(answer);
    if (nonce_.empty()) throw AcmeError("acme: " + directory_.new_nonce + ": no nonce given");
  }
  return std::exchange(nonce_, std::string());
}

void AcmeClient::keep_nonce(const HttpAnswer& answer) {
  if (const std::string_view nonce = answer.field("replay-nonce"); !nonce.empty()) {
    nonce_ = std::string(nonce);
  }
}

}  // namespace larch::acme
