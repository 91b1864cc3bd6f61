#include "framework/acme/order_flow.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "framework/acme/acme_error.h"
#include "framework/acme/certificate_request.h"
#include "framework/acme/ec_key.h"
#include "framework/acme/validation_certificate.h"

namespace larch::acme {
namespace {

using Clock = std::chrono::steady_clock;

// What polling needs: when to give up, how long the next pause is, and the stop.
class Polling {
 public:
  Polling(const OrderTiming& timing, std::stop_token stop)
      : timing_(timing), stop_(std::move(stop)), give_up_(Clock::now() + timing.deadline) {}

  // Pauses before the next look; throws once the deadline or a stop comes.
  void pause(std::optional<std::chrono::seconds> asked, std::string_view waiting_for) {
    std::chrono::milliseconds wait = next_;
    next_ = std::min(next_ * 2, timing_.longest_poll);
    if (asked) wait = std::min<std::chrono::milliseconds>(*asked, timing_.longest_poll);
    if (Clock::now() + wait >= give_up_) {
      throw AcmeError("acme: gave up waiting for " + std::string(waiting_for));
    }
    std::mutex mutex;
    std::unique_lock lock(mutex);
    std::condition_variable_any().wait_for(lock, stop_, wait, [] { return false; });
    if (stop_.stop_requested()) throw AcmeError("acme: stopped");
  }
  void restart() { next_ = timing_.first_poll; }

 private:
  const OrderTiming& timing_;
  std::stop_token stop_;
  Clock::time_point give_up_;
  std::chrono::milliseconds next_ = timing_.first_poll;
};

// An answer served while the authority validates it.
class ServedAnswer {
 public:
  ServedAnswer(ChallengeResponder& responder, ChallengeKind kind, std::string_view name,
               const Challenge& challenge, const AccountKey& key)
      : responder_(responder), kind_(kind), name_(name), token_(challenge.token) {
    const std::string key_authorization = key.key_authorization(token_);
    if (kind == ChallengeKind::http_01) {
      responder.add_http01(token_, key_authorization);
    } else {
      responder.add_tls_alpn01(
          name_, std::make_shared<CertifiedKey>(validation_certificate(name_, key_authorization)));
    }
  }
  ServedAnswer(const ServedAnswer&) = delete;
  ServedAnswer& operator=(const ServedAnswer&) = delete;
  ~ServedAnswer() {
    if (kind_ == ChallengeKind::http_01) {
      responder_.remove_http01(token_);
    } else {
      responder_.remove_tls_alpn01(name_);
    }
  }

 private:
  ChallengeResponder& responder_;
  ChallengeKind kind_;
  std::string name_;
  std::string token_;
};

const Challenge* pick(const Authorization& authorization, std::span<const ChallengeKind> preferred,
                      ChallengeKind& kind) {
  for (const ChallengeKind candidate : preferred) {
    for (const Challenge& challenge : authorization.challenges) {
      if (challenge.type == challenge_name(candidate) && !challenge.token.empty()) {
        kind = candidate;
        return &challenge;
      }
    }
  }
  return nullptr;
}

std::string problem_text(const std::optional<Problem>& problem) {
  if (!problem) return {};
  return problem->detail.empty() ? problem->type : problem->detail;
}

void authorize(AcmeClient& client, const AccountKey& key, ChallengeResponder& responder,
               std::string_view name, const std::string& url,
               std::span<const ChallengeKind> preferred, Polling& polling) {
  Authorization authorization = client.authorization(url);
  if (authorization.status == "valid") return;
  if (authorization.status != "pending") {
    throw AcmeError("acme: the authorization for \"" + std::string(name) + "\" is " +
                    authorization.status);
  }
  ChallengeKind kind{};
  const Challenge* challenge = pick(authorization, preferred, kind);
  if (challenge == nullptr) {
    throw AcmeError("acme: the authority offers no challenge for \"" + std::string(name) +
                    "\" that this server can answer");
  }
  const std::string challenge_url = challenge->url;
  const ServedAnswer served(responder, kind, name, *challenge, key);
  client.respond(challenge_url);
  polling.restart();
  while (true) {
    polling.pause(client.retry_after(), "the authorization of \"" + std::string(name) + "\"");
    authorization = client.authorization(url);
    if (authorization.status != "pending") break;
  }
  if (authorization.status == "valid") return;
  std::string reason = authorization.status;
  for (const Challenge& tried : authorization.challenges) {
    if (tried.url == challenge_url && tried.error) reason = problem_text(tried.error);
  }
  throw AcmeError("acme: " + std::string(challenge_name(kind)) + " for \"" + std::string(name) +
                  "\" failed: " + reason);
}

// Polls the order while it is in one of the passing states.
Order await_order(AcmeClient& client, const std::string& url, Order order, Polling& polling,
                  std::initializer_list<std::string_view> passing, std::string_view what) {
  polling.restart();
  while (std::find(passing.begin(), passing.end(), order.status) != passing.end()) {
    polling.pause(client.retry_after(), what);
    order = client.order(url);
  }
  return order;
}

}  // namespace

CertifiedKey obtain_certificate(AcmeClient& client, const AccountKey& key,
                                ChallengeResponder& responder, std::string_view name,
                                std::span<const ChallengeKind> preferred,
                                const OrderTiming& timing, std::stop_token stop) {
  Polling polling(timing, std::move(stop));
  const std::string host = "\"" + std::string(name) + "\"";
  AcmeClient::PlacedOrder placed = client.new_order(name);
  for (const std::string& url : placed.order.authorizations) {
    authorize(client, key, responder, name, url, preferred, polling);
  }
  Order order = await_order(client, placed.url, client.order(placed.url), polling, {"pending"},
                            "the order for " + host);
  if (order.status != "ready") {
    throw AcmeError("acme: the order for " + host + " is " + order.status + ": " +
                    problem_text(order.error));
  }
  Key certificate_key = generate_p256_key();
  order = client.finalize(order.finalize, certificate_request(certificate_key.get(), name));
  order = await_order(client, placed.url, std::move(order), polling, {"ready", "processing"},
                      "the certificate for " + host);
  if (order.status != "valid" || order.certificate.empty()) {
    throw AcmeError("acme: the order for " + host + " ended " + order.status + ": " +
                    problem_text(order.error));
  }
  const std::string chain = client.certificate(order.certificate);
  std::string error;
  std::optional<CertifiedKey> certified =
      CertifiedKey::from_pem(private_key_pem(certificate_key.get()) + chain, error);
  if (!certified) throw AcmeError("acme: the certificate for " + host + " is unusable: " + error);
  if (!certified->covers(name)) {
    throw AcmeError("acme: the certificate issued for " + host + " does not name it");
  }
  return std::move(*certified);
}

}  // namespace larch::acme
