// A TLS context whose certificates a chooser gives: refusals by name, the
// extra ALPN protocol, and handshakes that wait for their certificate
// without holding their worker thread.

#include "framework/http/certificate_chooser.h"

#include <gtest/gtest.h>
#include <openssl/x509.h>

#include <atomic>
#include <future>
#include <mutex>
#include <set>
#include <string>

#include "framework/http/tls_context.h"
#include "tests/http/loopback.h"
#include "tests/support/test_certificates.h"

namespace larch::http {
namespace {

using namespace std::chrono_literals;
using larch::testing::Credentials;
using testing::Answer;
using testing::TestServer;
using testing::TlsClient;
// The name on the certificate that the server presented, and the answer's body.
using Served = std::pair<std::string, std::string>;

asio::awaitable<void> name_handler(ResponseWriter& writer, Request& request) {
  writer.write("served " + request.path);
  co_return;
}

std::string common_name(X509* certificate) {
  char name[256] = {};
  X509_NAME_get_text_by_NID(X509_get_subject_name(certificate), NID_commonName, name,
                            sizeof name);
  return name;
}

// Serves "ready.test" at once and "slow.test" once released; answers the
// extra protocol with a certificate of its own.
class TestChooser final : public CertificateChooser {
 public:
  std::optional<std::string> refusal(std::string_view name) override {
    if (name == "ready.test" || name == "slow.test") return std::nullopt;
    return "not served: \"" + std::string(name) + "\"";
  }
  std::string_view extra_protocol() const override { return "acme-tls/1"; }

  Choice choose(SSL* ssl, std::string_view name, std::string_view protocol) override {
    if (protocol == "acme-tls/1") return use(ssl, validation_);
    const std::lock_guard lock(mutex_);
    if (name == "slow.test" && !released_) {
      ++pending_;
      return {Outcome::pending, {}};
    }
    return use(ssl, name == "slow.test" ? slow_ : ready_);
  }

  std::unique_ptr<Waiting> when_ready(std::string_view, std::function<void()> resume) override {
    const std::lock_guard lock(mutex_);
    if (released_) {
      resume();
      return nullptr;
    }
    resumes_.push_back(std::move(resume));
    return std::make_unique<Withdrawal>(*this);
  }

  void release() {
    const std::lock_guard lock(mutex_);
    released_ = true;
    for (auto& resume : resumes_) resume();
    resumes_.clear();
  }
  int pending() {
    const std::lock_guard lock(mutex_);
    return pending_;
  }
  int withdrawn() const { return withdrawn_; }

 private:
  struct Withdrawal final : Waiting {
    explicit Withdrawal(TestChooser& chooser) : chooser_(chooser) {}
    ~Withdrawal() override { ++chooser_.withdrawn_; }
    TestChooser& chooser_;
  };

  static Choice use(SSL* ssl, const Credentials& credentials) {
    const auto certificate = larch::testing::certificate_detail::read_certificate(
        credentials.certificate_pem);
    const auto key = larch::testing::certificate_detail::read_key(credentials.key_pem);
    if (SSL_use_certificate(ssl, certificate.get()) != 1 ||
        SSL_use_PrivateKey(ssl, key.get()) != 1) {
      return {Outcome::refused, "unusable test certificate"};
    }
    return {Outcome::chosen, {}};
  }

  const Credentials ready_ = larch::testing::make_self_signed("ready.test");
  const Credentials slow_ = larch::testing::make_self_signed("slow.test");
  const Credentials validation_ = larch::testing::make_self_signed("validation");
  std::mutex mutex_;
  bool released_ = false;
  int pending_ = 0;
  std::vector<std::function<void()>> resumes_;
  std::atomic<int> withdrawn_ = 0;
};

class CertificateChooserTest : public ::testing::Test {
 protected:
  static ServerOptions one_thread(std::chrono::seconds read_timeout = 0s) {
    ServerOptions options = TestServer::default_options();
    options.threads = 1;  // a waiting handshake shares its thread with everything else
    options.read_timeout = read_timeout;
    return options;
  }

  static Served fetch(std::uint16_t port, const std::string& name) {
    TlsClient client(port, {.server_name = name});
    if (!client.handshaken()) return {"", client.session().error()};
    const auto certificate = client.session().peer_certificate();
    if (!client.send("GET /" + name + " HTTP/1.1\r\nHost: a\r\n\r\n")) return {"", "send"};
    return {common_name(certificate.get()), client.read_answer().body};
  }

  std::shared_ptr<TestChooser> chooser = std::make_shared<TestChooser>();
};

TEST_F(CertificateChooserTest, EachHandshakeGetsTheCertificateOfItsName) {
  TestServer server(name_handler, make_tls_context(chooser), one_thread());
  chooser->release();
  EXPECT_EQ(fetch(server.port(), "ready.test"),
            Served("ready.test", "served /ready.test"));
  EXPECT_EQ(fetch(server.port(), "slow.test"),
            Served("slow.test", "served /slow.test"));
  EXPECT_TRUE(server.errors().empty());
}

TEST_F(CertificateChooserTest, ANameItRefusesOrNoNameEndsWithAnAlertAndItsReason) {
  TestServer server(name_handler, make_tls_context(chooser), one_thread());
  struct Case {
    std::string name;
    std::string reason;
  };
  const Case cases[] = {{"other.test", "not served: \"other.test\""}, {"", "not served: \"\""}};
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    TlsClient client(server.port(), {.server_name = test.name});
    EXPECT_FALSE(client.handshaken());
    EXPECT_EQ(client.session().error(), "tlsv1 unrecognized name");
    EXPECT_TRUE(server.wait_for_error("http: TLS handshake error from 127.0.0.1:"));
    EXPECT_TRUE(server.wait_for_error(": " + test.reason));
  }
  chooser->release();
  EXPECT_EQ(fetch(server.port(), "ready.test").second, "served /ready.test");
}

TEST_F(CertificateChooserTest, AWaitingHandshakeLeavesItsThreadToOtherConnections) {
  TestServer server(name_handler, make_tls_context(chooser), one_thread());
  auto waiting = std::async(std::launch::async, [&] { return fetch(server.port(), "slow.test"); });
  for (auto until = std::chrono::steady_clock::now() + 3s;
       chooser->pending() == 0 && std::chrono::steady_clock::now() < until;) {
    std::this_thread::sleep_for(5ms);
  }
  ASSERT_EQ(chooser->pending(), 1);
  // The one worker thread serves another connection while the first one waits.
  EXPECT_EQ(fetch(server.port(), "ready.test").second, "served /ready.test");
  EXPECT_EQ(waiting.wait_for(100ms), std::future_status::timeout);

  chooser->release();
  ASSERT_EQ(waiting.wait_for(3s), std::future_status::ready);
  EXPECT_EQ(waiting.get(),
            Served("slow.test", "served /slow.test"));
  EXPECT_TRUE(server.errors().empty());
}

TEST_F(CertificateChooserTest, AWaitEndsWithTheReadTimeoutAndIsWithdrawn) {
  TestServer server(name_handler, make_tls_context(chooser), one_thread(1s));
  EXPECT_EQ(fetch(server.port(), "slow.test").first, "");
  EXPECT_TRUE(server.wait_for_error(": i/o timeout"));
  EXPECT_EQ(chooser->withdrawn(), 1);
  // A release after the connection has gone reaches nobody.
  chooser->release();
  EXPECT_EQ(fetch(server.port(), "slow.test").second, "served /slow.test");
}

TEST_F(CertificateChooserTest, TheExtraProtocolGetsItsOwnCertificateAndNoHttp) {
  TestServer server(name_handler, make_tls_context(chooser), one_thread());
  TlsClient validator(server.port(),
                      {.server_name = "ready.test", .protocols = {"acme-tls/1"}});
  ASSERT_TRUE(validator.handshaken()) << validator.session().error();
  EXPECT_EQ(validator.session().protocol(), "acme-tls/1");
  EXPECT_EQ(common_name(validator.session().peer_certificate().get()), "validation");
  ASSERT_TRUE(validator.send("GET / HTTP/1.1\r\nHost: a\r\n\r\n"));
  EXPECT_FALSE(validator.read_answer().complete);
  EXPECT_TRUE(validator.session().closed_cleanly());

  // HTTP clients that offer their own protocols are served with none agreed on.
  TlsClient browser(server.port(), {.server_name = "ready.test", .protocols = {"h2", "http/1.1"}});
  ASSERT_TRUE(browser.handshaken()) << browser.session().error();
  EXPECT_EQ(browser.session().protocol(), "");
  ASSERT_TRUE(browser.send("GET /b HTTP/1.1\r\nHost: a\r\n\r\n"));
  EXPECT_EQ(browser.read_answer().body, "served /b");
}

}  // namespace
}  // namespace larch::http
