#include "framework/server/automatic_certificates.h"

#include <gtest/gtest.h>
#include <openssl/x509.h>

#include <latch>
#include <thread>

#include "framework/controller/page.h"
#include "framework/server/application.h"
#include "framework/server/end_signal.h"
#include "framework/server/listeners.h"
#include "framework/server/road_hooks.h"
#include "tests/http/loopback.h"
#include "tests/settings/fixture.h"
#include "tests/support/captured_output.h"
#include "tests/support/pebble.h"

namespace larch::server {
namespace {

using namespace std::chrono_literals;
using larch::settings::testing::ScopedEnv;
using larch::testing::free_port;

TEST(AutomaticCertificatesTest, AreOnForAnHttpsListenerWithAutoTls) {
  struct Case {
    bool auto_tls, https, mutual, on;
  };
  const Case cases[] = {
      {true, true, false, true},   {true, false, true, true},   {true, false, false, false},
      {false, true, false, false}, {false, false, true, false},
  };
  for (const Case& test : cases) {
    settings::ListenSettings listen = settings::build_defaults().Listen;
    listen.AutoTLS = test.auto_tls;
    listen.EnableHTTPS = test.https;
    listen.EnableMutualHTTPS = test.mutual;
    EXPECT_EQ(automatic_certificates_on(listen), test.on)
        << test.auto_tls << test.https << test.mutual;
  }
}

TEST(AutomaticCertificatesTest, TakeTheNamesAndTheCacheFromTheSettingsAndHttp01WithHttp) {
  const ScopedEnv directory("LARCH_ACME_DIRECTORY", "https://ca.example/dir");
  const ScopedEnv ca_file("LARCH_ACME_CA_FILE", "/etc/ca.pem");
  settings::ListenSettings listen = settings::build_defaults().Listen;
  listen.Domains = {"a.example", "b.example"};
  listen.TLSCacheDir = "/var/cache/larch";
  const acme::ManagerOptions with_http = certificate_options(listen);
  EXPECT_EQ(with_http.domains, listen.Domains);
  EXPECT_EQ(with_http.cache_directory, "/var/cache/larch");
  EXPECT_EQ(with_http.directory_url, "https://ca.example/dir");
  EXPECT_EQ(with_http.ca_file, "/etc/ca.pem");
  EXPECT_EQ(with_http.challenges,
            (std::vector<acme::ChallengeKind>{acme::ChallengeKind::tls_alpn_01,
                                              acme::ChallengeKind::http_01}));
  EXPECT_EQ(with_http.renew_before, std::chrono::days(30));
  listen.EnableHTTP = false;
  EXPECT_EQ(certificate_options(listen).challenges,
            std::vector<acme::ChallengeKind>{acme::ChallengeKind::tls_alpn_01});
}

class HelloPage : public controller::Page<HelloPage> {
 public:
  void Get() override { context().write_body("hello from the road"); }
};

// The server run's listeners over an application with automatic
// certificates, against pebble.
TEST(AutomaticCertificatesServingTest, BothListenersServeTheRoadWithTheAuthoritysCertificate) {
  const larch::testing::TempDir folder;
  settings::Settings settings = settings::build_defaults();
  settings::ListenSettings& listen = settings.Listen;
  listen.AutoTLS = true;
  listen.EnableHTTPS = true;
  listen.HTTPAddr = "127.0.0.1";
  listen.HTTPPort = free_port();
  listen.HTTPSAddr = "127.0.0.1";
  listen.HTTPSPort = free_port();
  listen.Domains = {"larch.test"};
  listen.TLSCacheDir = (folder.path() / "certificates").string();
  const larch::testing::Pebble pebble({.http_port = static_cast<std::uint16_t>(listen.HTTPPort),
                                       .tls_port = static_cast<std::uint16_t>(listen.HTTPSPort)});
  const ScopedEnv directory("LARCH_ACME_DIRECTORY", pebble.directory_url());
  const ScopedEnv ca_file("LARCH_ACME_CA_FILE", pebble.ca_file());

  const settings::Configuration configuration;
  Application app(settings, configuration);
  app.router("/", std::make_unique<HelloPage>());
  ASSERT_NE(app.challenge_answers(), nullptr);
  http::Server& server = app.configure_server(road_hooks(app));
  larch::testing::CapturedOutput console;
  EndSignal end;
  std::latch announced(1);
  std::jthread http_listener([&] {
    run_http_listener({server, "http"}, listen, listen_address(listen), end, announced);
  });
  std::jthread https_listener([&] {
    run_https_listener({server, "https"}, listen, end, announced, app.challenge_answers());
  });
  const auto https_port = static_cast<std::uint16_t>(listen.HTTPSPort);
  for (auto until = std::chrono::steady_clock::now() + 5s;
       !larch::testing::accepts_connections(https_port) &&
       std::chrono::steady_clock::now() < until;) {
    std::this_thread::sleep_for(10ms);
  }

  http::testing::TlsClient client(https_port, {.server_name = "larch.test"});
  const bool handshaken = client.handshaken();
  std::string issuer;
  http::testing::Answer secure;
  if (handshaken) {
    char name[256] = {};
    X509_NAME_get_text_by_NID(X509_get_issuer_name(client.session().peer_certificate().get()),
                              NID_commonName, name, sizeof name);
    issuer = name;
    client.send("GET / HTTP/1.1\r\nHost: larch.test\r\n\r\n");
    secure = client.read_answer();
  }
  // The HTTP listener gives an http-01 answer ahead of the road.
  app.challenge_answers()->add_http01("token", "token.thumbprint");
  http::testing::Client plain(static_cast<std::uint16_t>(listen.HTTPPort));
  plain.send("GET /.well-known/acme-challenge/token HTTP/1.1\r\nHost: larch.test\r\n\r\n");
  const http::testing::Answer validation = plain.read_answer();
  plain.send("GET / HTTP/1.1\r\nHost: larch.test\r\n\r\n");
  const http::testing::Answer page = plain.read_answer();
  server.close();
  http_listener.join();
  https_listener.join();
  const std::string out = console.text();

  ASSERT_TRUE(handshaken) << client.session().error() << "\n" << out << pebble.log();
  EXPECT_TRUE(issuer.starts_with("Pebble Intermediate CA")) << issuer;
  EXPECT_EQ(secure.body, "hello from the road");
  EXPECT_EQ(validation.body, "token.thumbprint");
  EXPECT_EQ(page.body, "hello from the road");
  EXPECT_NE(out.find("https server Running on https://127.0.0.1:"), std::string::npos) << out;
  EXPECT_NE(out.find(R"(acme: obtained a certificate for "larch.test")"), std::string::npos) << out;
}

}  // namespace
}  // namespace larch::server
