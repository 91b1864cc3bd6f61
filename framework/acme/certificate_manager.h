#pragma once
// Automatic certificates for the host names of `Domains`: the chooser of
// the HTTPS listener's handshakes (certificate_chooser.h) and the thread
// that obtains, caches and renews the certificates.
//
// A handshake for a name in `Domains` gets the certificate in memory; when
// there is none it waits, holding no thread, while the manager's thread
// reads the cache or runs one order for the name, however many handshakes
// ask. A name outside `Domains`, or a handshake without a name, is refused.
// At start the thread only reads the cache: nothing outside is contacted
// before a handshake asks for a certificate that the cache lacks. A
// certificate is renewed in the background `renew_before` its end; a failed
// renewal keeps it in use and is tried again later.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "framework/acme/account_key.h"
#include "framework/acme/acme_client.h"
#include "framework/acme/certificate_book.h"
#include "framework/acme/certificate_cache.h"
#include "framework/acme/challenge_kind.h"
#include "framework/acme/challenge_responder.h"
#include "framework/acme/http_client.h"
#include "framework/acme/order_flow.h"
#include "framework/acme/retry_schedule.h"
#include "framework/http/certificate_chooser.h"

namespace larch::acme {

struct ManagerOptions {
  std::vector<std::string> domains;
  std::filesystem::path cache_directory;
  std::string directory_url;
  std::string ca_file;  // the authorities of the directory's TLS; empty: the system's
  // In order of preference; after a failed order the next one starts with
  // the type after the one that failed.
  std::vector<ChallengeKind> challenges{ChallengeKind::tls_alpn_01};
  std::chrono::seconds renew_before{std::chrono::days(30)};
  RetrySchedule retry;
  OrderTiming order_timing;
};

class CertificateManager final : public http::CertificateChooser {
 public:
  // `answers` is where the orders put their challenges' answers; the HTTP
  // listener answers http-01 from it. Throws std::invalid_argument for a
  // name in `domains` that is no host name.
  CertificateManager(ManagerOptions options, std::shared_ptr<ChallengeResponder> answers);
  CertificateManager(const CertificateManager&) = delete;
  CertificateManager& operator=(const CertificateManager&) = delete;
  // Stops the thread, ending an order under way.
  ~CertificateManager() override;

  std::optional<std::string> refusal(std::string_view server_name) override;
  std::string_view extra_protocol() const override;
  Choice choose(SSL* ssl, std::string_view server_name, std::string_view protocol) override;
  std::unique_ptr<Waiting> when_ready(std::string_view server_name,
                                      std::function<void()> resume) override;

 private:
  void run(std::stop_token stop);
  void load_cache();
  void obtain(const std::string& name, bool renewal, std::stop_token stop);
  AcmeClient& signed_in_client(std::stop_token stop);
  const AccountKey& account_key();
  std::vector<ChallengeKind> challenge_order(const std::string& name) const;

  ManagerOptions options_;
  std::set<std::string, std::less<>> domains_;  // lower case, without a final dot
  std::shared_ptr<ChallengeResponder> answers_;
  CertificateCache cache_;
  CertificateBook book_;
  std::mutex mutex_;  // guards queue_
  std::condition_variable_any wake_;
  std::deque<std::string> queue_;  // names whose first handshake asked for an order
  // Only the thread touches these.
  std::optional<AccountKey> account_key_;
  std::unique_ptr<HttpClient> http_;
  std::unique_ptr<AcmeClient> client_;
  std::jthread thread_;  // last: it runs over everything above
};

}  // namespace larch::acme
