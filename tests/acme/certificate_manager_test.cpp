// Automatic certificates end to end against a real certificate authority:
// pebble on loopback, validating against an in-process server whose HTTPS
// certificates come from the manager and whose HTTP listener answers
// http-01 before its page.

#include "framework/acme/certificate_manager.h"

#include <gtest/gtest.h>
#include <openssl/x509.h>
#include <sys/stat.h>

#include <atomic>
#include <future>
#include <thread>

#include "framework/acme/certified_key.h"
#include "framework/http/server.h"
#include "framework/http/tls_context.h"
#include "tests/http/loopback.h"
#include "tests/support/captured_output.h"
#include "tests/support/pebble.h"

namespace larch::acme {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using larch::testing::Pebble;
using larch::testing::PebbleOptions;
using larch::testing::TempDir;

constexpr const char* site_name = "larch.test";

std::string issuer_common_name(X509* certificate) {
  char name[256] = {};
  X509_NAME_get_text_by_NID(X509_get_issuer_name(certificate), NID_commonName, name, sizeof name);
  return name;
}

std::string serial_of(X509* certificate) {
  BIGNUM* number = ASN1_INTEGER_to_BN(X509_get0_serialNumber(certificate), nullptr);
  char* hex = BN_bn2hex(number);
  std::string text(hex);
  OPENSSL_free(hex);
  BN_free(number);
  return text;
}

unsigned mode_of(const fs::path& path) {
  struct stat status {};
  ::stat(path.c_str(), &status);
  return status.st_mode & 0777;
}

// HTTPS with the manager's certificates and HTTP that answers http-01
// first, on one server, as the framework runs them.
class Site {
 public:
  Site()
      : server_(
            [this](http::ResponseWriter& writer, http::Request& request) -> asio::awaitable<void> {
              if (answers->answer_http01(request, writer)) {
                ++http01_answers_;
                co_return;
              }
              writer.write("page " + request.path);
            },
            [this](std::string_view message) {
              const std::lock_guard lock(mutex_);
              errors_.emplace_back(message);
            },
            {.threads = 2}) {
    https_ = take(server_.listen("127.0.0.1:0", http::Network::tcp4));
    http_ = take(server_.listen("127.0.0.1:0", http::Network::tcp4));
    https_port_ = https_->port();
    http_port_ = http_->port();
  }
  Site(const Site&) = delete;
  Site& operator=(const Site&) = delete;
  ~Site() {
    server_.close();
    for (std::thread& thread : serving_) thread.join();
  }

  void serve(std::shared_ptr<CertificateManager> manager) {
    serving_.emplace_back([this, tls = http::make_tls_context(std::move(manager))]() mutable {
      server_.serve(std::move(*https_), std::move(tls));
    });
    serving_.emplace_back([this] { server_.serve(std::move(*http_)); });
  }

  std::uint16_t https_port() const { return https_port_; }
  std::uint16_t http_port() const { return http_port_; }
  int http01_answers() const { return http01_answers_; }
  // Waits a little for the server's side of a refusal to be reported.
  bool logged(std::string_view part) {
    for (auto until = std::chrono::steady_clock::now() + 3s; std::chrono::steady_clock::now() < until;
         std::this_thread::sleep_for(5ms)) {
      const std::lock_guard lock(mutex_);
      for (const std::string& error : errors_) {
        if (error.find(part) != std::string::npos) return true;
      }
    }
    return false;
  }
  std::string errors() {
    const std::lock_guard lock(mutex_);
    std::string all;
    for (const std::string& error : errors_) all += error + "\n";
    return all;
  }

  const std::shared_ptr<ChallengeResponder> answers = std::make_shared<ChallengeResponder>();

 private:
  static std::optional<http::Listener> take(http::ListenResult result) {
    if (!result.listener) throw std::runtime_error(result.error);
    return std::move(result.listener);
  }

  std::mutex mutex_;
  std::vector<std::string> errors_;
  std::atomic<int> http01_answers_ = 0;
  http::Server server_;
  std::optional<http::Listener> https_;
  std::optional<http::Listener> http_;
  std::uint16_t https_port_ = 0;
  std::uint16_t http_port_ = 0;
  std::vector<std::thread> serving_;
};

// What a client saw: the certificate and the answer to "GET /".
struct Visit {
  bool handshaken = false;
  std::string error;
  std::string issuer;
  std::string serial;
  std::string body;
};

Visit visit(std::uint16_t port, const std::string& name = site_name) {
  http::testing::TlsClient client(port, {.server_name = name});
  Visit seen;
  seen.handshaken = client.handshaken();
  if (!seen.handshaken) {
    seen.error = client.session().error();
    return seen;
  }
  const auto certificate = client.session().peer_certificate();
  seen.issuer = issuer_common_name(certificate.get());
  seen.serial = serial_of(certificate.get());
  if (client.send("GET / HTTP/1.1\r\nHost: larch.test\r\n\r\n")) seen.body = client.read_answer().body;
  return seen;
}

class CertificateManagerTest : public ::testing::Test {
 protected:
  ManagerOptions options_for(const Pebble& pebble) const {
    ManagerOptions options;
    options.domains = {site_name};
    options.cache_directory = cache_directory;
    options.directory_url = pebble.directory_url();
    options.ca_file = pebble.ca_file();
    return options;
  }

  const TempDir folder;
  const fs::path cache_directory = folder.path() / "cache" / "certificates";
};

TEST_F(CertificateManagerTest, HandshakesThatArriveTogetherWaitForOneTlsAlpnOrder) {
  Site site;
  const Pebble pebble({.http_port = site.http_port(), .tls_port = site.https_port()});
  site.serve(std::make_shared<CertificateManager>(options_for(pebble), site.answers));

  std::vector<std::future<Visit>> visits;
  for (int i = 0; i < 3; ++i) {
    visits.push_back(std::async(std::launch::async, [&] { return visit(site.https_port()); }));
  }
  for (auto& pending : visits) {
    const Visit seen = pending.get();
    ASSERT_TRUE(seen.handshaken) << seen.error << "\n" << site.errors() << pebble.log();
    EXPECT_TRUE(seen.issuer.starts_with("Pebble Intermediate CA")) << seen.issuer;
    EXPECT_EQ(seen.body, "page /");
  }
  EXPECT_EQ(pebble.count("Added order "), 1) << pebble.log();
  EXPECT_EQ(site.http01_answers(), 0);

  EXPECT_EQ(mode_of(cache_directory.parent_path()), 0700u);
  EXPECT_EQ(mode_of(cache_directory), 0700u);
  EXPECT_EQ(mode_of(cache_directory / "acme-account.key"), 0600u);
  EXPECT_EQ(mode_of(cache_directory / "larch.test.pem"), 0600u);
}

TEST_F(CertificateManagerTest, ObtainsACertificateWithHttp01) {
  Site site;
  const Pebble pebble({.http_port = site.http_port(), .tls_port = site.https_port()});
  ManagerOptions options = options_for(pebble);
  options.challenges = {ChallengeKind::http_01};
  site.serve(std::make_shared<CertificateManager>(options, site.answers));

  const Visit seen = visit(site.https_port());
  ASSERT_TRUE(seen.handshaken) << seen.error << "\n" << site.errors() << pebble.log();
  EXPECT_TRUE(seen.issuer.starts_with("Pebble Intermediate CA")) << seen.issuer;
  EXPECT_EQ(seen.body, "page /");
  EXPECT_GE(site.http01_answers(), 1);
}

TEST_F(CertificateManagerTest, ASecondStartServesTheCachedCertificateWithoutTheAuthority) {
  std::string serial;
  {
    Site site;
    Pebble pebble({.http_port = site.http_port(), .tls_port = site.https_port()});
    site.serve(std::make_shared<CertificateManager>(options_for(pebble), site.answers));
    const Visit first = visit(site.https_port());
    ASSERT_TRUE(first.handshaken) << first.error << "\n" << site.errors() << pebble.log();
    serial = first.serial;
  }
  // The authority is gone: only the cache can give the certificate now.
  Site site;
  ManagerOptions options;
  options.domains = {site_name};
  options.cache_directory = cache_directory;
  options.directory_url =
      "https://127.0.0.1:" + std::to_string(larch::testing::free_port()) + "/dir";
  site.serve(std::make_shared<CertificateManager>(options, site.answers));
  const Visit again = visit(site.https_port());
  ASSERT_TRUE(again.handshaken) << again.error << "\n" << site.errors();
  EXPECT_EQ(again.serial, serial);
  EXPECT_EQ(again.body, "page /");
}

TEST_F(CertificateManagerTest, RenewsAShortLivedCertificateInTheBackgroundServingTheOldOne) {
  Site site;
  const Pebble pebble(
      {.http_port = site.http_port(), .tls_port = site.https_port(), .validity_seconds = 9});
  site.serve(std::make_shared<CertificateManager>(options_for(pebble), site.answers));
  const Visit first = visit(site.https_port());
  ASSERT_TRUE(first.handshaken) << first.error << "\n" << site.errors() << pebble.log();

  // Renewed once two thirds of its nine seconds have passed.
  std::string serial = first.serial;
  for (auto until = std::chrono::steady_clock::now() + 20s;
       serial == first.serial && std::chrono::steady_clock::now() < until;) {
    std::this_thread::sleep_for(200ms);
    const Visit meanwhile = visit(site.https_port());
    ASSERT_TRUE(meanwhile.handshaken) << meanwhile.error;
    serial = meanwhile.serial;
  }
  EXPECT_NE(serial, first.serial) << pebble.log();
  EXPECT_EQ(pebble.count("Added order "), 2);
  const CertificateCache cache(cache_directory);
  std::string error;
  const auto cached = CertifiedKey::from_pem(cache.read_certificate(site_name).value(), error);
  ASSERT_TRUE(cached.has_value()) << error;
  EXPECT_EQ(cached->serial(), serial);
}

TEST_F(CertificateManagerTest, AFailedOrderRefusesUntilItsBackOffEndsAndThenTriesTheOtherChallenge) {
  Site site;
  // tls-alpn-01 is validated where nothing listens.
  const Pebble pebble({.http_port = site.http_port(), .tls_port = larch::testing::free_port()});
  ManagerOptions options = options_for(pebble);
  options.challenges = {ChallengeKind::tls_alpn_01, ChallengeKind::http_01};
  options.retry = {2s, 60s};
  larch::testing::CapturedOutput console;
  site.serve(std::make_shared<CertificateManager>(options, site.answers));

  const Visit failed = visit(site.https_port());
  EXPECT_FALSE(failed.handshaken);
  EXPECT_TRUE(site.logged(R"(acme: tls-alpn-01 for "larch.test" failed: )")) << site.errors();
  const Visit backing_off = visit(site.https_port());
  EXPECT_FALSE(backing_off.handshaken);
  EXPECT_TRUE(site.logged(R"(acme: no certificate for "larch.test": )")) << site.errors();
  EXPECT_EQ(pebble.count("Added order "), 1);

  std::this_thread::sleep_for(2100ms);
  const Visit later = visit(site.https_port());
  const std::string out = console.text();
  ASSERT_TRUE(later.handshaken) << later.error << "\n" << site.errors() << pebble.log();
  EXPECT_EQ(later.body, "page /");
  EXPECT_GE(site.http01_answers(), 1);
  EXPECT_NE(out.find(R"(acme: obtaining a certificate for "larch.test" failed: )"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("; next attempt in 2s"), std::string::npos) << out;
}

TEST_F(CertificateManagerTest, NamesOutsideDomainsAndHandshakesWithoutANameAreRefused) {
  Site site;
  ManagerOptions options;
  options.domains = {"larch.test", "WWW.Larch.Test."};
  options.cache_directory = cache_directory;
  options.directory_url =
      "https://127.0.0.1:" + std::to_string(larch::testing::free_port()) + "/dir";
  site.serve(std::make_shared<CertificateManager>(options, site.answers));
  struct Case {
    std::string name;
    std::string logged;
  };
  const Case cases[] = {
      {"other.test", R"(: acme: host "other.test" is not in Domains)"},
      {"larch.test.evil", R"(: acme: host "larch.test.evil" is not in Domains)"},
      {"", ": acme: the client named no host (no SNI)"},
  };
  for (const Case& test : cases) {
    const Visit seen = visit(site.https_port(), test.name);
    EXPECT_FALSE(seen.handshaken) << test.name;
    EXPECT_EQ(seen.error, "tlsv1 unrecognized name");
    EXPECT_TRUE(site.logged(test.logged)) << site.errors();
  }
  // A validator's protocol without a challenge under way gets nothing either.
  http::testing::TlsClient validator(site.https_port(),
                                     {.server_name = "www.larch.test", .protocols = {"acme-tls/1"}});
  EXPECT_FALSE(validator.handshaken());
  EXPECT_TRUE(site.logged(R"(acme: no tls-alpn-01 challenge under way for "www.larch.test")"))
      << site.errors();
  // Nothing was ordered, so nothing was written.
  EXPECT_FALSE(fs::exists(cache_directory));
}

TEST(CertificateManagerOptionsTest, ADomainThatIsNoHostNameStopsTheManager) {
  ManagerOptions options;
  options.domains = {"../etc"};
  EXPECT_THROW(CertificateManager(options, std::make_shared<ChallengeResponder>()),
               std::invalid_argument);
}

}  // namespace
}  // namespace larch::acme
