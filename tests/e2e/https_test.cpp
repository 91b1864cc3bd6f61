// The HTTPS listener of the real executable: serving next to the HTTP
// listener, mutual HTTPS, and clients that do not speak TLS.

#include <gtest/gtest.h>

#include "tests/e2e/site_process.h"
#include "tests/support/test_certificates.h"
#include "tests/support/tls_client.h"

namespace larch::e2e {
namespace {

using larch::testing::Credentials;

// A socket connected to [::1]:port, or -1.
int connect_ipv6_loopback(int port) {
  const int fd = ::socket(AF_INET6, SOCK_STREAM, 0);
  sockaddr_in6 address{};
  address.sin6_family = AF_INET6;
  address.sin6_port = htons(static_cast<std::uint16_t>(port));
  address.sin6_addr = in6addr_loopback;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
  ::close(fd);
  return -1;
}

// A connected loopback socket whose reads end after 5 seconds; -1 on failure.
int connect_with_timeout(int port, bool ipv6) {
  const int fd = ipv6 ? connect_ipv6_loopback(port) : connect_loopback(port);
  if (fd < 0) return -1;
  timeval timeout{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  return fd;
}

struct TlsOutcome {
  bool handshaken = false;
  std::string answer;  // all that came before the server closed
};

// The request over TLS, read until the server ends the connection.
TlsOutcome tls_round_trip(int port, std::string_view bytes, larch::testing::TlsOptions options = {},
                          bool ipv6 = false) {
  TlsOutcome outcome;
  const int fd = connect_with_timeout(port, ipv6);
  if (fd < 0) return outcome;
  {
    larch::testing::TlsSession session(fd, options);
    outcome.handshaken = session.handshake();
    if (outcome.handshaken && session.send(bytes)) outcome.answer = session.read_to_end();
  }
  ::close(fd);
  return outcome;
}

// A deployment with a server certificate (conf/server.crt, conf/server.key)
// issued by an authority (conf/authority.crt) that also issued `client`.
class HttpsTest : public ::testing::Test {
 protected:
  void start(const std::string& extra_conf, const Deployment::Launch& launch = {}) {
    site.emplace(
        "HTTPPort = " + std::to_string(http_port) + "\nHTTPSPort = " + std::to_string(https_port) +
        "\nHTTPSCertFile = conf/server.crt\nHTTPSKeyFile = conf/server.key\n" + extra_conf);
    const Credentials authority = larch::testing::make_authority("larch e2e authority");
    authority.save(site->dir() / "conf", "authority");
    larch::testing::issue_certificate(authority, "localhost").save(site->dir() / "conf", "server");
    client = larch::testing::issue_certificate(authority, "client");
    site->start(launch);
  }
  // The line comes before the listen: waits for the port to take connections.
  bool wait_until_serving() {
    if (!site->wait_for_output("https server Running on https://:" + std::to_string(https_port))) {
      return false;
    }
    const int fd = connect_loopback(https_port);
    if (fd < 0) return false;
    ::close(fd);
    return true;
  }

  int http_port = free_port();
  int https_port = free_port();
  std::optional<Deployment> site;
  Credentials client;
};

TEST_F(HttpsTest, ServesTheSamePageAsHttpWithBothListenersAtOnce) {
  // The HTTPS listener takes IPv6 and IPv4 whatever ListenTCP4 says.
  start("EnableHTTPS = true\nListenTCP4 = true\n");
  ASSERT_TRUE(wait_until_serving()) << site->stdout_text();
  const Answer plain(round_trip(http_port, request("GET", "/")));
  ASSERT_EQ(plain.status_line(), "HTTP/1.1 200 OK");
  for (const bool ipv6 : {false, true}) {
    SCOPED_TRACE(ipv6 ? "IPv6" : "IPv4");
    const TlsOutcome secure = tls_round_trip(https_port, request("GET", "/"), {}, ipv6);
    ASSERT_TRUE(secure.handshaken);
    const Answer answer(secure.answer);
    EXPECT_EQ(answer.status_line(), "HTTP/1.1 200 OK");
    EXPECT_EQ(answer.field("Content-Type"), plain.field("Content-Type"));
    EXPECT_EQ(answer.field("Content-Length"), plain.field("Content-Length"));
    EXPECT_EQ(answer.body, plain.body);
  }
  EXPECT_EQ(site->wait_for_exit(100ms), std::nullopt);
}

TEST_F(HttpsTest, AClientThatDoesNotSpeakTlsIsReportedAndServingGoesOn) {
  start("EnableHTTPS = true\n");
  ASSERT_TRUE(wait_until_serving()) << site->stdout_text();
  EXPECT_EQ(round_trip(https_port, request("GET", "/")), "");
  ASSERT_TRUE(site->wait_for_output("[HTTP] http: TLS handshake error from 127.0.0.1:"))
      << site->stdout_text();
  EXPECT_NE(site->stdout_text().find(": http request\n"), std::string::npos) << site->stdout_text();
  const TlsOutcome after = tls_round_trip(https_port, request("GET", "/"));
  EXPECT_EQ(Answer(after.answer).status_line(), "HTTP/1.1 200 OK");
  EXPECT_EQ(Answer(round_trip(http_port, request("GET", "/"))).status_line(), "HTTP/1.1 200 OK");
}

TEST_F(HttpsTest, MutualHttpsServesOnlyClientsWithACertificateOfTheTrustedAuthority) {
  start("EnableMutualHTTPS = true\nTrustCaFile = conf/authority.crt\nClientAuth = 4\n");
  ASSERT_TRUE(wait_until_serving()) << site->stdout_text();
  // With TLS 1.3 the refusal comes after the client's side of the handshake.
  const TlsOutcome without = tls_round_trip(https_port, request("GET", "/"));
  EXPECT_TRUE(without.handshaken);
  EXPECT_EQ(without.answer, "");
  const TlsOutcome with = tls_round_trip(https_port, request("GET", "/"), {.identity = &client});
  EXPECT_EQ(Answer(with.answer).status_line(), "HTTP/1.1 200 OK");
  EXPECT_TRUE(site->wait_for_output("[HTTP] http: TLS handshake error from 127.0.0.1:"))
      << site->stdout_text();
  EXPECT_EQ(site->wait_for_exit(100ms), std::nullopt);
}

TEST_F(HttpsTest, MutualHttpsWithoutItsAuthoritiesFileLeavesHttpServing) {
  start("EnableMutualHTTPS = true\nTrustCaFile = conf/none.crt\n");
  ASSERT_TRUE(site->wait_for_output("MutualHTTPS should provide TrustCaFile"))
      << site->stdout_text();
  EXPECT_EQ(site->wait_for_exit(200ms), std::nullopt);
  EXPECT_EQ(Answer(round_trip(http_port, request("GET", "/"))).status_line(), "HTTP/1.1 200 OK");
}

TEST_F(HttpsTest, AutomaticCertificatesWithoutDomainsRefuseEveryHandshakeAndHttpGoesOn) {
  // A stand-in for the certificate authority, which nothing may contact.
  const int authority = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(authority, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(authority, 8), 0);
  socklen_t size = sizeof address;
  ::getsockname(authority, reinterpret_cast<sockaddr*>(&address), &size);
  Deployment::Launch launch;
  launch.environment = {{"LARCH_ACME_DIRECTORY", "https://127.0.0.1:" +
                                                     std::to_string(ntohs(address.sin_port)) +
                                                     "/directory"}};
  start("EnableHTTPS = true\nAutoTLS = true\nTLSCacheDir = certificates\n", launch);
  ASSERT_TRUE(wait_until_serving()) << site->stdout_text();

  struct Case {
    std::string name;
    std::string logged;
  };
  const Case cases[] = {
      {"localhost", R"(: acme: host "localhost" is not in Domains)"},
      {"", ": acme: the client named no host (no SNI)"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const TlsOutcome refused = tls_round_trip(https_port, request("GET", "/"),
                                              {.server_name = test.name});
    EXPECT_FALSE(refused.handshaken);
    EXPECT_TRUE(site->wait_for_output(test.logged)) << site->stdout_text();
  }
  EXPECT_TRUE(site->wait_for_output("[HTTP] http: TLS handshake error from 127.0.0.1:"));
  EXPECT_EQ(Answer(round_trip(http_port, request("GET", "/"))).status_line(), "HTTP/1.1 200 OK");
  EXPECT_EQ(site->wait_for_exit(200ms), std::nullopt);
  EXPECT_LT(site->stdout_text().find("https server Running on https://:" +
                                     std::to_string(https_port)),
            site->stdout_text().find("TLS handshake error"));
  // Nothing was contacted and nothing was written.
  EXPECT_LT(::accept(authority, nullptr, nullptr), 0);
  ::close(authority);
  EXPECT_FALSE(fs::exists(site->dir() / "certificates"));
}

}  // namespace
}  // namespace larch::e2e
