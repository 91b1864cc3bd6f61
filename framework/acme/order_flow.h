#pragma once
// One certificate for one host name, from the order to the download (RFC
// 8555 section 7.1): the order; each pending authorization answered with the
// first of the preferred challenge types that the authority offers, the
// answer served while the authority validates and withdrawn after; the
// signing request with a fresh key; the certificate. Polls honour
// "Retry-After" and end early on a stop; every step is bounded by the
// deadline. Throws AcmeError (or std::runtime_error) when the order fails.

#include <chrono>
#include <span>
#include <stop_token>
#include <string_view>

#include "framework/acme/account_key.h"
#include "framework/acme/acme_client.h"
#include "framework/acme/certified_key.h"
#include "framework/acme/challenge_kind.h"
#include "framework/acme/challenge_responder.h"

namespace larch::acme {

struct OrderTiming {
  std::chrono::milliseconds first_poll{250};  // then doubling
  std::chrono::milliseconds longest_poll{std::chrono::seconds(5)};
  std::chrono::seconds deadline{std::chrono::minutes(5)};  // for the whole order
};

CertifiedKey obtain_certificate(AcmeClient& client, const AccountKey& key,
                                ChallengeResponder& responder, std::string_view name,
                                std::span<const ChallengeKind> preferred,
                                const OrderTiming& timing, std::stop_token stop);

}  // namespace larch::acme
