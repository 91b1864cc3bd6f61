#include "framework/acme/http_client.h"

#include <gtest/gtest.h>

#include "framework/acme/acme_error.h"
#include "framework/acme/acme_messages.h"
#include "tests/support/pebble.h"

namespace larch::acme {
namespace {

using namespace std::chrono_literals;
using larch::testing::free_port;
using larch::testing::Pebble;

std::string failure_of(HttpClient& client, const std::string& url) {
  try {
    client.get(url);
  } catch (const AcmeError& error) {
    return error.what();
  }
  return "no failure";
}

class HttpClientTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    pebble_ = std::make_unique<Pebble>(
        larch::testing::PebbleOptions{.http_port = free_port(), .tls_port = free_port()});
  }
  static void TearDownTestSuite() { pebble_.reset(); }

  static inline std::unique_ptr<Pebble> pebble_;
};

TEST_F(HttpClientTest, ReachesTheAuthorityThroughItsVerifiedCertificate) {
  HttpClient client({.ca_file = pebble_->ca_file()});
  const HttpAnswer directory = client.get(pebble_->directory_url());
  EXPECT_EQ(directory.status, 200);
  const std::string new_nonce = read_directory(directory.body).new_nonce;
  const HttpAnswer nonce = client.head(new_nonce);
  EXPECT_EQ(nonce.status, 200);
  EXPECT_FALSE(nonce.field("replay-nonce").empty());
  EXPECT_TRUE(nonce.body.empty());
  const HttpAnswer refused = client.post(new_nonce, "{}");
  EXPECT_GE(refused.status, 400);
  EXPECT_FALSE(refused.field("replay-nonce").empty());
}

TEST_F(HttpClientTest, RefusesAnAuthorityWhoseCertificateItCannotVerify) {
  HttpClient client({});
  const std::string failure = failure_of(client, pebble_->directory_url());
  EXPECT_TRUE(failure.starts_with("acme: GET " + pebble_->directory_url() + ": SSL"))
      << failure;
}

TEST(HttpClientRulesTest, SpeaksOnlyHttps) {
  HttpClient client({});
  const std::string url = "http://127.0.0.1:" + std::to_string(free_port()) + "/dir";
  const std::string failure = failure_of(client, url);
  EXPECT_TRUE(failure.starts_with("acme: GET " + url + ": Unsupported protocol")) << failure;
}

TEST(HttpClientRulesTest, AStopEndsATransferThatWouldWaitForItsTimeOut) {
  // A listener that never answers.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::listen(fd, 4);
  socklen_t size = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  std::stop_source stop;
  HttpClient client({.timeout = 30s, .stop = stop.get_token()});
  std::thread stopper([&] {
    std::this_thread::sleep_for(300ms);
    stop.request_stop();
  });
  const auto start = std::chrono::steady_clock::now();
  const std::string failure =
      failure_of(client, "https://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/");
  stopper.join();
  ::close(fd);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  EXPECT_NE(failure.find("aborted"), std::string::npos) << failure;
}

}  // namespace
}  // namespace larch::acme
