#include "framework/acme/certificate_manager.h"

#include <algorithm>
#include <ctime>
#include <stdexcept>

#include "framework/acme/acme_error.h"
#include "framework/acme/host_name.h"
#include "framework/acme/renewal_time.h"
#include "framework/acme/validation_certificate.h"
#include "framework/core/duration_text.h"
#include "framework/core/formatter.h"
#include "framework/logs/logger.h"

namespace larch::acme {
namespace {

using Clock = std::chrono::system_clock;

// Waits are re-checked at least this often: a wall-clock time far ahead
// does not convert to the clock that waits without overflowing.
constexpr auto longest_sleep = std::chrono::hours(24);

std::string utc_text(Clock::time_point time) {
  const std::time_t seconds = Clock::to_time_t(time);
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &parts);
  return text;
}

}  // namespace

CertificateManager::CertificateManager(ManagerOptions options,
                                       std::shared_ptr<ChallengeResponder> answers)
    : options_(std::move(options)),
      answers_(std::move(answers)),
      cache_(options_.cache_directory),
      book_(options_.retry) {
  for (const std::string& domain : options_.domains) {
    std::optional<std::string> name = normal_host_name(domain);
    if (!name) throw std::invalid_argument(core::sprintf("acme: %q is no host name", domain));
    domains_.insert(std::move(*name));
  }
  if (options_.challenges.empty()) throw std::invalid_argument("acme: no challenge type to answer");
  thread_ = std::jthread([this](std::stop_token stop) { run(std::move(stop)); });
}

CertificateManager::~CertificateManager() {
  thread_.request_stop();
  wake_.notify_all();
}

std::optional<std::string> CertificateManager::refusal(std::string_view server_name) {
  if (server_name.empty()) return "acme: the client named no host (no SNI)";
  const std::optional<std::string> name = normal_host_name(server_name);
  if (!name || !domains_.contains(*name)) {
    return core::sprintf("acme: host %q is not in Domains", server_name);
  }
  return std::nullopt;
}

std::string_view CertificateManager::extra_protocol() const { return tls_alpn_protocol; }

CertificateManager::Choice CertificateManager::choose(SSL* ssl, std::string_view server_name,
                                                      std::string_view protocol) {
  // refusal() has passed the name.
  const std::string name = normal_host_name(server_name).value_or(std::string());
  if (protocol == tls_alpn_protocol) {
    const SharedCertifiedKey answer = answers_->tls_alpn01(name);
    if (answer && answer->use_on(ssl)) return {Outcome::chosen, {}};
    return {Outcome::refused, core::sprintf("acme: no tls-alpn-01 challenge under way for %q", name)};
  }
  CertificateBook::Lookup found = book_.lookup(name, Clock::now());
  if (found.certificate) {
    if (found.certificate->use_on(ssl)) return {Outcome::chosen, {}};
    return {Outcome::refused, "acme: the certificate cannot be used"};
  }
  if (found.start_order) {
    {
      const std::lock_guard lock(mutex_);
      queue_.push_back(name);
    }
    wake_.notify_all();
  }
  if (found.pending) return {Outcome::pending, {}};
  return {Outcome::refused, std::move(found.refusal)};
}

std::unique_ptr<http::CertificateChooser::Waiting> CertificateManager::when_ready(
    std::string_view server_name, std::function<void()> resume) {
  return book_.when_ready(normal_host_name(server_name).value_or(std::string()),
                          std::move(resume));
}

void CertificateManager::run(std::stop_token stop) {
  load_cache();
  std::unique_lock lock(mutex_);
  while (!stop.stop_requested()) {
    if (!queue_.empty()) {
      const std::string name = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      obtain(name, false, stop);
      lock.lock();
      continue;
    }
    lock.unlock();
    const std::vector<std::string> due = book_.take_due_renewals(Clock::now());
    for (const std::string& name : due) obtain(name, true, stop);
    lock.lock();
    if (!due.empty()) continue;
    const Clock::time_point until =
        std::min(book_.next_renewal().value_or(Clock::time_point::max()),
                 Clock::now() + longest_sleep);
    wake_.wait_until(lock, stop, until, [this] { return !queue_.empty(); });
  }
}

void CertificateManager::load_cache() {
  const Clock::time_point now = Clock::now();
  for (const std::string& name : domains_) {
    try {
      const std::optional<std::string> text = cache_.read_certificate(name);
      if (!text) continue;
      std::string error;
      std::optional<CertifiedKey> cached = CertifiedKey::from_pem(*text, error);
      if (!cached || !cached->covers(name)) {
        logs::warning("acme: the cached certificate for %q is unusable: %s", name,
                      cached ? "it does not name the host" : error);
        continue;
      }
      // An expired one is ordered afresh by the next handshake.
      if (cached->not_after() <= now) continue;
      const auto renew_at =
          renewal_time(cached->not_before(), cached->not_after(), options_.renew_before);
      book_.installed(name, std::make_shared<const CertifiedKey>(std::move(*cached)), renew_at);
    } catch (const std::exception& failure) {
      logs::warning("acme: the cached certificate for %q is unusable: %s", name, failure.what());
    }
  }
}

const AccountKey& CertificateManager::account_key() {
  if (account_key_) return *account_key_;
  if (const std::optional<std::string> pem = cache_.read_account_key()) {
    account_key_ = AccountKey::from_pem(*pem);
    if (!account_key_) {
      throw std::runtime_error("acme: " + cache_.account_key_file().string() +
                               " holds no P-256 private key");
    }
  } else {
    AccountKey made = AccountKey::generate();
    cache_.write_account_key(made.pem());
    account_key_.emplace(std::move(made));
  }
  return *account_key_;
}

AcmeClient& CertificateManager::signed_in_client(std::stop_token stop) {
  if (client_) return *client_;
  const AccountKey& key = account_key();
  http_ = std::make_unique<HttpClient>(
      HttpClientOptions{.ca_file = options_.ca_file, .stop = std::move(stop)});
  auto client = std::make_unique<AcmeClient>(*http_, key, options_.directory_url);
  client->sign_in();
  client_ = std::move(client);
  return *client_;
}

std::vector<ChallengeKind> CertificateManager::challenge_order(const std::string& name) const {
  std::vector<ChallengeKind> order = options_.challenges;
  const std::size_t first = static_cast<std::size_t>(book_.failures(name)) % order.size();
  std::rotate(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(first), order.end());
  return order;
}

void CertificateManager::obtain(const std::string& name, bool renewal, std::stop_token stop) {
  try {
    AcmeClient& client = signed_in_client(stop);
    CertifiedKey obtained = obtain_certificate(client, *account_key_, *answers_, name,
                                               challenge_order(name), options_.order_timing, stop);
    try {
      cache_.write_certificate(name, obtained.pem());
    } catch (const std::exception& failure) {
      logs::error("acme: the certificate for %q is served but not cached: %s", name,
                  failure.what());
    }
    const Clock::time_point not_after = obtained.not_after();
    const auto renew_at = renewal_time(obtained.not_before(), not_after, options_.renew_before);
    book_.installed(name, std::make_shared<const CertifiedKey>(std::move(obtained)), renew_at);
    logs::info("acme: obtained a certificate for %q, valid until %s", name, utc_text(not_after));
  } catch (const std::exception& failure) {
    // The next attempt signs in afresh.
    client_.reset();
    http_.reset();
    const auto* refusal = dynamic_cast<const AcmeError*>(&failure);
    const std::chrono::seconds wait = book_.failed(
        name, failure.what(), Clock::now(), refusal ? refusal->retry_after() : std::nullopt);
    if (renewal) {
      logs::warning("acme: renewing the certificate for %q failed: %s; the current one stays "
                    "in use, next attempt in %s",
                    name, failure.what(), core::duration_text(wait));
    } else {
      logs::error("acme: obtaining a certificate for %q failed: %s; next attempt in %s", name,
                  failure.what(), core::duration_text(wait));
    }
  }
}

}  // namespace larch::acme
