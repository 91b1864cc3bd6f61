// HTTP over TLS: the context's set-up and its errors, serving over loopback
// with the same connection as plain TCP, and the client-certificate policies.

#include <gtest/gtest.h>
#include <openssl/ssl.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "framework/http/tls_context.h"
#include "tests/http/loopback.h"
#include "tests/support/test_certificates.h"

namespace larch::http {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using larch::testing::Credentials;
using testing::Answer;
using testing::Client;
using testing::TestServer;
using testing::TlsClient;

// The path selects the answer: /echo returns the request body, /size/N returns N bytes, and other
// paths are named in the answer, so a test can tell which request it belongs to. A read of 0 bytes
// ends the body.
asio::awaitable<void> tls_handler(ResponseWriter& writer, Request& request) {
  const std::string_view path = request.path;
  if (path == "/echo") {
    std::string body;
    char buffer[4096];
    while (std::size_t n = co_await request.body->read(buffer)) body.append(buffer, n);
    writer.write(body);
  } else if (path.starts_with("/size/")) {
    // Dropping the six characters of "/size/" leaves the number, as in "/size/70000". stoul throws
    // if no digits follow.
    writer.write(std::string(std::stoul(std::string(path.substr(6))), 'x'));
  } else {
    writer.write("path " + request.path);
  }
}

// Certificates for every test, made once: an authority, a server and a
// client certificate that it issued, and a client certificate of nobody's.
class Certificates : public ::testing::Test {
 protected:
  // Googletest runs this once for each suite built on the fixture, and TearDownTestSuite clears
  // the shared members in between, so every suite gets a directory of its own.
  static void SetUpTestSuite() {
    // mkdtemp overwrites the six X in place, which takes a writable string that ends in them.
    std::string pattern = (fs::temp_directory_path() / "larch-tls-XXXXXX").string();
    dir_ = ::mkdtemp(pattern.data());
    const Credentials authority = larch::testing::make_authority("larch test authority");
    authority.save(*dir_, "authority");
    larch::testing::issue_certificate(authority, "localhost").save(*dir_, "server");
    // Both client identities stay in memory, because tests pass them to TlsClient by pointer. The
    // stranger is saved as well, since its key file serves as the key that doesn't match the
    // server's certificate.
    client_ = larch::testing::issue_certificate(authority, "client");
    stranger_ = larch::testing::make_self_signed("stranger");
    stranger_->save(*dir_, "stranger");
    std::ofstream(*dir_ / "garbage.pem") << "not a certificate\n";
  }
  static void TearDownTestSuite() {
    // The overload with an error code doesn't throw, so a failed clean-up can't fail the suite.
    std::error_code ignored;
    fs::remove_all(*dir_, ignored);
    dir_.reset();
    client_.reset();
    stranger_.reset();
  }

  // Only builds a path and doesn't look for the file; some cases rely on that to name files that
  // don't exist.
  static std::string file(const std::string& name) { return (*dir_ / name).string(); }
  // A configuration that works as it stands; tests spoil one part of it. The authority is set for
  // every policy, even for those that don't read it.
  static TlsConfig server_config(ClientAuth policy = ClientAuth::none) {
    TlsConfig config;
    config.certificate_file = file("server.crt");
    config.key_file = file("server.key");
    config.trusted_ca_file = file("authority.crt");
    config.client_auth = policy;
    return config;
  }
  // Throws on a fault because it also runs in a member initializer, where the ASSERT macros can't
  // be used.
  static TlsContext server_context(ClientAuth policy = ClientAuth::none) {
    TlsContextResult made = make_tls_context(server_config(policy));
    if (!made.context) throw std::runtime_error(made.error);
    return std::move(*made.context);
  }

  // Suite-wide, made in SetUpTestSuite; the fixture's own lifetime is too short.
  static inline std::optional<fs::path> dir_;
  static inline std::optional<Credentials> client_;
  static inline std::optional<Credentials> stranger_;
};

// ---- the context

using TlsContextTest = Certificates;

// Each case changes a valid configuration and expects no context and a fixed text. Where the
// library supplies the reason, only the part before it is compared.
TEST_F(TlsContextTest, NamesTheFileOrTheFaultThatStopsIt) {
  struct Case {
    const char* name;
    // A plain function pointer is enough: the lambdas capture nothing, and file is static.
    void (*change)(TlsConfig&);
    std::string error;  // the whole text, or its start when it ends in "..."
  };
  // Built inside the test because file needs dir_, which is set only when the suite starts.
  const Case cases[] = {
      {"no certificate file", [](TlsConfig& c) { c.certificate_file = file("none.crt"); },
       "open " + file("none.crt") + ": no such file or directory"},
      {"empty certificate setting", [](TlsConfig& c) { c.certificate_file.clear(); },
       "open : no such file or directory"},
      {"no key file", [](TlsConfig& c) { c.key_file = file("none.key"); },
       "open " + file("none.key") + ": no such file or directory"},
      {"certificate not PEM", [](TlsConfig& c) { c.certificate_file = file("garbage.pem"); },
       "tls: cannot load certificate " + file("garbage.pem") + ": ..."},
      {"key not PEM", [](TlsConfig& c) { c.key_file = file("garbage.pem"); },
       "tls: cannot load key " + file("garbage.pem") + ": ..."},
      {"key of another certificate", [](TlsConfig& c) { c.key_file = file("stranger.key"); },
       "tls: private key does not match public key"},
      {"no authorities file",
       [](TlsConfig& c) {
         c.client_auth = ClientAuth::require_and_verify;
         c.trusted_ca_file = file("none.crt");
       },
       "open " + file("none.crt") + ": no such file or directory"},
      {"authorities not PEM",
       [](TlsConfig& c) {
         c.client_auth = ClientAuth::verify_if_given;
         c.trusted_ca_file = file("garbage.pem");
       },
       "tls: cannot load certificate authorities " + file("garbage.pem") + ": ..."},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    TlsConfig config = server_config(ClientAuth::none);
    test.change(config);
    const TlsContextResult made = make_tls_context(config);
    EXPECT_FALSE(made.context.has_value());
    if (test.error.ends_with("...")) {
      // Cutting off the three dots leaves a start that ends in ": ". The size check then makes
      // sure that some reason follows it.
      const std::string start = test.error.substr(0, test.error.size() - 3);
      EXPECT_TRUE(made.error.starts_with(start)) << made.error;
      EXPECT_GT(made.error.size(), start.size()) << "no reason given";
    } else {
      EXPECT_EQ(made.error, test.error);
    }
  }
}

// The same missing file stops the context in the table above, where the policy is
// require_and_verify.
TEST_F(TlsContextTest, AuthoritiesAreReadOnlyWhenClientsAreAskedForCertificates) {
  TlsConfig config = server_config(ClientAuth::none);
  config.trusted_ca_file = file("none.crt");
  EXPECT_TRUE(make_tls_context(config).context.has_value());
}

TEST(ClientAuthPolicyTest, NumbersZeroToFourArePolicies) {
  EXPECT_EQ(client_auth_policy(0), ClientAuth::none);
  EXPECT_EQ(client_auth_policy(2), ClientAuth::require_any);
  EXPECT_EQ(client_auth_policy(4), ClientAuth::require_and_verify);
  // -1 and 5 lie just outside the two ends of the range and give no policy.
  EXPECT_EQ(client_auth_policy(-1), std::nullopt);
  EXPECT_EQ(client_auth_policy(5), std::nullopt);
}

// ---- serving

class TlsServingTest : public Certificates {
 protected:
  // Each test has its own fixture object and so its own server, with an empty error list at the
  // start; only the certificates are shared.
  TestServer server{tls_handler, server_context()};
};

TEST_F(TlsServingTest, KeepsTheConnectionAndAnswersAPipelinedPairInOrder) {
  TlsClient client(server.port());
  ASSERT_TRUE(client.handshaken()) << client.session().error();
  // Neither side limits the version here, so they agree on the highest that both offer.
  EXPECT_EQ(client.session().version(), "TLSv1.3");

  ASSERT_TRUE(client.send("GET /first HTTP/1.1\r\nHost: a\r\n\r\n"));
  Answer first = client.read_answer();
  EXPECT_EQ(first.status, 200);
  EXPECT_EQ(first.body, "path /first");
  ASSERT_TRUE(client.send("GET /second HTTP/1.1\r\nHost: a\r\n\r\n"));
  EXPECT_EQ(client.read_answer().body, "path /second");

  // Both requests leave in one send, so the second can already be waiting while the first is
  // answered. The answers must still come in the order of the requests.
  ASSERT_TRUE(
      client.send("GET /third HTTP/1.1\r\nHost: a\r\n\r\n"
                  "GET /fourth HTTP/1.1\r\nHost: a\r\n\r\n"));
  EXPECT_EQ(client.read_answer().body, "path /third");
  EXPECT_EQ(client.read_answer().body, "path /fourth");
  EXPECT_TRUE(server.errors().empty());
}

// A TLS record holds at most 16384 bytes of plain text, so the 100000 bytes need at least seven
// records and the 70000 at least five.
TEST_F(TlsServingTest, CarriesBodiesAndAnswersLargerThanARecord) {
  TlsClient client(server.port());
  ASSERT_TRUE(client.handshaken()) << client.session().error();
  std::string body(100000, 'b');
  // Every seventh byte gets a letter that depends on its position, for example 'h' at 7, so lost
  // or swapped pieces show up in the comparison. A body of one repeated letter would hide a swap.
  for (std::size_t i = 0; i < body.size(); i += 7) body[i] = static_cast<char>('a' + i % 26);
  ASSERT_TRUE(client.send("POST /echo HTTP/1.1\r\nHost: a\r\nContent-Length: " +
                          std::to_string(body.size()) + "\r\n\r\n" + body));
  Answer echoed = client.read_answer();
  EXPECT_TRUE(echoed.complete);
  // The echoed body is far above the size up to which an answer gets a Content-Length.
  EXPECT_EQ(echoed.field("Transfer-Encoding"), "chunked");
  EXPECT_EQ(echoed.body, body);

  ASSERT_TRUE(client.send("GET /size/70000 HTTP/1.1\r\nHost: a\r\n\r\n"));
  EXPECT_EQ(client.read_answer().body, std::string(70000, 'x'));
}

TEST_F(TlsServingTest, ClosesWithTheClosingAlertAfterAnAnswerThatEndsTheConnection) {
  TlsClient client(server.port());
  ASSERT_TRUE(client.handshaken()) << client.session().error();
  ASSERT_TRUE(client.send("GET /last HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n"));
  const Answer answer = client.read_answer();
  EXPECT_EQ(answer.body, "path /last");
  EXPECT_EQ(answer.field("Connection"), "close");
  char byte;
  // Receiving 0 bytes says only that the stream ended; closed_cleanly then tells an end announced
  // by the TLS closing alert from a connection that was just cut.
  EXPECT_EQ(client.session().receive(&byte, 1), 0u);
  EXPECT_TRUE(client.session().closed_cleanly());
}

TEST_F(TlsServingTest, ARequestThatCannotBeParsedIsRefusedOverTls) {
  TlsClient client(server.port());
  ASSERT_TRUE(client.handshaken()) << client.session().error();
  // The handshake is already done, so the refusal is an ordinary encrypted answer, after which the
  // connection ends.
  ASSERT_TRUE(client.send("NOT HTTP\r\n\r\n"));
  const Answer answer = client.read_answer();
  EXPECT_EQ(answer.status, 400);
  EXPECT_EQ(answer.field("Connection"), "close");
}

TEST_F(TlsServingTest, AClientThatDoesNotSpeakTlsIsReportedAndServingGoesOn) {
  {
    // A plain client sends HTTP text where the server expects the first handshake message.
    Client garbage(server.port());
    ASSERT_TRUE(garbage.send("GET / HTTP/1.1\r\nHost: a\r\n\r\n"));
    EXPECT_TRUE(garbage.closed_within(3s));
  }
  // The server reports from its own side, perhaps after the client has seen the close, so the test
  // has to wait for the message.
  ASSERT_TRUE(server.wait_for_error("http: TLS handshake error from 127.0.0.1:"));
  const std::vector<std::string> errors = server.errors();
  ASSERT_EQ(errors.size(), 1u);
  // The client's port varies, so only the start and the end of the message are compared.
  EXPECT_TRUE(errors[0].ends_with(": http request")) << errors[0];

  // A new client shows that the failed handshake ended nothing but its own connection.
  TlsClient client(server.port());
  ASSERT_TRUE(client.handshaken()) << client.session().error();
  ASSERT_TRUE(client.send("GET /after HTTP/1.1\r\nHost: a\r\n\r\n"));
  EXPECT_EQ(client.read_answer().body, "path /after");
}

// Capping the client's highest version forces the outcome: with 1.2 both sides settle on it, with
// 1.1 no common version is left.
TEST_F(TlsServingTest, OffersTls12AndRefusesOlderVersions) {
  TlsClient modern(server.port(), {.max_version = TLS1_2_VERSION});
  ASSERT_TRUE(modern.handshaken()) << modern.session().error();
  EXPECT_EQ(modern.session().version(), "TLSv1.2");
  ASSERT_TRUE(modern.send("GET /v12 HTTP/1.1\r\nHost: a\r\n\r\n"));
  EXPECT_EQ(modern.read_answer().body, "path /v12");

  TlsClient old(server.port(), {.max_version = TLS1_1_VERSION});
  EXPECT_FALSE(old.handshaken());
  EXPECT_TRUE(server.wait_for_error("unsupported protocol"));
}

// Uses the base fixture, as it needs a server with a shorter timeout than the one in
// TlsServingTest.
TEST_F(Certificates, TheHandshakeMustEndWithinTheReadTimeout) {
  ServerOptions options = TestServer::default_options();
  options.read_timeout = 1s;
  TestServer server(tls_handler, server_context(), options);
  // Connects and sends nothing, so the handshake never starts.
  Client silent(server.port());
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(silent.closed_within(4s));
  // The lower bound shows that the timeout closed the connection and not an early refusal. It is a
  // little under 1 s because the server's clock may start before this one.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 900ms);
  EXPECT_TRUE(server.wait_for_error("http: TLS handshake error from 127.0.0.1:"));
  EXPECT_TRUE(server.wait_for_error(": i/o timeout"));
}

// ---- client certificates

struct PolicyCase {
  ClientAuth policy;
  bool served_without;   // a client with no certificate
  bool served_signed;    // one whose certificate the trusted authority issued
  bool served_stranger;  // one with a certificate of nobody's
};

class ClientAuthTest : public Certificates, public ::testing::WithParamInterface<PolicyCase> {
 protected:
  // Whether a request of a client with this identity is answered.
  static bool served(std::uint16_t port, const Credentials* identity) {
    TlsClient client(port, {.identity = identity});
    // With TLS 1.3 a refused certificate shows only after the client's handshake.
    if (!client.handshaken()) return false;
    // Sending can succeed or fail, depending on whether the refusal has already arrived, so only a
    // complete answer with the right body counts as served.
    if (!client.send("GET /who HTTP/1.1\r\nHost: a\r\n\r\n")) return false;
    const Answer answer = client.read_answer();
    return answer.complete && answer.body == "path /who";
  }
};

TEST_P(ClientAuthTest, ServesTheClientsThatThePolicyAccepts) {
  const PolicyCase& test = GetParam();
  // One server per policy meets all three clients in turn, so its error list gathers the refusals
  // of all of them.
  TestServer server(tls_handler, server_context(test.policy));
  EXPECT_EQ(served(server.port(), nullptr), test.served_without);
  EXPECT_EQ(served(server.port(), &*client_), test.served_signed);
  EXPECT_EQ(served(server.port(), &*stranger_), test.served_stranger);
  // Each refusal is reported once, by the server's own side of the handshake.
  const std::size_t refused = !test.served_without + !test.served_signed + !test.served_stranger;
  // Each false flag adds one: require_and_verify expects 1 + 0 + 1 = 2 refusals. Reports can lag
  // behind the clients, hence the wait of up to 3 s; a policy that refuses nobody skips it.
  for (auto until = std::chrono::steady_clock::now() + 3s;
       server.errors().size() < refused && std::chrono::steady_clock::now() < until;) {
    std::this_thread::sleep_for(5ms);
  }
  const std::vector<std::string> errors = server.errors();
  // Equality also catches a refusal that is reported twice or a report for a client that was
  // served.
  EXPECT_EQ(errors.size(), refused);
  for (const std::string& error : errors) {
    EXPECT_TRUE(error.starts_with("http: TLS handshake error from 127.0.0.1:")) << error;
  }
}

// The stranger separates asking from verifying: request and require_any take any certificate,
// while verify_if_given lets a client come without one but refuses one that the authority didn't
// issue.
INSTANTIATE_TEST_SUITE_P(
    Policies, ClientAuthTest,
    ::testing::Values(PolicyCase{ClientAuth::none, true, true, true},
                      PolicyCase{ClientAuth::request, true, true, true},
                      PolicyCase{ClientAuth::require_any, false, true, true},
                      PolicyCase{ClientAuth::verify_if_given, true, true, false},
                      PolicyCase{ClientAuth::require_and_verify, false, true, false}));

}  // namespace
}  // namespace larch::http
